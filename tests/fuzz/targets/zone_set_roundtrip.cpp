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
#include "gs3.h"
#include "snia_util.h"

using namespace cxsfuzz;

namespace {

std::vector<uint8_t> g_active;  // payload of the accepted activation
bool g_haveActive = false;

HBA_STATUS fabric(const uint8_t *req, uint32_t reqSize, uint8_t *rsp, uint32_t rspSize) {
    const unsigned command = req[8] << 8 | req[9];
    uint8_t record[sizeof(ct_iu_fields)] = {0x01, 0, 0, 0, GS_TYPE_MANAGEMENT, GS_SUBTYPE_FZS, 0, 0, 0x80, 0x02};
    if (command == 0x0201) {
        g_active.assign(req + CT_PREAMBLE_SIZE, req + reqSize);
        g_haveActive = true;
    } else if (command == 0x0115 && g_haveActive) {
        memcpy(record + CT_PREAMBLE_SIZE, g_active.data(), g_active.size());
    } else {
        record[9] = 0x01;  // reject
        record[13] = 0x09;
        record[14] = 0x11;  // no zone set active
    }
    memcpy(rsp, record, rspSize < sizeof record ? rspSize : sizeof record);
    return HBA_STATUS_OK;
}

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

long long fieldSize(const char *text) { return ctNameFieldSize(static_cast<int>(strlen(text))); }

void checkSame(const ZoneSet &sent, const ZoneSet &back) {
    FUZZ_CHECK(strcmp(sent.getName(), back.getName()) == 0, "zone set name changed on the way");
    FUZZ_CHECK(sent.getZoneArraySize() == back.getZoneArraySize(), "number of zones changed on the way");
    for (int z = 0; z < sent.getZoneArraySize(); ++z) {
        const Zone &a = *sent.getZoneArray()[z], &b = *back.getZoneArray()[z];
        FUZZ_CHECK(strcmp(a.getName(), b.getName()) == 0, "zone name changed on the way");
        FUZZ_CHECK(a.getZoneMemberArraySize() == b.getZoneMemberArraySize(), "number of members changed");
        for (int m = 0; m < a.getZoneMemberArraySize(); ++m) {
            const ZoneMember &x = *a.getZoneMemberArray()[m], &y = *b.getZoneMemberArray()[m];
            FUZZ_CHECK(x.gettype() == y.gettype(), "member type changed on the way");
            if (x.gettype() == 1 && isHexText(x.getName(), 16))
                FUZZ_CHECK(upper(x.getName()) == y.getName(), "WWN member changed on the way");
            if (x.gettype() == 2)
                FUZZ_CHECK(x.getDomain() == y.getDomain() && x.getPort() == y.getPort(), "domain/port changed");
            if (x.gettype() == 3)
                FUZZ_CHECK((x.getFabricAddress() & 0xFFFFFFu) == y.getFabricAddress(), "fabric address changed");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quietTrace();
    openInProcessAdapter();
    setCtResponder(fabric);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    dflag = in.byte() % 9;
    g_haveActive = false;
    scriptReplies(nullptr);

    ZoneManager sent;
    sent.setZoneSetActive(new ZoneSet(name(in).get()));
    ZoneSet &set = *sent.getZoneSetActive();
    bool namesFit = strlen(set.getName()) <= 255;
    long long encoded = fieldSize(set.getName()) + 4;
    for (int zones = in.byte() % 24; zones > 0 && in.left() > 0; --zones) {
        Zone *zone = new Zone(name(in).get());
        set.addZone(zone);
        namesFit = namesFit && strlen(zone->getName()) <= 255;
        for (int members = in.byte() % 48; members > 0; --members) zone->addZoneMember(member(in));
        encoded += fieldSize(zone->getName()) + 4 + 12LL * zone->getZoneMemberArraySize();
    }

    const HBA_HANDLE handle = openInProcessAdapter();
    const unsigned char accepted = setActiveZoneSet(handle, &sent);
    const bool sendable = namesFit && encoded <= CT_PAYLOAD_SIZE;
    if (!sendable) {
        FUZZ_CHECK(accepted == 0 && ctRequests().empty(), "a zone set that cannot be encoded whole was sent");
        return 0;
    }
    FUZZ_CHECK(accepted == 1, "an encodable zone set was not activated");
    FUZZ_CHECK(ctRequests().size() == 1, "activation is not one request");
    FUZZ_CHECK(ctRequests()[0].size() == CT_PREAMBLE_SIZE + static_cast<size_t>(encoded),
               "the activation request is not exactly the encoded zone set");

    ZoneManager back;
    FUZZ_CHECK(getActiveZoneSet(handle, &back) == 1, "the activated zone set does not read back");
    FUZZ_CHECK(back.getZoneSetActive() != nullptr, "the read-back zone set is missing");
    checkSame(set, *back.getZoneSetActive());
    dflag = 0;
    return 0;
}
