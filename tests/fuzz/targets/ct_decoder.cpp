// The CT response decoders on their own, over a payload of exactly the
// given length in its own heap block: decodeWwnList, decodeZoneSet (checked
// only, then built) and decodeZoneSetNames. Input: selector byte (which
// decoder; for the WWN list also the entry size, 0 to 16 bytes), trace
// level byte, then the payload (at most 4096 bytes, as a response holds).
// Besides the sanitizers (a read past the length given is an
// AddressSanitizer report): a WWN list is given back exactly when its count
// word fits, is not negative and its entries fit the rest, and then as that
// many WWN texts; a zone set is accepted alike whether built or only
// checked, is built exactly when accepted, and keeps names a length byte
// can announce and member types 1 to 3; zone set names are given back only
// when the whole list is well formed, each a name a length byte announces.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZoneSet.h"
#include "fuzz_support.h"
#include "fuzz_zoning.h"
#include "gs3.h"
#include "snia_util_trace.h"

using namespace cxsfuzz;

namespace {

int32_t countWord(const uint8_t *payload, size_t length) {
    if (length < 4) return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(payload[0]) << 24 | payload[1] << 16 | payload[2] << 8 |
                                payload[3]);
}

void wwnList(const uint8_t *payload, int length, int entrySize) {
    std::unique_ptr<char[]> list(decodeWwnList(payload, length, entrySize, "fuzz"));
    const int32_t count = countWord(payload, static_cast<size_t>(length));
    const bool fits = entrySize >= CT_WWN_SIZE && count >= 0 &&
                      static_cast<long long>(count) * entrySize <= static_cast<long long>(length) - 4;
    FUZZ_CHECK((list != nullptr) == fits, "a WWN list given back when it does not fit, or refused when it does");
    if (!list) return;
    checkWwnList(list.get());
    size_t entries = 0;
    for (const char *p = list.get(); *p != '\0'; p += 17) ++entries;
    FUZZ_CHECK(entries == static_cast<size_t>(count), "the WWN list does not hold the count announced");
}

void zoneSet(const uint8_t *payload, int length) {
    bool checkedOk = false, builtOk = false;
    std::unique_ptr<ZoneSet> none = decodeZoneSet(payload, length, "fuzz", false, &checkedOk);
    FUZZ_CHECK(none == nullptr, "a zone set only checked was built");
    std::unique_ptr<ZoneSet> built = decodeZoneSet(payload, length, "fuzz", true, &builtOk);
    FUZZ_CHECK(checkedOk == builtOk, "checking and building disagree about the payload");
    FUZZ_CHECK((built != nullptr) == builtOk, "a zone set built from a malformed payload, or none from a good one");
    checkDecodedZoneSet(built.get());
}

void zoneSetNames(const uint8_t *payload, int length) {
    std::vector<std::string> names = {"left over"};
    const bool ok = decodeZoneSetNames(payload, length, &names);
    if (!ok) FUZZ_CHECK(names.empty(), "names of a malformed list were given back");
    const int32_t count = countWord(payload, static_cast<size_t>(length));
    if (ok) FUZZ_CHECK(count >= 0 && names.size() == static_cast<size_t>(count), "not the count of names announced");
    for (const std::string &name : names) FUZZ_CHECK(name.size() <= 255, "a name longer than its length byte says");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const unsigned selector = in.byte();
    process.dflag = in.byte() % 9;
    size_t n;
    const uint8_t *bytes = in.take(CT_PAYLOAD_SIZE, &n);
    std::unique_ptr<uint8_t[]> payload = exactBytes(bytes, n);
    const int length = static_cast<int>(n);
    switch (selector % 3) {
    case 0: wwnList(payload.get(), length, static_cast<int>(selector / 3 % 17)); break;
    case 1: zoneSet(payload.get(), length); break;
    default: zoneSetNames(payload.get(), length); break;
    }
    process.dflag = 0;
    return 0;
}
