// setInbandOptionText: in-band option texts of any bytes.
// Besides the sanitizers (exact-size text): the caller's text is left as it
// was; only a recognised key changes anything, the trace level stays within
// 0..100, and discovery is turned off only for recorded adapters and only
// by an INBANDDISCOVERYSTATE option that says OFF.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cxsniahba_adapters.h"
#include "cxsniahba_options.h"
#include "cxsniahba_reset.h"
#include "fuzz_support.h"
#include "snia_util_trace.h"

using namespace cxsfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::unique_ptr<char[]> text = exactText(data, size);
    const std::string before(text.get());
    // Three recorded adapters with discovery on, the rest never recorded.
    cxsniahbaResetForTest();
    for (int i = 0; i < 3; ++i) {
        process.hbaTable[i].present = 1;
        process.hbaTable[i].state = 1;
    }
    const int startLevel = static_cast<int>(size % 9);
    process.dflag = startLevel;

    const int rc = setInbandOptionText(text.get());

    FUZZ_CHECK(rc == 0 || rc == -1, "the option call returned neither 0 nor -1");
    FUZZ_CHECK(before == text.get(), "the caller's option text was changed");
    // Only the first 199 characters count.
    const std::string seen = before.substr(0, 199);
    const bool debugKey = seen.find("DEBUGLEVEL") != std::string::npos;
    const bool stateKey = seen.find("INBANDDISCOVERYSTATE") != std::string::npos;
    const int level = process.dflag.load();
    FUZZ_CHECK(level >= 0 && level <= 100, "the trace level left 0..100");
    if (!debugKey) FUZZ_CHECK(level == startLevel, "the trace level changed without a DEBUGLEVEL key");
    if (rc == 0) FUZZ_CHECK(debugKey || stateKey, "an option without a known key was accepted");
    const bool offAsked = stateKey && seen.find("OFF") != std::string::npos;
    for (int i = 0; i < HBA_TABLE_SIZE; ++i) {
        const int state = process.hbaTable[i].state.load();
        if (i >= 3) FUZZ_CHECK(state == 0, "an adapter that was never recorded changed state");
        else if (!offAsked) FUZZ_CHECK(state == 1, "discovery was turned off without an OFF option");
        else FUZZ_CHECK(state == 1 || state == 2, "a recorded adapter got a state other than on or off");
    }
    process.dflag = 0;
    return 0;
}
