// Texts handed to the host as Java strings: a property value of any bytes
// published through JavaObjectHelper (whose repair replaces every byte that
// is not part of a modified UTF-8 sequence). Input: trace level byte (8
// reads the string back, as the finest trace does), then the value.
// Besides the sanitizers (exact-size text) and the host stand-in's checks:
// a value that is already modified UTF-8 arrives unchanged; any other
// arrives as long as it was, each byte kept or replaced by '?'.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "JavaObjectHelper.h"
#include "fuzz_host.h"
#include "fuzz_support.h"
#include "snia_util.h"

using namespace cxsfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    dflag = in.byte() % 9;
    size_t n;
    const uint8_t *bytes = in.rest(&n);
    std::unique_ptr<char[]> value = exactText(bytes, n);
    hostReset();
    {
        JavaObjectHelper helper(hostEnv());
        FUZZ_CHECK(helper.ok(), "the helper failed its look-ups on the host stand-in");
        helper.pcSetPropertyValue(hostPropertyCollection(), "S_VN_A0P0DP0L0", value.get());
    }
    hostCheckBalanced();
    FUZZ_CHECK(hostPublished().size() == 1, "one pair published is not one pair received");
    const std::string sent(value.get()), got = hostPublished()[0].second;
    FUZZ_CHECK(hostPublished()[0].first == "S_VN_A0P0DP0L0", "the key changed on the way");
    if (isModifiedUtf8(value.get())) {
        FUZZ_CHECK(got == sent, "a modified UTF-8 value was changed");
    } else {
        FUZZ_CHECK(got.size() == sent.size(), "the repaired value has another length");
        for (size_t i = 0; i < sent.size(); ++i)
            FUZZ_CHECK(got[i] == sent[i] || got[i] == '?', "the repair changed a byte to something but '?'");
    }
    dflag = 0;
    return 0;
}
