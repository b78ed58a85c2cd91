// What the common layer's load steps return: how a slot's load ended (with
// the loader's message, the vendor's version and status), which loader and
// vendor calls it announced, how a list line stands to the load, and how a
// library's adapters became rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cxsniahba_reset.h"
#include "snia_util_trace.h"
#include "sniawrap.h"
#include "test_support.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Gives each announced step the short word that the expected step lists are written in, so a
// failed comparison prints words instead of enum numbers. The "?" after the switch is reached for
// a value outside the listed steps, and it then shows up as a mismatch in the list.
const char *stepName(SlotStep step) {
    switch (step) {
    case SlotStep::Open: return "open";
    case SlotStep::Register: return "register";
    case SlotStep::GetVersion: return "version";
    case SlotStep::LoadLibrary: return "load";
    case SlotStep::GetNumberOfAdapters: return "count";
    case SlotStep::GetAdapterName: return "name";
    case SlotStep::Free: return "free";
    case SlotStep::Close: return "close";
    }
    return "?";
}

// The callback half of a SlotSteps observer. The context is the vector pointer that the test
// stores beside it, as in {record, &steps}, so that vector must outlive the load, naming or
// release call that is being observed. Steps are appended in the order they are announced.
void record(SlotStep step, void *context) { static_cast<std::vector<std::string> *>(context)->push_back(stepName(step)); }

// Builds a parsed line directly, so a load can be tested without going through the line parser.
// Zeroing first and copying at most one byte less than each field keeps both texts terminated;
// anything longer is cut without notice.
ConfLine lineOf(const std::string &name, const std::string &path) {
    ConfLine line;
    memset(&line, 0, sizeof line);
    strncpy(line.name, name.c_str(), sizeof line.name - 1);
    strncpy(line.path, path.c_str(), sizeof line.path - 1);
    return line;
}

// Describes n adapters for the simulated library: ("T", 2) gives the names T-0 and T-1, and 0
// gives an empty array.
json adapters(const std::string &prefix, int n) {
    json list = json::array();
    for (int i = 0; i < n; ++i) list.push_back({{"name", prefix + "-" + std::to_string(i)}});
    return list;
}

// Tests of this fixture work on a LibrarySlot of their own instead of the process tables, but the
// trace level in process is shared. It is therefore set to 0 on both sides of a test, so that a
// level raised by one test does not make the next one print.
class SlotOutcomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        cxsniahbaResetForTest();
        dir = cxstest::makeTempDir("outcome");
        process.dflag = 0;
    }
    void TearDown() override { process.dflag = 0; }
    std::string dir;
};

TEST_F(SlotOutcomeTest, EachLoadSaysHowItEndedAndWhatItCalled) {
    struct Case {
        const char *what;
        json description;  // null: a path of its own
        const char *path;  // when description is null; "" is a file that does not exist
        SlotLoad outcome;
        HBA_STATUS status;
        // Tells a version of 0 that the vendor reported from a version that was not asked for: the
        // rows "v0" and "absent" both expect version 0 and differ in this flag.
        bool versionRead;
        HBA_UINT32 version;
        const char *message;  // in the loader's message; "" when it is empty
        std::vector<std::string> steps;
        SlotState state;  // of a never-loaded slot
    };
    // The rows follow the load from its first step to its last. Where the vendor answered and was
    // turned down (status 3 on registration, version 0, status 2 on load) the slot ends as
    // SLOT_FAILED. Where the file or an entry point is absent it stays SLOT_NEVER_LOADED. An
    // absent entry point also announces no step, so "nover" goes from "register" straight to
    // "close".
    const Case cases[] = {
        {"absent", nullptr, "", SlotLoad::OpenFailed, 0, false, 0, "absent.so", {"open"}, SLOT_NEVER_LOADED},
        {"plain", nullptr, "libm.so.6", SlotLoad::NoRegisterEntry, 0, false, 0, "HBA_RegisterLibrary",
         {"open", "close"}, SLOT_NEVER_LOADED},
        {"refuses", {{"register_status", 3}}, nullptr, SlotLoad::RegistrationRefused, 3, false, 0, "",
         {"open", "register", "close"}, SLOT_FAILED},
        {"nover", {{"missing", {"GetVersion"}}}, nullptr, SlotLoad::NoVersionEntry, 0, false, 0, "",
         {"open", "register", "close"}, SLOT_NEVER_LOADED},
        {"v0", {{"version", 0}}, nullptr, SlotLoad::WrongVersion, 0, true, 0, "",
         {"open", "register", "version", "close"}, SLOT_FAILED},
        {"noload", {{"missing", {"LoadLibrary"}}}, nullptr, SlotLoad::NoLoadEntry, 0, true, 1, "",
         {"open", "register", "version", "close"}, SLOT_NEVER_LOADED},
        {"loadfail", {{"load_status", 2}}, nullptr, SlotLoad::LoadRefused, 2, true, 1, "",
         {"open", "register", "version", "load", "close"}, SLOT_FAILED},
        {"v2", {{"version", 2}}, nullptr, SlotLoad::Loaded, 0, true, 2, "", {"open", "register", "version", "load"},
         SLOT_LOADED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path;
        // The path comes from one of three sources: a simulated library installed for this row, a
        // bare system library name that the dynamic loader looks up itself, or a file in the test
        // folder that nobody created, such as absent.so.
        if (!c.description.is_null())
            path = cxstest::installSimHba(dir, c.what, c.description);
        else
            path = *c.path != '\0' ? std::string(c.path) : dir + "/" + c.what + ".so";
        LibrarySlot slot;
        // A zeroed slot counts as never loaded, and the states expected in the table hold for that
        // starting point.
        memset(&slot, 0, sizeof slot);
        std::vector<std::string> steps;
        const SlotSteps observer = {record, &steps};
        const SlotLoadResult r = sniawrapLoadSlot(slot, lineOf(c.what, path), &observer);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.versionRead, c.versionRead);
        EXPECT_EQ(r.version, c.version);
        // An empty expectation needs the exact comparison, because HasSubstr("") would accept any
        // message.
        if (*c.message == '\0')
            EXPECT_STREQ(r.loaderMessage, "");
        else
            EXPECT_THAT(r.loaderMessage, HasSubstr(c.message));
        EXPECT_THAT(steps, ElementsAreArray(c.steps));
        EXPECT_EQ(slot.status, c.state);
        // Apart from a successful load, each outcome must leave the handle null, so a non-null
        // handle can be taken as a library that is still open.
        EXPECT_EQ(slot.handle != nullptr, c.outcome == SlotLoad::Loaded);
        // The path is recorded in the slot even when the load fails.
        EXPECT_STREQ(slot.path, path.c_str());
        if (c.outcome != SlotLoad::Loaded) continue;
        steps.clear();
        // The vendor's free function lives inside the library, so it has to be called before the
        // library is closed. A released slot ends as SLOT_FAILED with a null handle; it does not
        // go back to never loaded.
        sniawrapReleaseSlot(slot, &observer);
        EXPECT_THAT(steps, ElementsAreArray({"free", "close"}));
        EXPECT_EQ(slot.status, SLOT_FAILED);
        EXPECT_EQ(slot.handle, nullptr);
    }
}

// The outcome is returned beside the trace, not instead of it.
TEST_F(SlotOutcomeTest, TheLoadStillTracesItsSteps) {
    const std::string path = cxstest::installSimHba(dir, "v0", {{"version", 0}});
    LibrarySlot slot;
    memset(&slot, 0, sizeof slot);
    SlotLoadResult r;
    // Level 3 brings out the dlopen and version lines as well as the mismatch line. TearDown puts
    // the level back.
    process.dflag = 3;
    const std::string out = cxstest::captureStdout([&] { r = sniawrapLoadSlot(slot, lineOf("v0", path)); });
    EXPECT_EQ(r.outcome, SlotLoad::WrongVersion);
    // The whole text is compared, so an additional line or a changed order fails the test as well
    // as a missing line.
    EXPECT_EQ(out, "\n\tSNIA Commonlib: dlopen(librarypath):\n\t\t" + path +
                       "\n\t\t\tLOADED!\n\t\tVendor's SNIA Library Version: 0\n"
                       "\n\tSNIA Commonlib: Library version mismatch. Got 0 expected 1.\n");
}

TEST(ListLineTest, ASkippedLineSaysWhy) {
    struct Case {
        const char *line;
        ConfLineResult result;
        ConfSkip skip;
        char separator;
        size_t nameLength;
    };
    // A tab wins over a space wherever it stands: "a b\t/lib/a.so" is split at the tab and has a
    // name of 3 characters, while "ab /lib/a.so" has no tab and is split at the space after 2. The
    // separator and the name length are reported for a skipped line too, once a separator was
    // found, so "name \n" gives ' ' and 4.
    const Case cases[] = {
        {"# a comment\n", CONF_LINE_SKIPPED, CONF_SKIP_COMMENT, 0, 0},
        {"\n", CONF_LINE_SKIPPED, CONF_SKIP_EMPTY, 0, 0},
        {"justaname\n", CONF_LINE_SKIPPED, CONF_SKIP_NO_SEPARATOR, 0, 0},
        {"\tname\t/lib/a.so\n", CONF_LINE_SKIPPED, CONF_SKIP_NO_NAME, '\t', 0},
        {" name /lib/a.so\n", CONF_LINE_SKIPPED, CONF_SKIP_NO_NAME, ' ', 0},
        {"name \n", CONF_LINE_SKIPPED, CONF_SKIP_NO_PATH, ' ', 4},
        {"name\t \t\n", CONF_LINE_SKIPPED, CONF_SKIP_NO_PATH, '\t', 4},
        {"a b\t/lib/a.so\n", CONF_LINE_USABLE, CONF_SKIP_NONE, '\t', 3},
        {"ab /lib/a.so", CONF_LINE_USABLE, CONF_SKIP_NONE, ' ', 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
        ConfLine out;
        // Several expected values are 0, so a zeroed struct would hide a field that the parser
        // forgot to set. The pattern makes it visible.
        memset(&out, 0x5A, sizeof out);
        EXPECT_EQ(sniawrapParseConfLine(c.line, &out), c.result);
        EXPECT_EQ(out.skip, c.skip);
        EXPECT_EQ(out.separator, c.separator);
        EXPECT_EQ(out.nameLength, c.nameLength);
    }
}

TEST(ListLineTest, EachLineStandsToTheLoadByTheListRules) {
    struct Case {
        std::string text;
        bool overlong;
        int slotsUsed;
        ListLine kind;
        const char *trace;  // at level 1; "" for none
    };
    // These rows sit on the limits. With LIBRARY_SLOTS - 1 slots used the line still gets the last
    // one, and with LIBRARY_SLOTS it is refused. A name of 64 and a path of 1 + 255 = 256
    // characters are each one too long. An overlong comment is still a comment and gives no trace,
    // while other overlong text is reported. The expected texts spell out the limits, so changing
    // a constant means changing them too.
    const Case cases[] = {
        {"lib\t/lib/a.so\n", false, 0, ListLine::TakesSlot, ""},
        {"lib\t/lib/a.so\n", false, LIBRARY_SLOTS - 1, ListLine::TakesSlot, ""},
        {"lib\t/lib/a.so\n", false, LIBRARY_SLOTS, ListLine::SlotsFull,
         "\n\tSNIA Commonlib: all 32 library slots in use, line skipped: lib\n"},
        {"# comment\n", false, 0, ListLine::Skipped, ""},
        {"justaname\n", false, 0, ListLine::Skipped, ""},
        {"#" + std::string(CONF_LINE_BUFFER - 2, 'c'), true, 0, ListLine::Skipped, ""},
        {std::string(CONF_LINE_BUFFER - 1, 'x'), true, 0, ListLine::Overlong,
         "\n\tSNIA Commonlib: line longer than 511 characters skipped\n"},
        {std::string(64, 'n') + "\t/lib\n", false, 0, ListLine::NameTooLong,
         "\n\tSNIA Commonlib: library name of 64 characters is too long (at most 63), line skipped\n"},
        {"n\t/" + std::string(255, 'p') + "\n", false, 0, ListLine::PathTooLong,
         "\n\tSNIA Commonlib: library path of 256 characters is too long (at most 255), line skipped: n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        // Stands in for the read buffer. At most one byte less than its size is copied into zeroed
        // memory, so the text stays terminated even when it fills the buffer; that more followed
        // on the line is told by the overlong flag alone.
        char buffer[CONF_LINE_BUFFER] = {};
        memcpy(buffer, c.text.data(), std::min(c.text.size(), sizeof buffer - 1));
        ConfLine line;
        memset(&line, 0x5A, sizeof line);
        const ListLine kind = sniawrapListLine(buffer, c.overlong, c.slotsUsed, &line);
        EXPECT_EQ(kind, c.kind);
        // A line refused for want of a slot is still parsed in full, because its trace prints the
        // name.
        if (kind == ListLine::TakesSlot || kind == ListLine::SlotsFull) {
            EXPECT_STREQ(line.name, "lib");
            EXPECT_STREQ(line.path, "/lib/a.so");
        }
        process.dflag = 1;
        // Tracing is a separate step that works from the kind and the parsed line, so it has to
        // come after sniawrapListLine has filled that line.
        const std::string out = cxstest::captureStdout([&] { sniawrapTraceListLine(kind, line); });
        process.dflag = 0;
        EXPECT_EQ(out, c.trace);
    }
}

TEST_F(SlotOutcomeTest, NamingGivesRowsFromTheFirstFreeOneAndSaysWhy) {
    struct Case {
        const char *what;
        json description;
        int rowsBefore;
        SlotNaming outcome;
        // The count is the vendor's own answer, even when negative or too large; named is how many
        // rows were written. In the row "full" they are 3 and 1.
        int count, named;
        std::vector<std::string> steps;
        const char *firstName;  // of its first row, when it has one
        HBA_STATUS firstStatus;
    };
    // The entry points are looked for in order of use: without a count function nothing is called,
    // while without a name function the count has already been asked for. A negative count ends as
    // Named with no rows. "full" starts at ADAPTER_ROWS - 1, so one of three adapters fits. In
    // "failing" the adapter keeps its row with an empty name, and the status 4 is handed back
    // beside it.
    const Case cases[] = {
        {"two", {{"adapters", adapters("T", 2)}}, 3, SlotNaming::Named, 2, 2, {"count", "name", "name"},
         "T-0", 0},
        {"nocount", {{"adapters", adapters("C", 1)}, {"missing", {"GetNumberOfAdapters"}}}, 0,
         SlotNaming::NoCountEntry, 0, 0, {}, "", 0},
        {"noname", {{"adapters", adapters("N", 2)}, {"missing", {"GetAdapterName"}}}, 0, SlotNaming::NoNameEntry, 2,
         0, {"count"}, "", 0},
        {"negative", {{"adapter_count", -1}, {"adapters", adapters("M", 1)}}, 0, SlotNaming::Named, -1, 0, {"count"},
         "", 0},
        {"full", {{"adapters", adapters("F", 3)}}, ADAPTER_ROWS - 1, SlotNaming::TableFull, 3, 1, {"count", "name"},
         "F-0", 0},
        {"failing", {{"adapters", adapters("E", 1)}, {"status", {{"GetAdapterName", 4}}}}, 0, SlotNaming::Named, 1,
         1, {"count", "name"}, "", 4},  // a forced status writes no name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LibrarySlot slot;
        memset(&slot, 0, sizeof slot);
        // The load gets no observer, so the steps recorded below come from the naming alone.
        // Without a loaded slot the remaining checks would mean nothing, hence the ASSERT.
        ASSERT_EQ(sniawrapLoadSlot(slot, lineOf(c.what, cxstest::installSimHba(dir, c.what, c.description))).outcome,
                  SlotLoad::Loaded);
        AdapterRow table[ADAPTER_ROWS];
        memset(table, 0, sizeof table);
        int rows = c.rowsBefore;
        std::vector<std::string> steps;
        const SlotSteps observer = {record, &steps};
        // The row counter is both input and output: the row "two" starts at 3, fills rows 3 and 4
        // and leaves it at 5. The 7 is the library index that must appear in each row written.
        const SlotAdapters a = sniawrapNameSlotAdapters(slot, 7, table, rows, &observer);
        EXPECT_EQ(a.outcome, c.outcome);
        EXPECT_EQ(a.count, c.count);
        EXPECT_EQ(a.named, c.named);
        EXPECT_EQ(rows, c.rowsBefore + c.named);
        EXPECT_THAT(steps, ElementsAreArray(c.steps));
        for (int j = 0; j < a.named; ++j) EXPECT_EQ(table[c.rowsBefore + j].libraryIndex, 7);
        if (a.named > 0) {
            EXPECT_STREQ(table[c.rowsBefore].name, c.firstName);
            EXPECT_EQ(a.nameStatus[0], c.firstStatus);
        }
        sniawrapReleaseSlot(slot);
    }
}

}  // namespace
