// The HBA API common layer, driven through its exported HBA_ functions with
// simulated vendor library copies named in a per-test vendor library list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "sample_records.h"
#include "snia_util_trace.h"
#include "sniawrap.h"
#include "test_support.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using cxstest::wwnOf;

// One port name serves three uses: as the argument of the operations, as the text expected in the
// vendor's journal, and as the second discovered port in vendorFiveAdapter, so that a lookup by
// this name finds a port.
const char kWwn[] = "500604843E4F1A2B";

// n adapters named PREFIX-0.., with default handles unless given.
json adapters(const std::string &prefix, int n) {
    json list = json::array();
    for (int i = 0; i < n; ++i) list.push_back({{"name", prefix + "-" + std::to_string(i)}});
    return list;
}

// Reads the names straight from the adapter table. Loading does not fill that table;
// HBA_GetNumberOfAdapters does, so call that first or the rows are those of an earlier listing.
std::vector<std::string> rows() {
    std::vector<std::string> names;
    for (int i = 0; i < process.number_of_total_adapters; ++i) names.push_back(process.adaptertable[i].name);
    return names;
}

// The tables as a fresh process has them: every slot never loaded.
void resetTables() {
    // The free has to come before the clearing, because the slots hold the library handles:
    // zeroing them first would leave the libraries open with nothing left to close them by.
    HBA_FreeLibrary();
    memset(process.librarytable, 0, sizeof process.librarytable);
    memset(process.adaptertable, 0, sizeof process.adaptertable);
    process.number_of_total_adapters = 0;
}

// The common layer keeps its slots, adapter rows and trace level in the global process, which all
// tests in this program share, so each test starts by clearing them. A test then installs
// simulated libraries with lib(), names them with list(), calls load(), and checks the tables, the
// trace and the journal that each library copy keeps of the calls it received.
class CommonLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTables();
        dir = cxstest::makeTempDir("sniawrap");
        conf = dir + "/hba.conf";
        // Points the common layer at this test's own list. The file itself is not created here,
        // and the test for a missing list depends on that.
        cxstest::useHbaConf(conf);
        process.dflag = 0;
    }
    void TearDown() override {
        process.dflag = 0;
        // Closes what the test left loaded. Statuses and adapter rows survive a free, so the next
        // SetUp still has to reset the tables.
        HBA_FreeLibrary();
    }

    // Installs a library copy under the given name and returns its path. The same path goes into
    // the list and later identifies the copy's journal.
    std::string lib(const std::string &name, const json &description) {
        return cxstest::installSimHba(dir, name, description);
    }
    // Replaces the whole list, so a test can call it again to change what the next load sees.
    void list(const std::vector<std::pair<std::string, std::string>> &entries) { cxstest::writeHbaConf(conf, entries); }

    // Runs fn at trace level `level` and returns what it printed.
    std::string traced(int level, const std::function<void()> &fn) {
        // The level is raised just around the call and then goes back to 0, so later calls in the
        // test stay silent.
        process.dflag = level;
        std::string out = cxstest::captureStdout(fn);
        process.dflag = 0;
        return out;
    }
    HBA_STATUS load(int level = 0, std::string *out = nullptr) {
        // Starts at a value that no test expects, so a load that did not run cannot pass for
        // HBA_STATUS_OK.
        HBA_STATUS status = 99;
        std::string text = traced(level, [&] { status = HBA_LoadLibrary(); });
        if (out != nullptr) *out = text;
        return status;
    }

    std::string dir, conf;
};

// ---- vendor library list lines ----

struct LineCase {
    const char *line;
    ConfLineResult result;
    // Both texts are checked for refused lines as well. They are empty, except that a path that is
    // too long leaves the name in place, which lets the trace say which line was passed over.
    const char *name;
    const char *path;
};

TEST(ConfLineTest, SplitsNameAndPathByTheLineRules) {
    const std::string name63(63, 'n'), name64(64, 'n'), path255 = "/" + std::string(254, 'p'),
                      path256 = "/" + std::string(255, 'p');
    // The table below keeps plain pointers into these strings, so they need names of their own;
    // temporaries built inside the table would be gone before the loop reads them.
    const std::string long63 = name63 + "\t/lib\n", long64 = name64 + "\t/lib\n", longPath255 = "n\t" + path255 + "\n",
                      longPath256 = "n\t" + path256 + "\n";
    // The rules these rows fix: a tab is preferred to a space as separator, even after a space
    // ("two words"); blanks following the separator are dropped; everything from there to the
    // newline is the path, including inner words, trailing blanks and a carriage return. Text
    // after the first newline is ignored. A name of 63 and a path of 255 characters fit, and one
    // more of either is refused.
    const LineCase cases[] = {
        {"name\t/lib/a.so\n", CONF_LINE_USABLE, "name", "/lib/a.so"},
        {"name   /lib/a.so\n", CONF_LINE_USABLE, "name", "/lib/a.so"},
        {"name\t\t /lib/a.so\n", CONF_LINE_USABLE, "name", "/lib/a.so"},
        {"name /lib/a.so more\n", CONF_LINE_USABLE, "name", "/lib/a.so more"},
        {"name\t/lib/a.so  \n", CONF_LINE_USABLE, "name", "/lib/a.so  "},
        {"two words\t/lib/a.so\n", CONF_LINE_USABLE, "two words", "/lib/a.so"},
        {" lead\t/lib/a.so\n", CONF_LINE_USABLE, " lead", "/lib/a.so"},
        {"name\t/lib/a.so\r\n", CONF_LINE_USABLE, "name", "/lib/a.so\r"},
        {"name\t/lib/a.so", CONF_LINE_USABLE, "name", "/lib/a.so"},
        {"name\t/a\tb\n", CONF_LINE_USABLE, "name", "/a\tb"},
        {"name\t/a\nname2\t/b\n", CONF_LINE_USABLE, "name", "/a"},
        {"name\n", CONF_LINE_SKIPPED, "", ""},
        {"name \n", CONF_LINE_SKIPPED, "", ""},
        {"name\t \t\n", CONF_LINE_SKIPPED, "", ""},
        {"\tname\t/lib/a.so\n", CONF_LINE_SKIPPED, "", ""},
        {" name /lib/a.so\n", CONF_LINE_SKIPPED, "", ""},
        {"#name\t/lib/a.so\n", CONF_LINE_SKIPPED, "", ""},
        {"\n", CONF_LINE_SKIPPED, "", ""},
        {"", CONF_LINE_SKIPPED, "", ""},
        {"\r\n", CONF_LINE_SKIPPED, "", ""},
        {long63.c_str(), CONF_LINE_USABLE, name63.c_str(), "/lib"},
        {long64.c_str(), CONF_LINE_NAME_TOO_LONG, "", ""},
        {longPath255.c_str(), CONF_LINE_USABLE, "n", path255.c_str()},
        {longPath256.c_str(), CONF_LINE_PATH_TOO_LONG, "n", ""},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
        ConfLine out;
        // The pattern shows whether the parser writes both texts on a refused line, where the
        // expected value is an empty string.
        memset(&out, 0x5A, sizeof out);
        EXPECT_EQ(sniawrapParseConfLine(c.line, &out), c.result);
        EXPECT_STREQ(out.name, c.name);
        EXPECT_STREQ(out.path, c.path);
    }
}

// The reported length is that of the text in the line, not of what would fit: 70 for a name
// limited to 63, and 300 for a path limited to 255. The trace messages quote these numbers.
TEST(ConfLineTest, ReportsTheLengthsOfFieldsThatDoNotFit) {
    ConfLine out;
    std::string line = std::string(70, 'n') + "\t/lib\n";
    ASSERT_EQ(sniawrapParseConfLine(line.c_str(), &out), CONF_LINE_NAME_TOO_LONG);
    EXPECT_EQ(out.nameLength, 70u);
    line = "n\t" + std::string(300, 'p') + "\n";
    ASSERT_EQ(sniawrapParseConfLine(line.c_str(), &out), CONF_LINE_PATH_TOO_LONG);
    EXPECT_EQ(out.pathLength, 300u);
}

TEST_F(CommonLayerTest, FixtureListFillsSlotsOnlyFromUsableLines) {
    std::string lib1 = lib("one", {{"adapters", adapters("A", 1)}});
    std::string lib2 = lib("two", {{"adapters", adapters("B", 1)}});
    std::string text = cxstest::readFile(std::string(CXS_SOURCE_DIR) + "/tests/fixtures/hbaconf/mixed.conf");
    ASSERT_FALSE(text.empty());
    // Puts the real library paths where the fixture has its placeholders. Each search starts again
    // at the beginning of the text, so the loop ends because the inserted path does not itself
    // contain the placeholder.
    for (auto [from, to] : {std::pair<std::string, std::string>{"@LIB1@", lib1}, {"@LIB2@", lib2}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    cxstest::writeFile(conf, text);

    // One library that cannot be loaded does not make the load as a whole fail.
    ASSERT_EQ(load(), HBA_STATUS_OK);
    // The broken line takes slot 0 although its library does not load.
    EXPECT_STREQ(process.librarytable[0].name, "broken");
    EXPECT_EQ(std::string(process.librarytable[0].path), lib1 + " extra word");
    EXPECT_EQ(process.librarytable[0].status, 0);
    EXPECT_EQ(process.librarytable[0].handle, nullptr);
    EXPECT_STREQ(process.librarytable[1].name, "good");
    EXPECT_EQ(process.librarytable[1].status, 1);
    EXPECT_STREQ(process.librarytable[2].name, " spaced name");
    EXPECT_EQ(process.librarytable[2].status, 1);
    EXPECT_EQ(process.librarytable[3].status, 0);
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 2u);
    EXPECT_THAT(rows(), ElementsAre("A-0", "B-0"));
    // The row stores the slot number, not the position among the loaded libraries. Slot 0 holds
    // the broken line, so the two adapters belong to slots 1 and 2.
    EXPECT_EQ(process.adaptertable[0].libraryIndex, 1);
    EXPECT_EQ(process.adaptertable[1].libraryIndex, 2);
}

TEST_F(CommonLayerTest, CarriageReturnStaysInThePathAndTheLoadFails) {
    std::string good = lib("good", {{"adapters", adapters("A", 1)}});
    // Both lines name the same file and differ in the carriage return, so the failure of the first
    // can have no other cause.
    cxstest::writeFile(conf, "cr\t" + good + "\r\nok\t" + good + "\n");
    std::string out;
    ASSERT_EQ(load(3, &out), HBA_STATUS_OK);
    EXPECT_EQ(std::string(process.librarytable[0].path), good + "\r");
    EXPECT_EQ(process.librarytable[0].handle, nullptr);
    EXPECT_EQ(process.librarytable[1].status, 1);
    EXPECT_THAT(out, HasSubstr("\n\tSNIA Commonlib: dlopen(librarypath):\n\t\t" + good + "\r\n\t\t\tFAILED!\n"));
}

// A line longer than the read buffer is one line: a comment stays a
// comment to its end, any other such line is passed over (its path may be
// cut), and nothing of its remainder is read as a line of its own. A line of
// exactly 511 characters still fits, its line end just after the buffer.
TEST_F(CommonLayerTest, LongLineIsOneLineAndItsRemainderIsNeverALine) {
    std::string good = lib("good", {{"adapters", adapters("A", 1)}});
    std::string other = lib("other", {{"adapters", adapters("B", 1)}});
    // The first 510 characters are the '#' and the filler, so the 511 that are read at once end
    // after the "h" of "hidden". The remainder, "idden", a tab and a valid path, would be a usable
    // line if it were taken as a line of its own.
    const std::string comment = "#" + std::string(509, 'c') + "hidden\t" + other + "\n";
    // The name and separator take 5 characters and 600 blanks follow, so the cut falls inside the
    // blanks and the path lies wholly in the remainder.
    const std::string blanks = "long\t" + std::string(600, ' ') + other + "\n";
    // The blanks bring the line to exactly 511 characters: 5 for the name and tab, then the
    // padding, then the path. With the newline that makes the 512 asserted below.
    const std::string fits = "fits\t" + std::string(511 - 5 - good.size(), ' ') + good + "\n";
    ASSERT_EQ(fits.size(), 512u);
    cxstest::writeFile(conf, comment + blanks + fits + "last\t" + good + "\n");
    std::string out;
    ASSERT_EQ(load(1, &out), HBA_STATUS_OK);
    EXPECT_STREQ(process.librarytable[0].name, "fits");
    EXPECT_EQ(std::string(process.librarytable[0].path), good);
    EXPECT_EQ(process.librarytable[0].status, 1);
    EXPECT_STREQ(process.librarytable[1].name, "last");
    EXPECT_EQ(process.librarytable[2].status, 0);
    EXPECT_TRUE(cxstest::readJournal(other).empty()) << "nothing of the long lines was loaded";
    // One message for two long lines: the comment is passed over silently, and the other is
    // reported.
    EXPECT_EQ(out, "\n\tSNIA Commonlib: line longer than 511 characters skipped\n\nClose " + conf + "\n");
}

TEST_F(CommonLayerTest, FieldsThatDoNotFitArePassedOverWithoutTakingASlot) {
    std::string good = lib("good", {{"adapters", adapters("A", 1)}});
    // At least 260 characters whatever the test folder is called, and so above the limit of 255.
    std::string longPath = dir + "/" + std::string(260, 'p') + ".so";
    cxstest::writeFile(conf, std::string(64, 'n') + "\t" + good + "\nlongpath\t" + longPath + "\nok\t" + good + "\n");
    std::string out;
    ASSERT_EQ(load(1, &out), HBA_STATUS_OK);
    // The two refused lines come first in the file, so finding "ok" in slot 0 shows that neither
    // of them used up a slot.
    EXPECT_STREQ(process.librarytable[0].name, "ok");
    EXPECT_EQ(process.librarytable[0].status, 1);
    EXPECT_EQ(process.librarytable[1].status, 0);
    EXPECT_EQ(out, "\n\tSNIA Commonlib: library name of 64 characters is too long (at most 63), line skipped\n"
                   "\n\tSNIA Commonlib: library path of " + std::to_string(longPath.size()) +
                       " characters is too long (at most 255), line skipped: longpath\n"
                       "\nClose " + conf + "\n");
}

TEST_F(CommonLayerTest, LinesPastThirtyTwoSlotsArePassedOver) {
    std::string good = lib("good", {{"adapters", adapters("A", 1)}});
    std::vector<std::pair<std::string, std::string>> entries;
    // A library that cannot be opened still takes its slot, so 32 absent files are enough to fill
    // the table.
    for (int i = 0; i < 32; ++i) entries.push_back({"lib" + std::to_string(i), dir + "/absent.so"});
    entries.push_back({"lib32", good});
    entries.push_back({"lib33", good});
    list(entries);
    std::string out;
    ASSERT_EQ(load(1, &out), HBA_STATUS_OK);
    EXPECT_STREQ(process.librarytable[31].name, "lib31");
    for (const LibrarySlot &slot : process.librarytable) EXPECT_NE(slot.status, 1);
    EXPECT_THAT(out, HasSubstr("\n\tSNIA Commonlib: all 32 library slots in use, line skipped: lib32\n"));
    EXPECT_THAT(out, HasSubstr("\n\tSNIA Commonlib: all 32 library slots in use, line skipped: lib33\n"));
    // The two lines past the limit name a library that would load, so its empty journal shows that
    // it was not even tried.
    EXPECT_TRUE(cxstest::readJournal(good).empty());
}

// ---- loading, version and registration ----

TEST_F(CommonLayerTest, GoodLibraryLoadsWithItsTraceAtLevelThree) {
    std::string good = lib("good", {{"adapters", adapters("A", 1)}});
    list({{"sim", good}});
    std::string out;
    ASSERT_EQ(load(3, &out), HBA_STATUS_OK);
    EXPECT_EQ(out, "\n\tSNIA Commonlib: dlopen(librarypath):\n\t\t" + good +
                       "\n\t\t\tLOADED!\n\t\tVendor's SNIA Library Version: 1\n\nClose " + conf + "\n");
    EXPECT_EQ(process.librarytable[0].status, 1);
    EXPECT_NE(process.librarytable[0].handle, nullptr);
    // The order matters: registration hands over the vendor's functions, through which the version
    // is read and the library is then loaded. Adapters are not asked for at this stage.
    EXPECT_THAT(cxstest::readJournal(good), ElementsAre("RegisterLibrary", "GetVersion", "LoadLibrary"));
    EXPECT_EQ(load(2, &out), HBA_STATUS_OK);  // a second load rewrites slot 0 after releasing it
}

// One way in which a vendor library can be unusable, or usable after all, with what its slot and
// the trace must show. The library is listed ahead of a good one, which has to load in each case.
struct LoadCase {
    const char *what;
    json description;
    int status;           // the slot's status after the load of a never-loaded slot
    const char *trace;    // expected in the level-3 trace
};

TEST_F(CommonLayerTest, UnusableLibrariesAreClosedAndTheOthersStillLoad) {
    // A slot status of 2 means the vendor was asked and turned down; 0 means an entry point was
    // absent and the slot's status stayed as it was. Version 0 is refused although 1 is expected,
    // but version 2 is accepted and ends in status 1. Each trace text runs on into the next dlopen
    // line, so an unexpected message between the two would break the match.
    const LoadCase cases[] = {
        // Only the load's own steps are traced; the next line is the good
        // library's.
        {"registration refused", {{"register_status", 1}}, 2, "\t\t\tLOADED!\n\n\tSNIA Commonlib: dlopen"},
        {"version 0", {{"version", 0}}, 2,
         "\t\tVendor's SNIA Library Version: 0\n\n\tSNIA Commonlib: Library version mismatch. Got 0 expected 1.\n"
         "\n\tSNIA Commonlib: dlopen"},
        {"no version entry", {{"missing", json::array({"GetVersion"})}}, 0, "\t\t\tLOADED!\n\n\tSNIA Commonlib: dlopen"},
        {"no load entry", {{"missing", json::array({"LoadLibrary"})}}, 0,
         "\t\tVendor's SNIA Library Version: 1\n\n\tSNIA Commonlib: dlopen"},
        {"load entry fails", {{"load_status", 1}}, 2,
         "\t\tVendor's SNIA Library Version: 1\n\n\tSNIA Commonlib: dlopen"},
        {"version 2", {{"version", 2}}, 1,
         "\t\tVendor's SNIA Library Version: 2\n\n\tSNIA Commonlib: dlopen(librarypath):\n"},
    };
    std::string good = lib("good", {{"adapters", adapters("G", 1)}});
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        json description = c.description;
        // Gives the vendor an adapter of its own, so the adapter count tells whether it was used:
        // 2 with it, 1 with the good library alone.
        description["adapters"] = adapters("V", 1);
        // The position in the table makes the file name unique (vendor-0, vendor-1 and so on),
        // which gives each case a separate journal. The subtraction works because the loop takes
        // the cases by reference.
        std::string vendor = lib(std::string("vendor-") + std::to_string(&c - cases), description);
        list({{"vendor", vendor}, {"good", good}});
        // Slot statuses outlast a free. Without this, a case that expects 0 would find the 2 left
        // in slot 0 by the case before it.
        resetTables();
        // Twice: a closed library loads again from the same list.
        for (int round = 0; round < 2; ++round) {
            std::string out;
            ASSERT_EQ(load(3, &out), HBA_STATUS_OK);
            EXPECT_THAT(out, HasSubstr(c.trace));
            EXPECT_EQ(process.librarytable[0].status, c.status);
            EXPECT_EQ(process.librarytable[0].handle == nullptr, c.status != 1);
            EXPECT_EQ(process.librarytable[1].status, 1);
            EXPECT_EQ(HBA_GetNumberOfAdapters(), c.status == 1 ? 2u : 1u);
            HBA_FreeLibrary();
        }
        std::vector<std::string> journal = cxstest::readJournal(vendor);
        // One registration for each of the two rounds, so the closed library really was opened and
        // registered again.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "RegisterLibrary"), 2);
        cxstest::clearJournal(good);
    }
}

TEST_F(CommonLayerTest, LibraryWithoutRegisterFunctionIsClosed) {
    std::string good = lib("good", {{"adapters", adapters("G", 1)}});
    // The system's math library opens without trouble but has no HBA registration function, which
    // separates this case from a file that cannot be opened.
    list({{"plain", "libm.so.6"}, {"good", good}});
    std::string out;
    ASSERT_EQ(load(3, &out), HBA_STATUS_OK);
    EXPECT_THAT(out, HasSubstr("\t\t\tLOADED!\n\n\tSNIA Commonlib: dlopen(librarypath):\n"));
    EXPECT_EQ(process.librarytable[0].status, 0);
    EXPECT_EQ(process.librarytable[0].handle, nullptr);
    EXPECT_EQ(process.librarytable[1].status, 1);
}

TEST_F(CommonLayerTest, MissingListFailsTheLoadAndTheValidation) {
    // conf is never written.
    std::string out;
    EXPECT_EQ(load(1, &out), HBA_STATUS_ERROR);
    EXPECT_EQ(out, "\n\tSNIA Commonlib: Cannot open " + conf + "\n");
    int ok = -1;
    // At level 2 the validation also prints its opening line and the [ERROR] mark around the
    // load's own message. The same call at level 1 below prints just the two error messages. The
    // result is 0 in both cases.
    out = traced(2, [&] { ok = OpenAndValidateLibrary(); });
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, "\n** HBA_LoadLibrary(using SNIA Common library)...\n\tSNIA Commonlib: Cannot open " + conf +
                       "\n[ERROR]\n** ERROR: Could Not Load SNIA HBA Library or No HBA Vendor Libraries are "
                       "Installed. **\n");
    out = traced(1, [&] { ok = OpenAndValidateLibrary(); });
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, "\n\tSNIA Commonlib: Cannot open " + conf +
                       "\n** ERROR: Could Not Load SNIA HBA Library or No HBA Vendor Libraries are Installed. **\n");
}

TEST_F(CommonLayerTest, WithoutTheSeamTheBuiltInPathIsRead) {
    // Takes away the path that SetUp put in place, so the lookup falls back to the compiled-in
    // one.
    sniawrapSetConfPathForTest(nullptr);
    EXPECT_STREQ(cxsniahbaHbaConfPath(), CXSNIAHBA_HBA_CONF_PATH);
    std::string out;
    // The status is not checked, because it depends on whether the machine running the test has
    // such a list.
    load(1, &out);
    // Whether or not that file exists, the trace names it.
    EXPECT_THAT(out, HasSubstr(std::string(" ") + CXSNIAHBA_HBA_CONF_PATH + "\n"));
}

TEST_F(CommonLayerTest, UnreadableListCountsAsNotLoaded) {
    cxstest::useHbaConf(dir);  // a folder opens but cannot be read
    std::string out;
    // A read error has to be told apart from the end of the file. If both simply ended the
    // reading, this would look like an empty list, which counts as a successful load.
    EXPECT_EQ(load(1, &out), HBA_STATUS_ERROR);
    EXPECT_THAT(out, HasSubstr("\n\tSNIA Commonlib: Cannot read " + dir + "\n"));
}

TEST_F(CommonLayerTest, ValidationSucceedsWithEmptyListAndWithAVersionTwoVendor) {
    // A list with nothing usable in it is still a valid list: the validation returns 1 and the
    // number of adapters is 0.
    cxstest::writeFile(conf, "# nothing\n\n");
    int ok = -1;
    std::string out = traced(2, [&] { ok = OpenAndValidateLibrary(); });
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(out, "\n** HBA_LoadLibrary(using SNIA Common library)...\nClose " + conf +
                       "\n[SUCCESS]\n\tSupport: SNIA FC HBA API Library Version 1\n"
                       "\tLoaded : SNIA FC HBA API Library Version 1\n");
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 0u);
    HBA_FreeLibrary();

    list({{"v2", lib("v2", {{"version", 2}, {"adapters", adapters("A", 1)}})}});
    EXPECT_EQ(OpenAndValidateLibrary(), 1);
    // The version reported to callers is the common layer's own 1, not the 2 of the vendor library
    // loaded beneath it.
    EXPECT_EQ(HBA_GetVersion(), 1u);
    EXPECT_EQ(process.librarytable[0].status, 1);
}

TEST_F(CommonLayerTest, FreeReleasesLoadedSlotsAndNothingElse) {
    // With nothing loaded a free succeeds and prints nothing, even at a high trace level.
    std::string out = traced(9, [&] { EXPECT_EQ(HBA_FreeLibrary(), HBA_STATUS_OK); });
    EXPECT_EQ(out, "");

    std::string a = lib("a", {{"adapters", adapters("A", 1)}});
    list({{"absent", dir + "/absent.so"}, {"first", a}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    out = traced(1, [&] { EXPECT_EQ(HBA_FreeLibrary(), HBA_STATUS_OK); });
    // Slot 0 holds a line whose library did not open, so the trace of the free names slot 1 alone.
    EXPECT_EQ(out, "\n first\n");
    // A released slot is marked 2, not 0, so it stays distinguishable from a slot that was never
    // loaded.
    EXPECT_EQ(process.librarytable[1].status, 2);
    EXPECT_EQ(process.librarytable[1].handle, nullptr);
    EXPECT_EQ(cxstest::readJournal(a).back(), "FreeLibrary");
    // A second free finds nothing loaded.
    out = traced(9, [&] { HBA_FreeLibrary(); });
    EXPECT_EQ(out, "");
}

TEST_F(CommonLayerTest, SecondLoadWithoutFreeReleasesTheSlotItRewrites) {
    std::string a = lib("a", {{"adapters", adapters("A", 1)}});
    list({{"first", a}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    list({{"gone", dir + "/absent.so"}});
    std::string out;
    ASSERT_EQ(load(1, &out), HBA_STATUS_OK);
    // The old name comes out before the failure message: the library held by slot 0 is released
    // before the new path is tried.
    EXPECT_EQ(out, "\n first\n\t\t\tFAILED!\n\nClose " + conf + "\n");
    // The 2 comes from that release. Failing to open the new file leaves the status as it finds
    // it, which would be 0 in a fresh slot.
    EXPECT_EQ(process.librarytable[0].status, 2);
    EXPECT_EQ(process.librarytable[0].handle, nullptr);
    EXPECT_EQ(cxstest::readJournal(a).back(), "FreeLibrary");
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 0u);
}

// ---- adapter list ----

TEST_F(CommonLayerTest, AdaptersAreListedLibraryByLibrary) {
    // The third library reports no adapters, to show that it loads without adding a row.
    list({{"a", lib("a", {{"adapters", adapters("A", 2)}})}, {"b", lib("b", {{"adapters", adapters("B", 3)}})},
          {"c", lib("c", {{"adapters", json::array()}})}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    HBA_UINT32 count = 0;
    std::string out = traced(3, [&] { count = HBA_GetNumberOfAdapters(); });
    EXPECT_EQ(count, 5u);
    EXPECT_THAT(rows(), ElementsAre("A-0", "A-1", "B-0", "B-1", "B-2"));
    const int libs[] = {0, 0, 1, 1, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(process.adaptertable[i].libraryIndex, libs[i]);
    // The adapter number in the trace counts within the library: B-2 stands in row 4 of the table
    // but is adapter 2 of library 1.
    EXPECT_THAT(out, HasSubstr("\n\tSNIA Commonlib: lib: 1 adapter: 2 name: B-2\n"));
    EXPECT_THAT(out, Not(HasSubstr("lib: 2")));

    char name[256];
    ASSERT_EQ(HBA_GetAdapterName(2, name), HBA_STATUS_OK);
    EXPECT_STREQ(name, "B-0");
    memset(name, 'Z', sizeof name);
    // Rows are numbered 0 to 4, so 5 is the first illegal index. The pattern then shows that the
    // caller's buffer was not written to at all.
    EXPECT_EQ(HBA_GetAdapterName(5, name), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    EXPECT_EQ(std::string(name, sizeof name), std::string(sizeof name, 'Z'));
}

TEST_F(CommonLayerTest, NegativeOrMissingCountsListNothing) {
    std::string neg = lib("neg", {{"adapter_count", -1}, {"adapters", adapters("N", 2)}});
    std::string noname = lib("noname", {{"missing", json::array({"GetAdapterName"})}, {"adapters", adapters("M", 2)}});
    list({{"neg", neg}, {"noname", noname}, {"ok", lib("ok", {{"adapters", adapters("K", 1)}})}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 1u);
    EXPECT_THAT(rows(), ElementsAre("K-0"));
    EXPECT_EQ(process.adaptertable[0].libraryIndex, 2);
    // A negative count stops this library before a name is requested.
    EXPECT_THAT(cxstest::readJournal(neg), Not(::testing::Contains(HasSubstr("GetAdapterName"))));
    // Here the count was asked for, but without a name function none of the two adapters gets a
    // row.
    EXPECT_THAT(cxstest::readJournal(noname), ::testing::Contains("GetNumberOfAdapters"));
}

TEST_F(CommonLayerTest, AdaptersPastSixtyFourRowsAreNotListed) {
    std::string a = lib("a", {{"adapters", adapters("A", 40)}});
    std::string b = lib("b", {{"adapters", adapters("B", 40)}});
    list({{"a", a}, {"b", b}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    HBA_UINT32 count = 0;
    std::string out = traced(1, [&] { count = HBA_GetNumberOfAdapters(); });
    // Library a takes 40 of the 64 rows and leaves 24, which go to B-0 up to B-23. That is why the
    // trace gives adapter 24 as the first one not listed, and why row 63 holds B-23.
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(out, "\n\tSNIA Commonlib: adapter table full (64 rows), lib: 1 adapter: 24 and later not listed\n");
    EXPECT_STREQ(process.adaptertable[63].name, "B-23");
    char name[256];
    EXPECT_EQ(HBA_GetAdapterName(63, name), HBA_STATUS_OK);
    EXPECT_EQ(HBA_GetAdapterName(64, name), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    std::vector<std::string> journal = cxstest::readJournal(b);
    // Counts the name requests that reached the vendor. There must be 24, not 40: once the table
    // is full, the remaining names are not asked for.
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string &l) { return l.rfind("GetAdapterName ", 0) == 0; }),
              24);
}

TEST_F(CommonLayerTest, HugeVendorCountStopsAtTheTable) {
    list({{"huge", lib("huge", {{"adapter_count", 2000000000}, {"adapters", adapters("H", 1)}})}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    // The vendor claims two billion adapters but describes one. The walk has to be bounded by the
    // table, since the count cannot be relied on.
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 64u);
    EXPECT_STREQ(process.adaptertable[0].name, "H-0");
    // Names the vendor does not give stay empty: the buffer is cleared first.
    EXPECT_STREQ(process.adaptertable[1].name, "");
}

TEST_F(CommonLayerTest, VendorNamesAreBoundedToTheRow) {
    const std::string longName(100, 'L');
    // Three names that a row cannot simply take over: one that repeats "ABC" to fill the buffer,
    // one of 100 characters, and one whose request fails with a status.
    json list_ = json::array({{{"name", "ABC"}, {"name_fill", true}},
                              {{"name", longName}},
                              {{"name", "failing"}, {"status", {{"GetAdapterName", 1}}}}});
    list({{"v", lib("v", {{"adapters", list_}})}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 3u);
    // The expected text is 21 repeats of "ABC", which is exactly the 63 characters a row holds
    // beside its terminator.
    std::string filled;
    while (filled.size() < 63) filled += "ABC";
    filled.resize(63);
    char name[256];
    // With the caller's buffer filled beforehand, the comparison passes only if HBA_GetAdapterName
    // writes the terminator itself.
    memset(name, 'Z', sizeof name);
    ASSERT_EQ(HBA_GetAdapterName(0, name), HBA_STATUS_OK);
    EXPECT_EQ(std::string(name), filled);
    ASSERT_EQ(HBA_GetAdapterName(1, name), HBA_STATUS_OK);
    EXPECT_EQ(std::string(name), longName.substr(0, 63));
    // An adapter whose name request failed still has a row, and reading that row succeeds with an
    // empty name. The vendor's status is not repeated here.
    ASSERT_EQ(HBA_GetAdapterName(2, name), HBA_STATUS_OK);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(HBA_GetAdapterName(0, nullptr), HBA_STATUS_ERROR_ARG);
}

// ---- opening and handles ----

// The adapter rows outlive a free (and a reload that fails): opening by name
// then must reach no vendor library, not call into one that was unloaded.
TEST_F(CommonLayerTest, OpenAfterTheLibraryWasReleasedReachesNoVendor) {
    std::string a = lib("a", {{"adapters", adapters("A", 1)}});
    for (bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "second load fails" : "free");
        list({{"a", a}});
        ASSERT_EQ(load(), HBA_STATUS_OK);
        // Opening looks the name up in the adapter rows, so the listing must have run while the
        // library was loaded. Without it the open below would fail merely for lack of a row.
        ASSERT_EQ(HBA_GetNumberOfAdapters(), 1u);
        if (reload) {
            list({{"gone", dir + "/absent.so"}});
            // The load succeeds although the new library is absent, and on the way it has released
            // the library that slot 0 held. The row for A-0 is still in the table.
            ASSERT_EQ(load(), HBA_STATUS_OK);
        } else {
            HBA_FreeLibrary();
        }
        // Emptied after the release, so anything found in the journal later was caused by the
        // open.
        cxstest::clearJournal(a);
        char name[] = "A-0";
        EXPECT_EQ(HBA_OpenAdapter(name), 0u);
        EXPECT_TRUE(cxstest::readJournal(a).empty());
        resetTables();
    }
}

TEST_F(CommonLayerTest, NameReportedTwiceOpensOnTheFirstRow) {
    json shared = json::array({{{"name", "same"}, {"handle", 7}}});
    std::string a = lib("a", {{"adapters", shared}});
    std::string b = lib("b", {{"adapters", shared}});
    list({{"a", a}, {"b", b}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 2u);
    char name[] = "same";
    // The rows are searched from the start and the first match decides. Library a stands earlier
    // in the list, so b is not asked even though it reports the same name and handle.
    EXPECT_EQ(HBA_OpenAdapter(name), 7u);
    EXPECT_THAT(cxstest::readJournal(a), ::testing::Contains("OpenAdapter same -> 7"));
    EXPECT_THAT(cxstest::readJournal(b), Not(::testing::Contains(HasSubstr("OpenAdapter"))));
    char other[] = "Same";
    // The comparison of names is case-sensitive, and a name that is not found gives the handle 0,
    // as does a null pointer.
    EXPECT_EQ(HBA_OpenAdapter(other), 0u);
    EXPECT_EQ(HBA_OpenAdapter(nullptr), 0u);
}

TEST_F(CommonLayerTest, HandlesCarryTheLibraryInTheUpperHalf) {
    json third = json::array({{{"name", "C-fails"}, {"handle", 0}}, {{"name", "C-big"}, {"handle", 3 * 65536 + 9}}});
    list({{"a", lib("a", {{"adapters", adapters("A", 1)}})},
          {"b", lib("b", {{"adapters", json::array({{{"name", "B-5"}, {"handle", 5}}})}})},
          {"c", lib("c", {{"adapters", third}})},
          {"d", lib("d", {{"adapters", adapters("D", 1)}, {"missing", json::array({"OpenAdapter"})}})}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 5u);
    struct {
        const char *name;
        HBA_HANDLE handle;
    } cases[] = {{"A-0", 1}, {"B-5", 65536 + 5}, {"C-fails", 131072}, {"C-big", 131072 + 9}, {"D-0", 0}};
    for (const auto &c : cases) {
        std::string name = c.name;
        EXPECT_EQ(HBA_OpenAdapter(name.data()), c.handle) << c.name;
    }
}

TEST_F(CommonLayerTest, CheckLibrarySplitsAndChecksHandles) {
    list({{"a", lib("a", {{"adapters", adapters("A", 1)}})}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    struct {
        HBA_HANDLE handle;
        HBA_STATUS status;
        int library;
        HBA_UINT32 vendor;  // 777: left untouched
    } cases[] = {{5, 0, 0, 5}, {65536 + 5, 1, 1, 777}, {32u * 65536 + 5, 3, 32, 777}, {0xFFFFFFFFu, 3, 65535, 777}};
    for (const auto &c : cases) {
        // The library number is written even when the handle is refused, while the vendor handle
        // is written on success alone. The odd starting values make both visible.
        int library = -7;
        HBA_UINT32 vendor = 777;
        EXPECT_EQ(HBA_CheckLibrary(c.handle, &library, &vendor), c.status) << c.handle;
        EXPECT_EQ(library, c.library) << c.handle;
        EXPECT_EQ(vendor, c.vendor) << c.handle;
    }
}

// Every forwarding operation, with its buffers filled with a pattern so that
// a call that must do nothing can be seen to leave them alone.
struct Buffers {
    // The order of the members matters. Everything from here up to request is filled and compared
    // as one block of memory, so a new buffer belongs above request; placed below it, it needs its
    // own lines in reset() and untouched().
    HBA_ADAPTERATTRIBUTES adapter;
    HBA_PORTATTRIBUTES port;
    HBA_PORTSTATISTICS stats;
    HBA_FCPTARGETMAPPING mapping;
    HBA_FCPBINDING binding;
    HBA_EVENTINFO events[2];
    HBA_UINT32 count;
    HBA_MGMTINFO mgmt;
    // Lies outside the filled block because its content is input: the vendor's journal must show
    // these bytes as 01020304.
    unsigned char request[4] = {1, 2, 3, 4};
    unsigned char response[64];
    unsigned char sense[32];
    HBA_UINT32 responseSize;
    Buffers() { reset(); }
    void reset() {
        unsigned char *from = reinterpret_cast<unsigned char *>(&adapter);
        // The length is the distance from the first member to request, so padding between the
        // members gets the pattern too. Without that, the memcmp in untouched() could differ in
        // bytes that nobody wrote.
        memset(from, 0xA5, reinterpret_cast<unsigned char *>(&request) - from);
        memset(response, 0xA5, sizeof response);
        memset(sense, 0xA5, sizeof sense);
        // Sizes that tell the truth, so a vendor that does answer stays inside.
        mapping.NumberOfEntries = 1;
        responseSize = sizeof response;
    }
    // Compares with a newly reset object instead of the bare pattern, because reset() also sets
    // sizes that differ from it. The request bytes are not part of the comparison.
    bool untouched() const {
        Buffers fresh;
        const unsigned char *a = reinterpret_cast<const unsigned char *>(&adapter);
        const unsigned char *b = reinterpret_cast<const unsigned char *>(&fresh.adapter);
        size_t head = reinterpret_cast<const unsigned char *>(&request) - a;
        return memcmp(a, b, head) == 0 && memcmp(response, fresh.response, sizeof response) == 0 &&
               memcmp(sense, fresh.sense, sizeof sense) == 0 && responseSize == fresh.responseSize;
    }
};

struct Forwarded {
    const char *journal;  // the vendor's journal line for vendor handle 5
    // False for operations that return nothing. Their call then yields a fixed 0, which says
    // nothing about how the operation went.
    bool hasStatus;
    std::function<HBA_STATUS(HBA_HANDLE, Buffers &)> call;
};

// Lists each forwarding operation once, with the journal line the vendor must write for it. The
// tests run the same list against a working vendor, against bad handles and against a vendor that
// lacks the functions, so an operation added here is covered by all three.
std::vector<Forwarded> forwardedOperations() {
    const HBA_WWN wwn = wwnOf(kWwn);
    const HBA_UINT64 lun = cxstest::fcLun("0005000000000000");
    const std::string w = kWwn;
    // The returned entries point into these strings, so they have to outlive the function, hence
    // static. Each call assigns them anew, so finish with one returned list before asking for
    // another.
    static std::vector<std::string> texts;
    // Matched with the calls below by position: text i belongs to entry i, and inserting one means
    // renumbering those after it. The trailing numbers are the arguments as the vendor receives
    // them, such as 131 for the page code 0x83 and 64 for the size of the response buffer.
    texts = {"CloseAdapter 5",
             "GetAdapterAttributes 5",
             "GetAdapterPortAttributes 5 0",
             "GetPortStatistics 5 0",
             "GetDiscoveredPortAttributes 5 0 1",
             "GetPortAttributesByWWN 5 " + w,
             "SendCTPassThru 5 4 01020304",
             "RefreshInformation 5",
             "ResetStatistics 5 3",
             "GetFcpTargetMapping 5 1",
             "GetFcpPersistentBinding 5",
             "GetEventBuffer 5",
             "SetRNIDMgmtInfo 5",
             "GetRNIDMgmtInfo 5",
             "SendRNID 5 " + w + " 1",
             "SendScsiInquiry 5 " + w + " 0005000000000000 1 131",
             "SendReportLUNs 5 " + w + " 64",
             "SendReadCapacity 5 " + w + " 0005000000000000"};
    auto t = [](size_t i) { return texts[i].c_str(); };
    // The lambdas outlive this function, so those that need the port name or the LUN hold copies
    // of them. The handle and the buffers come in with each call, which lets a test choose both.
    return {
        {t(0), false, [](HBA_HANDLE h, Buffers &) { HBA_CloseAdapter(h); return HBA_STATUS(0); }},
        {t(1), true, [](HBA_HANDLE h, Buffers &b) { return HBA_GetAdapterAttributes(h, &b.adapter); }},
        {t(2), true, [](HBA_HANDLE h, Buffers &b) { return HBA_GetAdapterPortAttributes(h, 0, &b.port); }},
        {t(3), true, [](HBA_HANDLE h, Buffers &b) { return HBA_GetPortStatistics(h, 0, &b.stats); }},
        {t(4), true, [](HBA_HANDLE h, Buffers &b) { return HBA_GetDiscoveredPortAttributes(h, 0, 1, &b.port); }},
        {t(5), true, [wwn](HBA_HANDLE h, Buffers &b) { return HBA_GetPortAttributesByWWN(h, wwn, &b.port); }},
        {t(6), true,
         [](HBA_HANDLE h, Buffers &b) {
             return HBA_SendCTPassThru(h, b.request, sizeof b.request, b.response, sizeof b.response);
         }},
        {t(7), false, [](HBA_HANDLE h, Buffers &) { HBA_RefreshInformation(h); return HBA_STATUS(0); }},
        {t(8), false, [](HBA_HANDLE h, Buffers &) { HBA_ResetStatistics(h, 3); return HBA_STATUS(0); }},
        {t(9), true, [](HBA_HANDLE h, Buffers &b) { return HBA_GetFcpTargetMapping(h, &b.mapping); }},
        {t(10), true, [](HBA_HANDLE h, Buffers &b) { return HBA_GetFcpPersistentBinding(h, &b.binding); }},
        {t(11), true, [](HBA_HANDLE h, Buffers &b) { return HBA_GetEventBuffer(h, b.events, &b.count); }},
        {t(12), true, [](HBA_HANDLE h, Buffers &b) { return HBA_SetRNIDMgmtInfo(h, &b.mgmt); }},
        {t(13), true, [](HBA_HANDLE h, Buffers &b) { return HBA_GetRNIDMgmtInfo(h, &b.mgmt); }},
        {t(14), true,
         [wwn](HBA_HANDLE h, Buffers &b) { return HBA_SendRNID(h, wwn, PORT_WWN, b.response, &b.responseSize); }},
        {t(15), true,
         [wwn, lun](HBA_HANDLE h, Buffers &b) {
             return HBA_SendScsiInquiry(h, wwn, lun, 1, 0x83, b.response, sizeof b.response, b.sense, sizeof b.sense);
         }},
        {t(16), true,
         [wwn](HBA_HANDLE h, Buffers &b) {
             return HBA_SendReportLUNs(h, wwn, b.response, sizeof b.response, b.sense, sizeof b.sense);
         }},
        {t(17), true,
         [wwn, lun](HBA_HANDLE h, Buffers &b) {
             return HBA_SendReadCapacity(h, wwn, lun, b.response, sizeof b.response, b.sense, sizeof b.sense);
         }},
    };
}

// One adapter with vendor handle 5, one port and two discovered ports. The operations ask for port
// 0, discovered port 1 and the port named kWwn, and this is the least description in which each of
// those exists.
json vendorFiveAdapter() {
    json discovered = json::array({{{"attributes", {{"PortWWN", "500604843E4F0000"}}}},
                                   {{"attributes", {{"PortWWN", kWwn}}}}});
    return json::array({{{"name", "B-5"},
                         {"handle", 5},
                         {"ports", json::array({{{"attributes", {{"PortWWN", "210000E08B0A1B2C"}}},
                                                 {"discovered", discovered}}})}}});
}

TEST_F(CommonLayerTest, EveryOperationReachesTheOwningVendorWithItsHandle) {
    std::string a = lib("a", {{"adapters", adapters("A", 1)}});
    std::string b = lib("b", {{"adapters", vendorFiveAdapter()}});
    list({{"a", a}, {"b", b}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 2u);
    char name[] = "B-5";
    // The library sits in slot 1, so the handle has a non-zero upper half. If it were passed on
    // unsplit, the vendor would log 65541 where the journal lines expect 5.
    ASSERT_EQ(HBA_OpenAdapter(name), 65536u + 5);
    for (const Forwarded &op : forwardedOperations()) {
        // Cleared for each operation, so the exact match also proves that one call here leads to
        // one vendor call and no more.
        cxstest::clearJournal(b);
        Buffers buffers;
        op.call(65536 + 5, buffers);
        EXPECT_THAT(cxstest::readJournal(b), ElementsAre(op.journal));
    }
    // Slot 0 saw only its load and its listing.
    EXPECT_THAT(cxstest::readJournal(a),
                ElementsAre("RegisterLibrary", "GetVersion", "LoadLibrary", "GetNumberOfAdapters", "GetAdapterName 0"));
}

TEST_F(CommonLayerTest, VendorStatusesPassThroughUnchanged) {
    json adapter = vendorFiveAdapter();
    adapter[0]["status"] = {{"GetAdapterAttributes", 7}, {"SendReportLUNs", 42}};
    list({{"b", lib("b", {{"adapters", adapter}})}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 1u);
    Buffers buffers;
    // With the library in slot 0 the upper half is 0, so the common layer's handle and the
    // vendor's handle are the same number.
    EXPECT_EQ(HBA_GetAdapterAttributes(5, &buffers.adapter), 7u);
    EXPECT_EQ(HBA_SendReportLUNs(5, wwnOf(kWwn), buffers.response, 64, buffers.sense, 32), 42u);
    EXPECT_EQ(HBA_GetAdapterAttributes(9, &buffers.adapter), HBA_STATUS_ERROR_INVALID_HANDLE);  // vendor's answer
}

TEST_F(CommonLayerTest, BadHandlesReachNoVendorAndTouchNothing) {
    std::string b = lib("b", {{"adapters", vendorFiveAdapter()}});
    list({{"a", lib("a", {{"adapters", adapters("A", 1)}})}, {"b", b}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 2u);
    HBA_FreeLibrary();  // slot 1's handles are stale now
    cxstest::clearJournal(b);
    const struct {
        HBA_HANDLE handle;
        HBA_STATUS status;
    } handles[] = {{32u * 65536 + 5, HBA_STATUS_ERROR_INVALID_HANDLE}, {65536 + 5, HBA_STATUS_ERROR},
                   {7u * 65536 + 5, HBA_STATUS_ERROR}};
    for (const auto &h : handles)
        for (const Forwarded &op : forwardedOperations()) {
            SCOPED_TRACE(op.journal);
            Buffers buffers;
            HBA_STATUS status = op.call(h.handle, buffers);
            // Operations without a status are judged by the untouched buffers and the empty
            // journal alone.
            if (op.hasStatus) {
                EXPECT_EQ(status, h.status);
            }
            EXPECT_TRUE(buffers.untouched());
        }
    EXPECT_TRUE(cxstest::readJournal(b).empty());
}

TEST_F(CommonLayerTest, MissingEntriesAnswerZeroAndTouchNothing) {
    json missing = json::array();
    // These must be the same operations that forwardedOperations() lists. One that is missing here
    // would still reach the vendor and show up in its journal.
    for (const char *op : {"CloseAdapter", "GetAdapterAttributes", "GetAdapterPortAttributes", "GetPortStatistics",
                           "GetDiscoveredPortAttributes", "GetPortAttributesByWWN", "SendCTPassThru",
                           "RefreshInformation", "ResetStatistics", "GetFcpTargetMapping", "GetFcpPersistentBinding",
                           "GetEventBuffer", "SetRNIDMgmtInfo", "GetRNIDMgmtInfo", "SendRNID", "SendScsiInquiry",
                           "SendReportLUNs", "SendReadCapacity"})
        missing.push_back(op);
    std::string b = lib("b", {{"adapters", vendorFiveAdapter()}, {"missing", missing}});
    list({{"b", b}});
    ASSERT_EQ(load(), HBA_STATUS_OK);
    // The functions for counting and naming adapters are left in place, so the library loads and
    // lists as usual and just the forwarding is affected.
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 1u);
    cxstest::clearJournal(b);
    for (const Forwarded &op : forwardedOperations()) {
        SCOPED_TRACE(op.journal);
        Buffers buffers;
        // A function that the vendor does not provide is answered with HBA_STATUS_OK. That status
        // alone therefore does not tell a caller that its buffer was filled, which is why the
        // buffers are checked next.
        EXPECT_EQ(op.call(5, buffers), HBA_STATUS_OK);
        EXPECT_TRUE(buffers.untouched());
    }
    EXPECT_TRUE(cxstest::readJournal(b).empty());
}

}  // namespace
