#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cxsfuzz {

void checkFailed(const char *file, int line, const char *condition, const char *why) {
    fflush(stdout);
    fprintf(stderr, "\n==FUZZ CHECK FAILED== %s:%d: %s\n    %s\n", file, line, condition, why);
    abort();
}

void quietTrace() {
    if (getenv("CXS_FUZZ_TRACE") != nullptr) return;
    int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    fflush(stdout);
    dup2(null, STDOUT_FILENO);
    close(null);
}

const uint8_t *Input::take(size_t n, size_t *got) {
    const size_t k = n < left() ? n : left();
    const uint8_t *p = data_ + pos_;
    pos_ += k;
    *got = k;
    return p;
}

std::unique_ptr<char[]> exactText(const uint8_t *bytes, size_t size) {
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size != 0) memcpy(text.get(), bytes, size);
    text[size] = '\0';
    return text;
}

bool isHexText(const char *text, size_t digits) {
    if (text == nullptr || strlen(text) != digits) return false;
    for (size_t i = 0; i < digits; ++i)
        if (!isxdigit(static_cast<unsigned char>(text[i]))) return false;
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
