// The repair of texts handed to the host as Java strings (repairedUtf), on
// its own: any bytes. Input: the text.
// Besides the sanitizers (exact-size text): a text that is modified UTF-8
// (by the check of fuzz_support.h, written apart from the repair) needs no
// repair; any other is repaired into modified UTF-8 as long as it was, each
// byte kept or replaced by '?'.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "modified_utf8.h"

using namespace cxsfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::unique_ptr<char[]> text = exactText(data, size);
    const std::string sent(text.get());
    const std::string repaired = repairedUtf(text.get());
    if (isModifiedUtf8(text.get())) {
        FUZZ_CHECK(repaired.empty(), "a modified UTF-8 text was repaired");
        return 0;
    }
    FUZZ_CHECK(!repaired.empty(), "a text that is not modified UTF-8 was left unrepaired");
    FUZZ_CHECK(isModifiedUtf8(repaired.c_str()), "the repaired text is not modified UTF-8");
    FUZZ_CHECK(repaired.size() == sent.size(), "the repaired text has another length");
    for (size_t i = 0; i < sent.size(); ++i)
        FUZZ_CHECK(repaired[i] == sent[i] || repaired[i] == '?', "the repair changed a byte to something but '?'");
    return 0;
}
