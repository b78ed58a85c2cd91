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

// A heap copy of exactly the bytes (a block of at least one byte when there
// are none), so that AddressSanitizer sees a read past them.
std::unique_ptr<uint8_t[]> exactBytes(const uint8_t *bytes, size_t size);

// True when the text is exactly `digits` hexadecimal digits.
bool isHexText(const char *text, size_t digits);

// True when text is modified UTF-8 as JNI defines it: one-byte forms 01-7F,
// two-byte forms C2-DF and C0 80 (NUL), three-byte forms of values from
// 0x800, each with its continuation bytes; nothing else. Written apart from
// the library's repair, so that the one checks the other.
bool isModifiedUtf8(const char *text);

// The text in upper case.
std::string upper(const char *text);

}  // namespace cxsfuzz

#endif
