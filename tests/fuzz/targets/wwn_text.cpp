// putWWN and putPortIndentifier: WWN and port identifier texts of any bytes
// into a request payload. Input: selector byte (bit 0: port identifier),
// cursor byte, then the text.
// Besides the sanitizers: the field is written and nothing else (guard
// bytes around it keep their value), the cursor moves by the field's size,
// and a well-formed text reads back the same through getWWN or
// getPortIndentifier.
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
    int cursor = start;
    if (portId)
        putPortIndentifier(payload.get(), &cursor, text.get());
    else
        putWWN(payload.get(), &cursor, text.get());
    FUZZ_CHECK(cursor == start + advance, "the cursor did not move by the field size");
    for (int i = 0; i < kRoom; ++i)
        if (i < fieldStart || i >= fieldEnd) FUZZ_CHECK(payload[i] == kGuard, "a byte outside the field was written");

    const size_t digits = portId ? 6 : 16;
    if (isHexText(text.get(), digits)) {
        int back = start;
        std::unique_ptr<char[]> read(portId ? getPortIndentifier(payload.get(), &back) : getWWN(payload.get(), &back));
        FUZZ_CHECK(back == start + advance, "reading back moved the cursor by another size");
        FUZZ_CHECK(upper(text.get()) == read.get(), "a well-formed text does not read back the same");
    }
    return 0;
}
