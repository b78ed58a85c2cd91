// What every fuzz target shares: checks that abort (so that libFuzzer keeps
// the input), a reader over the input bytes, exact-size text copies, and
// the process set-up (trace output thrown away unless CXS_FUZZ_TRACE is set).
#ifndef CXS_FUZZ_SUPPORT_H
#define CXS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cxsfuzz {

// Prints the failed condition and aborts.
[[noreturn]] void checkFailed(const char *file, int line, const char *condition, const char *why);

#define FUZZ_CHECK(condition, why)                                                  \
    do {                                                                            \
        if (!(condition)) ::cxsfuzz::checkFailed(__FILE__, __LINE__, #condition, why); \
    } while (0)

// Once per process, from LLVMFuzzerInitialize: standard output (the
// library's trace) goes to /dev/null unless CXS_FUZZ_TRACE is set. The
// support library's own LLVMFuzzerInitialize does only this; a target
// that needs more defines its own.
void quietTrace();

// Reads the input front to back; past its end every read gives zeros and
// empty pieces, so a target never needs to check the length itself.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size), pos_(0) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() << 8 | byte()); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) << 16 | u16(); }
    // Up to n bytes from the cursor (fewer at the end); *got says how many.
    const uint8_t *take(size_t n, size_t *got);
    size_t left() const { return size_ - pos_; }
    // The rest of the input.
    const uint8_t *rest(size_t *got) { return take(left(), got); }

private:
    const uint8_t *data_;
    size_t size_, pos_;
};

// A heap copy of the bytes with one terminator after them and nothing
// more, so that AddressSanitizer sees a read past the terminator.
std::unique_ptr<char[]> exactText(const uint8_t *bytes, size_t size);

// True when the text is exactly `digits` hexadecimal digits.
bool isHexText(const char *text, size_t digits);

// The text in upper case.
std::string upper(const char *text);

}  // namespace cxsfuzz

#endif
