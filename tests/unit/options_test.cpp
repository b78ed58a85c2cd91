// In-band options: every option form, its trace lines at the starting trace
// level, its result, the trace level after it and the adapter state bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "cxsniahba_options.h"
#include "snia_util_trace.h"
#include "test_support.h"

namespace {

// Expected text is assembled from these pieces in the order the native code prints them. The entry
// line is expected at starting levels 6 and 8 and is absent from the cases starting at 0, 1 and 2.
// The exit line ends successful calls only: a refused option with result -1 stops after its error
// text.
const std::string kEntry = "\n>>> Entered native method: setInbandOptionNative()\n";
const std::string kExit = "\n<<< Exiting native method: setInbandOptionNative()\n\n";
const std::string kForm = "\tValid Inband Option Form is: 'KEY=<value>', where <value> is 1 or more chars.\n";
const std::string kNoEquals = "setInbandOptionNative():Error: Inband Option String does not contain '='.\n" + kForm;
// Both syntax errors end in the same kForm line. This one covers a missing value, whether nothing
// follows the key ("DEBUGLEVEL=") or there is no key either ("===").
const std::string kNoValue = "setInbandOptionNative():Error: Inband Option String does not include a Value.\n" + kForm;

// The length is computed from the text that survives the cut, so a 300-character option is
// expected as "of length 199".
std::string received(const std::string &kept) {
    return "\n\tReceived String From JNI, of length " + std::to_string(kept.size()) + ": '" + kept + "'\n";
}
std::string key(const std::string &k) { return "\n\tIn-Band Option Key  : '" + k + "'\n"; }
std::string value(const std::string &v) { return "\n\tIn-Band Option Value: '" + v + "'\n"; }
std::string processing(const std::string &k, const std::string &v) {
    return "\n\tProcessing In-Band Option Key:Value pair: '" + k + "':'" + v + "'\n";
}
// These three lines appear together only from level 8 in the cases below. The cases at levels 6,
// 2, 1 and 0 expect processing() alone, without the key and value lines.
std::string split(const std::string &k, const std::string &v) { return key(k) + value(v) + processing(k, v); }
// This line reports the parsed number before the range check, so an ignored value such as 101 or
// -1 still has it, while setTo() follows only for an accepted value from 0 to 100.
std::string got(long long n) { return "\n\tGot DEBUG Value of: '" + std::to_string(n) + "'\n"; }
std::string setTo(int n) { return "\n\tSet DEBUG Level to: '" + std::to_string(n) + "'\n"; }
std::string requested(const std::string &v) { return "\n\tRequested In-Band Discovery State: '" + v + "'\n"; }
std::string unable(const std::string &v) {
    return "\n\tUnable to process requested In-Band Discovery State: '" + v + "'\n";
}
// The text is the option up to the end of its key, leading separators included: "==FOO=bar=baz" is
// named as "==FOO", although the key itself is "FOO".
std::string notRecognized(const std::string &text) {
    return "setInbandOptionNative():Error: Inband Option String is Not Recognized (" + text + ").\n" +
           "\tCurrent Valid Inband Options Include: [DEBUGLEVEL]\n";
}

// Records 0, 2 and 7 present; 1 and 5 absent. Absent records hold states
// that an OFF option must leave alone.
const struct {
    // Position in process.hbaTable. Indices missing from this list must stay cleared, which the
    // test checks separately.
    int index;
    // The starting states differ on purpose: present records begin at 1, 0 and 2, so an OFF option
    // is tried on a record that already holds 2 as well as on ones that must change.
    uint8_t present, state;
} kRecords[] = {{0, 1, 1}, {1, 0, 1}, {2, 1, 0}, {5, 0, 0}, {7, 1, 2}};

// Clears the whole table before filling in kRecords, because the cases run one after another on
// the same process-wide table and an OFF case leaves present records at state 2.
void prepareTable() {
    for (HbaRecord &r : process.hbaTable) clearHbaRecord(r);
    for (const auto &r : kRecords) {
        process.hbaTable[r.index].present = r.present;
        process.hbaTable[r.index].mfr = 3;
        process.hbaTable[r.index].state.store(r.state);
    }
}

// One call of setInbandOptionText and what it must leave behind. The output is compared as a
// whole, so an extra, missing or reordered trace line fails the case.
struct OptionCase {
    const char *name;
    std::string option;
    int startLevel;
    int result;
    int levelAfter;
    bool statesOff;  // present records end with state 2
    std::string output;
};

// The prefix is 21 characters long, which the length cases rely on: 21 + 175 + 3 = 199 is kept
// whole, and 21 + 176 + 3 = 200 loses its last character.
const std::string kOffPrefix = "INBANDDISCOVERYSTATE=";

TEST(InbandOption, EveryOptionForm) {
    const std::string off199 = kOffPrefix + std::string(175, 'x') + "OFF";  // exactly 199 characters
    const std::string off200 = kOffPrefix + std::string(176, 'x') + "OFF";  // "OFF" cut to "OF"
    // "OFF" starts at offset 221 here, beyond the 199 characters kept, so the kept value is 178
    // times 'x' and the option is refused.
    const std::string off300 = kOffPrefix + std::string(200, 'x') + "OFF" + std::string(76, 'y');
    ASSERT_EQ(off199.size(), 199u);
    ASSERT_EQ(off200.size(), 200u);
    ASSERT_EQ(off300.size(), 300u);
    const std::string off199Value = off199.substr(kOffPrefix.size());
    // The kept value is 176 times 'x' followed by "OF". It no longer contains "OFF", so an option
    // that is one character too long changes from accepted to refused.
    const std::string off200Kept = off200.substr(0, 199), off200Value = off200Kept.substr(kOffPrefix.size());
    const std::string off300Kept = off300.substr(0, 199), off300Value = off300Kept.substr(kOffPrefix.size());
    const std::string st = "INBANDDISCOVERYSTATE";

    // The exit line is judged by the level in force after the option. Going from 0 to 6 prints it
    // although the entry line was not printed, and going from 8 to 0 drops it. A value is read as
    // a leading number: "4x" gives 4, "abc" gives 0 and 99999999999 is held at 2147483647, which
    // is then out of range.
    const std::vector<OptionCase> cases = {
        {"debug level 6", "DEBUGLEVEL=6", 8, 0, 6, false,
         kEntry + received("DEBUGLEVEL=6") + split("DEBUGLEVEL", "6") + got(6) + setTo(6) + kExit},
        {"debug level 6 from level 0", "DEBUGLEVEL=6", 0, 0, 6, false,
         processing("DEBUGLEVEL", "6") + setTo(6) + kExit},
        {"debug level 0 from level 0", "DEBUGLEVEL=0", 0, 0, 0, false, processing("DEBUGLEVEL", "0") + setTo(0)},
        {"debug level 100", "DEBUGLEVEL=100", 8, 0, 100, false,
         kEntry + received("DEBUGLEVEL=100") + split("DEBUGLEVEL", "100") + got(100) + setTo(100) + kExit},
        {"debug level 101 ignored", "DEBUGLEVEL=101", 8, 0, 8, false,
         kEntry + received("DEBUGLEVEL=101") + split("DEBUGLEVEL", "101") + got(101) + kExit},
        {"debug level -1 ignored", "DEBUGLEVEL=-1", 8, 0, 8, false,
         kEntry + received("DEBUGLEVEL=-1") + split("DEBUGLEVEL", "-1") + got(-1) + kExit},
        {"debug level beyond the int range ignored", "DEBUGLEVEL=99999999999", 8, 0, 8, false,
         kEntry + received("DEBUGLEVEL=99999999999") + split("DEBUGLEVEL", "99999999999") + got(2147483647) + kExit},
        {"debug level abc reads 0", "DEBUGLEVEL=abc", 8, 0, 0, false,
         kEntry + received("DEBUGLEVEL=abc") + split("DEBUGLEVEL", "abc") + got(0) + setTo(0)},
        {"debug level with trailing text", "DEBUGLEVEL=4x", 8, 0, 4, false,
         kEntry + received("DEBUGLEVEL=4x") + split("DEBUGLEVEL", "4x") + got(4) + setTo(4) + kExit},
        {"key containing the word", "MYDEBUGLEVEL2=3", 8, 0, 3, false,
         kEntry + received("MYDEBUGLEVEL2=3") + split("MYDEBUGLEVEL2", "3") + got(3) + setTo(3) + kExit},
        {"leading and repeated separators", "==DEBUGLEVEL==5=9", 8, 0, 5, false,
         kEntry + received("==DEBUGLEVEL==5=9") + split("DEBUGLEVEL", "5") + got(5) + setTo(5) + kExit},
        {"debug level is tested first", "INBANDDISCOVERYSTATE_DEBUGLEVEL=OFF", 8, 0, 0, false,
         kEntry + received("INBANDDISCOVERYSTATE_DEBUGLEVEL=OFF") + split("INBANDDISCOVERYSTATE_DEBUGLEVEL", "OFF") +
             got(0) + setTo(0)},
        {"discovery off", "INBANDDISCOVERYSTATE=OFF", 8, 0, 8, true,
         kEntry + received("INBANDDISCOVERYSTATE=OFF") + split(st, "OFF") + requested("OFF") + kExit},
        {"discovery off inside a longer value", "INBANDDISCOVERYSTATE=TURNOFFNOW", 8, 0, 8, true,
         kEntry + received("INBANDDISCOVERYSTATE=TURNOFFNOW") + split(st, "TURNOFFNOW") + requested("TURNOFFNOW") +
             kExit},
        {"discovery on refused", "INBANDDISCOVERYSTATE=ON", 8, -1, 8, false,
         kEntry + received("INBANDDISCOVERYSTATE=ON") + split(st, "ON") + requested("ON") + unable("ON")},
        {"discovery off in lower case refused", "INBANDDISCOVERYSTATE=off", 8, -1, 8, false,
         kEntry + received("INBANDDISCOVERYSTATE=off") + split(st, "off") + requested("off") + unable("off")},
        {"bare word", "DEBUGLEVEL", 8, -1, 8, false, kEntry + received("DEBUGLEVEL") + kNoEquals},
        {"empty text", "", 8, -1, 8, false, kEntry + received("") + kNoEquals},
        {"no value", "DEBUGLEVEL=", 8, -1, 8, false, kEntry + received("DEBUGLEVEL=") + key("DEBUGLEVEL") + kNoValue},
        {"no value after separators", "DEBUGLEVEL===", 8, -1, 8, false,
         kEntry + received("DEBUGLEVEL===") + key("DEBUGLEVEL") + kNoValue},
        {"separators only", "===", 8, -1, 8, false, kEntry + received("===") + kNoValue},
        {"unknown key", "FOO=bar", 8, -1, 8, false,
         kEntry + received("FOO=bar") + split("FOO", "bar") + notRecognized("FOO")},
        // The refusal names the text as far as the end of the key.
        {"unknown key after separators", "==FOO=bar=baz", 8, -1, 8, false,
         kEntry + received("==FOO=bar=baz") + split("FOO", "bar") + notRecognized("==FOO")},
        {"unknown key at level 2", "FOO=bar", 2, -1, 2, false, processing("FOO", "bar") + notRecognized("FOO")},
        {"unknown key at level 1", "FOO=bar", 1, -1, 1, false, processing("FOO", "bar")},
        {"refusal at level 1", "DEBUGLEVEL", 1, -1, 1, false, ""},
        {"refusal at level 2", "DEBUGLEVEL=", 2, -1, 2, false, kNoValue},
        {"199 characters", off199, 6, 0, 6, true, kEntry + received(off199) + processing(st, off199Value) + kExit},
        {"200 characters cut to 199", off200, 6, -1, 6, false,
         kEntry + received(off200Kept) + processing(st, off200Value) + unable(off200Value)},
        {"300 characters cut to 199", off300, 8, -1, 8, false,
         kEntry + received(off300Kept) + split(st, off300Value) + requested(off300Value) + unable(off300Value)},
    };
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.name);
        prepareTable();
        process.dflag.store(c.startLevel);
        // 99 is neither of the two expected results, 0 and -1, so a result that was not assigned
        // cannot pass.
        int result = 99;
        const std::string out = cxstest::captureStdout([&] { result = setInbandOptionText(c.option.c_str()); });
        // The level is read before it is put back to 0, since the option may have changed it and
        // the next statement would hide that.
        const int after = process.dflag.load();
        process.dflag.store(0);
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(after, c.levelAfter);
        for (const auto &r : kRecords) {
            SCOPED_TRACE("record " + std::to_string(r.index));
            EXPECT_EQ(process.hbaTable[r.index].present, r.present);
            // After an OFF option, records 0, 2 and 7 hold 2, while the absent records 1 and 5
            // keep their 1 and 0. Without it, each record keeps its starting state.
            EXPECT_EQ(process.hbaTable[r.index].state.load(), c.statesOff && r.present == 1 ? 2 : r.state);
        }
        // These slots were only cleared, so a non-zero state here means the option wrote to a
        // record outside the prepared ones.
        for (int i : {3, 4, 6}) EXPECT_EQ(process.hbaTable[i].state.load(), 0);
    }
    // The table is shared by the whole process, so the prepared records are removed before other
    // tests run.
    for (HbaRecord &r : process.hbaTable) clearHbaRecord(r);
}

// A null pointer must give the same length-0 trace and the same refusal as the "empty text" case
// above.
TEST(InbandOption, NullTextIsTheEmptyText) {
    process.dflag.store(8);
    int result = 99;
    const std::string out = cxstest::captureStdout([&] { result = setInbandOptionText(nullptr); });
    process.dflag.store(0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, kEntry + received("") + kNoEquals);
}

TEST(InbandOption, OptionTextIsOnlyData) {
    // Format directives in an option are printed as they are.
    process.dflag.store(8);
    int result = 99;
    // The first '=' divides the text into key "%s%n%x" and value "%d%s". Used as a format string,
    // it would make printf read arguments that were not passed, and %n would write through one of
    // them.
    const std::string out = cxstest::captureStdout([&] { result = setInbandOptionText("%s%n%x=%d%s"); });
    process.dflag.store(0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, kEntry + received("%s%n%x=%d%s") + split("%s%n%x", "%d%s") + notRecognized("%s%n%x"));
}

}  // namespace
