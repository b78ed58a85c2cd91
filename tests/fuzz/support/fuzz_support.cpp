/*
 * Holds the helpers that fuzz targets build on: the aborting check, a clamped reader over the
 * input, exact-size heap copies and text tests. quietTrace runs once at set-up, by default from
 * the weak LLVMFuzzerInitialize at the end, which a target's own definition replaces at link time.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cxsfuzz {

void checkFailed(const char *file, int line, const char *condition, const char *why) {
    // abort need not flush stdio, so trace output still buffered would be lost without this.
    fflush(stdout);
    fprintf(stderr, "\n==FUZZ CHECK FAILED== %s:%d: %s\n    %s\n", file, line, condition, why);
    abort();
}

void quietTrace() {
    if (getenv("CXS_FUZZ_TRACE") != nullptr) return;
    int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    // Text buffered so far must leave through the old descriptor before dup2 replaces it.
    fflush(stdout);
    dup2(null, STDOUT_FILENO);
    close(null);
}

const uint8_t *Input::take(size_t n, size_t *got) {
    // Clamping keeps pos_ from passing size_, so left() cannot wrap around. With 3 bytes left,
    // take(8) yields 3.
    const size_t k = n < left() ? n : left();
    const uint8_t *p = data_ + pos_;
    pos_ += k;
    *got = k;
    return p;
}

std::unique_ptr<char[]> exactText(const uint8_t *bytes, size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    // The source may be null when size is 0, and memcpy must not be given a null pointer even for
    // no bytes.
    if (size != 0) memcpy(text.get(), bytes, size);
    text[size] = '\0';
    return text;
}

std::unique_ptr<uint8_t[]> exactBytes(const uint8_t *bytes, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size != 0 ? size : 1]);
    if (size != 0) memcpy(copy.get(), bytes, size);
    return copy;
}

bool isHexText(const char *text, size_t digits) {
    if (text == nullptr || strlen(text) != digits) return false;
    for (size_t i = 0; i < digits; ++i)
        if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool isModifiedUtf8(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    // The terminator is no continuation byte, and the tests stop at the first failure, so a
    // sequence cut short never leads the scan past the end.
    auto continuation = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
    while (*p != 0) {
        if (*p <= 0x7F) {
            p += 1;
        } else if ((*p >= 0xC2 && *p <= 0xDF && continuation(p[1])) || (p[0] == 0xC0 && p[1] == 0x80)) {
            p += 2;
        } else if (*p >= 0xE0 && *p <= 0xEF && continuation(p[1]) && continuation(p[2])) {
            const unsigned value = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            // Refuses longer forms than needed: E0 9F BF is 0x7FF and fails, E0 A0 80 is 0x800 and
            // passes. Surrogates such as ED A0 80 pass, since modified UTF-8 writes them as three
            // bytes each.
            if (value < 0x800) return false;
            p += 3;
        } else {
            return false;
        }
    }
    return true;
}

std::string upper(const char *text) {
    std::string out(text ? text : "");
    for (char &c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace cxsfuzz

// The set-up of targets that need no more; a target with more to prepare
// defines its own (and calls quietTrace there).
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *, char ***) {
    cxsfuzz::quietTrace();
    return 0;
}
