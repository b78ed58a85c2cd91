// ZoneMemberFromText: the member texts of host zone set lists, any bytes.
// Besides the sanitizers (exact-size text): the member's type follows the
// grammar (WWN text, "domain~port", "^address", null with both marks), a
// WWN member keeps the text exactly, and well-formed numbers read as
// libc reads them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ZoneMember.h"
#include "fuzz_support.h"
#include "snia_util_trace.h"

using namespace cxsfuzz;

namespace {

// True when [begin, end) is 1 to maxDigits characters all accepted by isDigit.
template <typename F>
bool digitsOnly(const char *begin, const char *end, size_t maxDigits, F isDigit) {
    if (begin >= end || static_cast<size_t>(end - begin) > maxDigits) return false;
    for (const char *p = begin; p < end; ++p)
        if (!isDigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

bool decimal(unsigned char c) { return c >= '0' && c <= '9'; }
bool hex(unsigned char c) { return decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::unique_ptr<char[]> text = exactText(data, size);
    const char *t = text.get();
    const char *end = t + strlen(t);
    const char *tilde = strchr(t, '~');
    const bool caret = strchr(t, '^') != nullptr;
    std::unique_ptr<ZoneMember> member(ZoneMemberFromText(t));
    process.dflag = 6;
    if (member) member->print();

    if (tilde && caret) {
        FUZZ_CHECK(member == nullptr, "a text with both '~' and '^' made a member");
        return 0;
    }
    FUZZ_CHECK(member != nullptr, "a member text without both marks made no member");
    if (!tilde && !caret) {
        FUZZ_CHECK(member->gettype() == 1, "a text without marks is not a WWN member");
        FUZZ_CHECK(member->getName() != nullptr && strcmp(member->getName(), t) == 0,
                   "the WWN member does not keep its text");
        return 0;
    }
    if (tilde) {
        FUZZ_CHECK(member->gettype() == 2, "a '~' text is not a domain and port member");
        if (digitsOnly(t, tilde, 9, decimal) && digitsOnly(tilde + 1, end, 9, decimal)) {
            FUZZ_CHECK(member->getDomain() == (strtoul(t, nullptr, 10) & 0xFFu), "domain misread");
            FUZZ_CHECK(member->getPort() == (strtoul(tilde + 1, nullptr, 10) & 0xFFFFu), "port misread");
        }
        return 0;
    }
    FUZZ_CHECK(member->gettype() == 3, "a '^' text is not a fabric address member");
    if (t[0] == '^' && digitsOnly(t + 1, end, 8, hex))
        FUZZ_CHECK(member->getFabricAddress() == strtoul(t + 1, nullptr, 16), "fabric address misread");
    return 0;
}
