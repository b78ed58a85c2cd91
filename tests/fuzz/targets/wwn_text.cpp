// CtWriter::wwn and CtWriter::portId: WWN and port identifier texts of any
// bytes into a request payload. Input: selector byte (bit 0: port
// identifier), cursor byte, then the text.
// Besides the sanitizers: the field is written and nothing else (guard
// bytes around it keep their value), the writer moves by the field's size,
// and a well-formed text reads back the same through CtReader::wwn or
// CtReader::portId.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "gs3.h"

using namespace cxsfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const bool portId = in.byte() & 1;
    const int start = in.byte() % 64;
    size_t n;
    const uint8_t *bytes = in.rest(&n);
    std::unique_ptr<char[]> text = exactText(bytes, n);

    // The field: 8 WWN bytes at the cursor, or the low 3 bytes of a word.
    const int fieldStart = portId ? start + 1 : start;
    const int fieldEnd = start + (portId ? 4 : 8);
    const int advance = portId ? 4 : 8;
    enum { kGuard = 0xA5, kRoom = 64 + 8 + 16 };
    std::unique_ptr<unsigned char[]> payload(new unsigned char[kRoom]);
    memset(payload.get(), kGuard, kRoom);
    CtWriter out(payload.get(), kRoom);
    out.skip(start);
    if (portId)
        out.portId(text.get());
    else
        out.wwn(text.get());
    FUZZ_CHECK(out.ok() && out.size() == start + advance, "the writer did not move by the field size");
    for (int i = 0; i < kRoom; ++i)
        if (i < fieldStart || i >= fieldEnd) FUZZ_CHECK(payload[i] == kGuard, "a byte outside the field was written");

    const size_t digits = portId ? 6 : 16;
    if (isHexText(text.get(), digits)) {
        CtReader rd(payload.get(), kRoom, start);
        std::unique_ptr<char[]> read;
        const bool got = portId ? rd.portId(read, "port identifier") : rd.wwn(read, "wwn");
        FUZZ_CHECK(got && rd.cursor() == start + advance, "reading back moved the cursor by another size");
        FUZZ_CHECK(upper(text.get()) == read.get(), "a well-formed text does not read back the same");
    }
    return 0;
}
