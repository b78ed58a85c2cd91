// getUNumFromString: an offset and a digit count over a text of any bytes.
// Input: offset (byte), count (byte), then the text.
// Besides the sanitizers (the text is an exact-size copy): the value is
// the one libc's strtoul reads from the same digits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "snia_util_codes.h"
#include "snia_util_trace.h"

using namespace cxsfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const unsigned offset = in.byte();
    const unsigned count = in.byte();
    process.dflag = 2;
    size_t n;
    const uint8_t *bytes = in.rest(&n);
    std::unique_ptr<char[]> text = exactText(bytes, n);
    const unsigned value = getUNumFromString(text.get(), offset, count);

    // The digits read: from the offset, at most 8 and at most count, up to
    // the first character that is not one (the terminator is not one).
    const size_t length = strlen(text.get());
    std::string digits;
    if (offset <= length) {
        for (size_t i = offset; i < length && digits.size() < count && digits.size() < 8; ++i) {
            const char c = text[i];
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) break;
            digits += c;
        }
    }
    const unsigned expected = digits.empty() ? 0u : static_cast<unsigned>(strtoul(digits.c_str(), nullptr, 16));
    FUZZ_CHECK(value == expected, "getUNumFromString disagrees with strtoul on the same digits");
    return 0;
}
