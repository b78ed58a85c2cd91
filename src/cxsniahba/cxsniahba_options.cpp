// In-band options: the text logic of setInbandOptionNative.
#include "cxsniahba_options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "cxsniahba_adapters.h"
#include "cxsniahba_calls.h"
#include "snia_util_trace.h"

namespace {

const char kLabel[] = "setInbandOptionNative()";
const char kValidForm[] = "\tValid Inband Option Form is: 'KEY=<value>', where <value> is 1 or more chars.\n";

// Reads a decimal number as atoi does, but defined for any text: a number
// beyond the int range saturates (and so falls outside 0..100).
int readNumber(const char *text) {
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The next run of characters that are not '=' from *cursor, terminated in
// place; null when there is none. Leaves *cursor after the run.
char *nextToken(char **cursor) {
    char *p = *cursor;
    while (*p == '=') ++p;
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char *token = p;
    while (*p != '\0' && *p != '=') ++p;
    if (*p == '=') *p++ = '\0';
    *cursor = p;
    return token;
}

int refuseNoValue() {
    dperr(2, "%s:Error: Inband Option String does not include a Value.\n", kLabel);
    dperr(2, "%s", kValidForm);
    return -1;
}

int setDebugLevel(const char *value) {
    const int level = readNumber(value);
    dpout(7, "\n\tGot DEBUG Value of: '%d'\n", level);
    if (level >= 0 && level <= 100) {
        process.dflag.store(level);
        dpout(0, "\n\tSet DEBUG Level to: '%d'\n", level);
    }
    traceExit(kLabel);
    return 0;
}

int setDiscoveryState(const char *value) {
    dpout(7, "\n\tRequested In-Band Discovery State: '%s'\n", value);
    if (std::strstr(value, "OFF") == nullptr) {
        dperr(2, "\n\tUnable to process requested In-Band Discovery State: '%s'\n", value);
        return -1;
    }
    for (HbaRecord &record : process.hbaTable) {
        // present is written only under the call lock; read it as one load.
        if (__atomic_load_n(&record.present, __ATOMIC_RELAXED) == 1) record.state.store(2);
    }
    traceExit(kLabel);
    return 0;
}

}  // namespace

int setInbandOptionText(const char *source) {
    traceEntry(kLabel);
    if (source == nullptr) source = "";
    char text[INBAND_OPTION_ROOM + 1];
    const size_t length = strnlen(source, INBAND_OPTION_ROOM);
    std::memcpy(text, source, length);
    text[length] = '\0';
    dpout(6, "\n\tReceived String From JNI, of length %u: '%s'\n", static_cast<unsigned>(length), text);

    if (std::strchr(text, '=') == nullptr) {
        dperr(2, "%s:Error: Inband Option String does not contain '='.\n", kLabel);
        dperr(2, "%s", kValidForm);
        return -1;
    }
    char *cursor = text;
    const char *key = nextToken(&cursor);
    if (key == nullptr) return refuseNoValue();
    dpout(8, "\n\tIn-Band Option Key  : '%s'\n", key);
    const char *value = nextToken(&cursor);
    if (value == nullptr) return refuseNoValue();
    dpout(8, "\n\tIn-Band Option Value: '%s'\n", value);
    dpout(0, "\n\tProcessing In-Band Option Key:Value pair: '%s':'%s'\n", key, value);

    if (std::strstr(key, "DEBUGLEVEL") != nullptr) return setDebugLevel(value);
    if (std::strstr(key, "INBANDDISCOVERYSTATE") != nullptr) return setDiscoveryState(value);
    // The text now ends where the key ends: the split terminated it there.
    dperr(2, "%s:Error: Inband Option String is Not Recognized (%s).\n", kLabel, text);
    dperr(2, "\tCurrent Valid Inband Options Include: [DEBUGLEVEL]\n");
    return -1;
}
