// A zone set activated and read back: the input builds a zone set (names
// of any bytes and lengths, members of the three types from numbers or from
// member texts), setActiveZoneSet encodes and sends it, and the fabric
// answers a read of the active zone set with exactly what it was sent.
// Besides the sanitizers: a zone set is sent only when its names fit their
// length byte and its encoding the 4096-byte payload, and then as one
// request of exactly its encoded size; the zone set read back equals the
// one sent (names, zones, members; WWN members whose text is 16 hex digits).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "fuzz_support.h"
#include "fuzz_vendor.h"
#include "fuzz_zoning.h"
#include "gs3.h"
#include "snia_util_trace.h"

using namespace cxsfuzz;

namespace {

std::unique_ptr<char[]> name(Input &in) {
    size_t got;
    const uint8_t *bytes = in.take(in.u16() % 300, &got);
    return exactText(bytes, got);
}

ZoneMember *member(Input &in) {
    switch (in.byte() % 4) {
    case 0: {
        char wwn[17];
        uint8_t b[8];
        for (uint8_t &x : b) x = in.byte();
        snprintf(wwn, sizeof wwn, "%02X%02X%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
        return new ZoneMember(wwn);
    }
    case 1: {
        const unsigned char domain = in.byte();
        return new ZoneMember(domain, in.u16());
    }
    case 2: return new ZoneMember(in.u32());
    default: {
        size_t got;
        const uint8_t *bytes = in.take(in.byte() % 24, &got);
        return ZoneMemberFromText(exactText(bytes, got).get());
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quietTrace();
    useZoneServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    process.dflag = in.byte() % 9;
    ZoneManager sent;
    sent.setZoneSetActive(new ZoneSet(name(in).get()));
    ZoneSet &set = *sent.getZoneSetActive();
    for (int zones = in.byte() % 24; zones > 0 && in.left() > 0; --zones) {
        Zone *zone = new Zone(name(in).get());
        set.addZone(zone);
        for (int members = in.byte() % 48; members > 0; --members) zone->addZoneMember(member(in));
    }
    checkActivationRoundTrip(&sent);
    process.dflag = 0;
    return 0;
}
