// The REPORT LUNS reply on its own (parseReportLuns, lunEntryAt,
// directFcLun): any bytes of any length, in an exact heap block. Input:
// selector byte (bit 0: the adapter reaches units through host devices),
// then the reply.
// Besides the sanitizers (a read past the reply is an AddressSanitizer
// report): the list length is bytes 0-3, the count examined is the
// announced one within 1..256, the entries held lie whole inside the reply
// and no entry past them is handed out, each entry's addressing and LUN
// byte are its bytes', and its FC LUN is the stored entry or the LUN byte
// as the first host-order word.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "report_luns.h"
#include "wire_bytes.h"

using namespace cxsfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const bool passThrough = in.byte() & 1;
    size_t n;
    const uint8_t *bytes = in.rest(&n);
    std::unique_ptr<uint8_t[]> reply = exactBytes(bytes, n);

    const ReportLunsList list = parseReportLuns(reply.get(), n);
    const uint32_t length = n >= 4 ? static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]
                                   : 0;
    FUZZ_CHECK(list.listLength == length, "the list length is not bytes 0-3");
    FUZZ_CHECK(list.announced == length / 8, "the announced count is not the length in whole entries");
    const uint32_t expected = length / 8 == 0 ? 1 : (length / 8 > 256 ? 256 : length / 8);
    FUZZ_CHECK(list.count == expected, "the count examined is not the announced one within 1..256");
    FUZZ_CHECK(list.held == (n > 8 ? (n - 8) / 8 : 0), "the entries held are not the whole entries after the header");

    for (uint32_t k = 0; k <= list.held; ++k) {
        LunEntry e = {nullptr, false, 0};
        const bool got = lunEntryAt(reply.get(), n, k, &e);
        if (k == list.held) {
            FUZZ_CHECK(!got && e.bytes == nullptr, "an entry past those held was handed out");
            break;
        }
        FUZZ_CHECK(got, "an entry the reply holds was refused");
        FUZZ_CHECK(e.bytes == reply.get() + 8 + 8 * static_cast<size_t>(k), "the entry is not where the list puts it");
        const uint8_t *raw = bytes + 8 + 8 * static_cast<size_t>(k);
        FUZZ_CHECK(e.peripheral == (raw[0] == 0 && raw[2] == 0 && raw[3] == 0), "peripheral addressing misread");
        FUZZ_CHECK(e.lun == raw[1], "the LUN byte is not byte 1");
        const uint64_t fcLun = directFcLun(e.bytes, passThrough);
        if (passThrough) {
            FUZZ_CHECK(getHost32(&fcLun) == raw[1], "the first host word is not the LUN byte");
            FUZZ_CHECK(getHost32(reinterpret_cast<const unsigned char *>(&fcLun) + 4) == 0, "the second word is not 0");
        } else {
            FUZZ_CHECK(memcmp(&fcLun, raw, 8) == 0, "the FC LUN is not the entry as stored");
        }
    }
    return 0;
}
