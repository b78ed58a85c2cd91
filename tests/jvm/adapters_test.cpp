// Adapter enumeration through the common layer and simulated vendor
// libraries, handing real Java lists to getAdaptersNative: the record texts
// byte for byte, the table kept across calls and its disparity rules.
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "JavaObjectHelper.h"
#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "snia_util_trace.h"
#include "jni_recorder.h"
#include "jvm_fixture.h"
#include "test_support.h"

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The recorded manufacturer number, third digit of a record, is 1 for QLogic and 3 for Emulex in
// the tests below, while these full texts fill the record's manufacturer field.
const char kQlogicMfr[] = "QLogic Corporation";
const char kEmulexMfr[] = "Emulex Corporation";
const char kDriver[] = "8.00.02";

// Builds a 16-digit WWN: a 2, the kind digit, twelve fixed digits and two for i, so wwn(1, 0x81)
// is 210000E08B0A1B81. The tests use kind 0 for node names and 1 for port names. Keep kind below
// 16 and i below 256, or snprintf cuts the last digits and two adapters could share a WWN.
std::string wwn(unsigned int kind, unsigned int i) {
    char text[17];
    snprintf(text, sizeof text, "2%X0000E08B0A1B%02X", kind, i);
    return text;
}

// Describes one adapter with a single port for the simulated vendor library. The node WWN goes
// into both the adapter and the port attributes.
json adapter(const std::string &name, const std::string &node, const std::string &port,
             const std::string &mfr = kQlogicMfr, const std::string &driver = kDriver) {
    // The port list is built with json::array because a plain brace list of name and value pairs
    // would turn into an object.
    return json{{"name", name},
                {"attributes", {{"Manufacturer", mfr}, {"NodeWWN", node}, {"DriverVersion", driver}}},
                {"ports", json::array({json{{"attributes", {{"NodeWWN", node}, {"PortWWN", port}}}}})}};
}

// The index goes into the name and both WWNs, so a record that picked up another adapter's data
// fails the comparison with healthyQlogic for the same index.
json qlogic(unsigned int i) {
    return adapter("QLogic-QLA2340-" + std::to_string(i), wwn(0, i), wwn(1, i));
}

// The 0x80 offset keeps these WWNs apart from those of qlogic with the same index: emulex(1) has
// node 200000E08B0A1B81, qlogic(1) has 200000E08B0A1B01.
json emulex(unsigned int i) {
    return adapter("Emulex-LP9802-" + std::to_string(i), wwn(0, 0x80 + i), wwn(1, 0x80 + i), kEmulexMfr, "5-1.01");
}

// Starting from json::array keeps the description a list even for n = 0, where a default json
// value would stay null.
json qlogics(unsigned int n) {
    json list = json::array();
    for (unsigned int i = 0; i < n; ++i) list.push_back(qlogic(i));
    return list;
}

// Right-justifies in width, keeping the first width characters of a longer text.
std::string field(const std::string &text, size_t width) {
    // The cut keeps the front of the text, while padding goes on the left, so short texts end at
    // the field's last column and long ones start at its first.
    if (text.size() >= width) return text.substr(0, width);
    return std::string(width - text.size(), ' ') + text;
}

// The record text built independently of the library: 4 digits, then the
// five right-justified fields.
std::string record(const std::string &digits, const std::string &node, const std::string &port,
                   const std::string &name, const std::string &mfrName, const std::string &driver) {
    // The digits are adapter count, adapter index, manufacturer number and state. With the fields
    // the text is 4 + 16 + 16 + 20 + 24 + 54 = 134 characters, which puts node at offset 4, port
    // at 20, name at 36, manufacturer at 56 and driver at 80. Tests that use substr rely on these
    // offsets.
    return digits + field(node, 16) + field(port, 16) + field(name, 20) + field(mfrName, 24) + field(driver, 54);
}

// The caller supplies the digits because they depend on the whole call, such as 3112 for adapter 1
// of three in state 2, while the other fields follow from i alone.
std::string healthyQlogic(const std::string &digits, unsigned int i) {
    return record(digits, wwn(0, i), wwn(1, i), "QLogic-QLA2340-" + std::to_string(i), kQlogicMfr, kDriver);
}

// Counts the journal lines of one vendor entry point, whatever arguments follow its name on the
// line.
size_t countPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
    size_t n = 0;
    for (const std::string &line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

// The state character of every record text.
std::string states(const std::vector<std::string> &records) {
    // The state is the fourth digit, so records 2012 and 2111 give "21". A text too short to have
    // one shows as '?' and makes the comparison fail instead of reading out of range.
    std::string out;
    for (const std::string &r : records) out += r.size() > 3 ? r[3] : '?';
    return out;
}

// Gives each test one listed simulated library with no adapters and an empty adapter table. A test
// describes adapters, calls enumerate, then changes the table or the description and calls again.
// The table lives in the process-wide state, not in this object, which is why consecutive calls
// see each other's records and why SetUp must reset it.
class AdaptersTest : public JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        dir_ = cxstest::makeTempDir("adapters");
        lib_ = cxstest::installAndListSimHba(dir_, "vendorA", json{{"adapters", json::array()}});
        // The tests with two libraries rewrite this list file to name both, vendorA first, which
        // fixes the order in which adapters are numbered.
        conf_ = dir_ + "/hba.conf";
        // Every test starts from the table as the library is loaded.
        cxstest::resetAdapterTable();
        process.dflag.store(0);
    }
    // The trace level and the class renaming are process-wide, so they are put back here as well.
    // A test stopped by a failed ASSERT would otherwise pass them on to the next one.
    void TearDown() override {
        process.dflag.store(0);
        javaObjectHelperRenameForTest(nullptr, nullptr);
        JvmTest::TearDown();
    }

    // Replaces the whole description of the first library. The next enumeration sees it, since
    // each call loads and frees the libraries itself.
    void describe(const json &adapters) { cxstest::writeSimHbaDescription(lib_, json{{"adapters", adapters}}); }

    // One call at the given trace level; its records and output.
    std::vector<std::string> enumerate(int level, std::string *out = nullptr, jint expected = 0) {
        jobject list = cxstest::newArrayList();
        // -2 is neither 0 nor -1, the results the tests expect, so a call that never stored its
        // result cannot pass.
        jint rc = -2;
        // The level is raised only around the native call, so fixture helpers run at level 0 and
        // add nothing to the text being compared.
        process.dflag.store(level);
        std::string text = cxstest::captureStdout([&] { rc = getAdaptersNative(env, nullptr, list); });
        process.dflag.store(0);
        EXPECT_EQ(rc, expected);
        if (out != nullptr) *out = text;
        std::vector<std::string> records = cxstest::listStrings(list);
        // Some tests enumerate many times inside one JNI frame, so the list reference is dropped
        // here and does not pile up until the frame ends. The records are already copied into C++
        // strings.
        env->DeleteLocalRef(list);
        return records;
    }

    std::string dir_, lib_, conf_;
};

// With an empty table both adapters are new. Digits 2012 mean two adapters, index 0, manufacturer
// 1 and state 2, which the trace calls SNIA Discovery OFF.
TEST_F(AdaptersTest, FirstCallRecordsTwoHealthyAdapters) {
    describe(qlogics(2));
    std::string out;
    std::vector<std::string> records = enumerate(2, &out);
    EXPECT_THAT(records, ElementsAre(healthyQlogic("2012", 0), healthyQlogic("2112", 1)));
    // One literal text, so that the independent builder is checked too.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0],
              "2012200000E08B0A1B00210000E08B0A1B00    QLogic-QLA2340-0      QLogic Corporation"
              "                                               8.00.02");
    // Each record has the same length, since the fields are padded or cut to fixed widths.
    for (const std::string &r : records) EXPECT_EQ(r.size(), 134u);

    // The table is set up once per call, and the disparity is announced once, although two
    // adapters are missing from the record.
    EXPECT_EQ(cxstest::countOf(out, "\tInitializing hbaTable[]...\n"), 1u);
    EXPECT_EQ(cxstest::countOf(out, "getAdaptersNative(): Re-Initializing Local HBA list, due to disparities found.\n"), 1u);
    EXPECT_EQ(cxstest::countOf(out, "getAdaptersNative():Error: Found HBA #0, but record shows 'Not Present'.\n"), 1u);
    EXPECT_EQ(cxstest::countOf(out, "getAdaptersNative():Error: Found HBA #1, but record shows 'Not Present'.\n"), 1u);
    // The disparity was already set, so the manufacturer is not questioned.
    EXPECT_THAT(out, Not(HasSubstr("Mfr 'Undefined'")));
    cxstest::expectInOrder(out, {
                           "\tInitializing hbaTable[]...\n",
                           "\n** OpenAndValidateLibrary() ...",
                           "[SUCCESS]\n",
                           "\n** HBA_GetNumberOfAdapters() ...\n",
                           "\tThere are 2 responding HBAs in this system.\n",
                           "getAdaptersNative(): Re-Initializing Local HBA list, due to disparities found.\n",
                           "getAdaptersNative():Error: Found HBA #0, but record shows 'Not Present'.\n",
                           "\n** HBA_GetAdapterName() for HBA 0 ...[SUCCESS]\n",
                           "\tHBA #0 is named QLogic-QLA2340-0\n",
                           "\n** HBA_OpenAdapter() for HBA 0 (QLogic-QLA2340-0)...[SUCCESS]\n",
                           "\n** HBA_GetAdapterAttributes for HBA 0 (QLogic-QLA2340-0(0x00000001))...[SUCCESS]\n",
                           "\n** HBA_GetAdapterPortAttributes for HBA 0 (QLogic-QLA2340-0(0x00000001))...[SUCCESS]\n",
                           "\n** HBA_CloseAdapter(0x00000001) for HBA 0 (QLogic-QLA2340-0)...\n",
                           "getAdaptersNative():Error: Found HBA #1, but record shows 'Not Present'.\n",
                           "\n** HBA_CloseAdapter(0x00000002) for HBA 1 (QLogic-QLA2340-1)...\n",
                           "\n** HBA_FreeLibrary() ...",
                       });
    // Level 3 and 4 lines stay out at level 2.
    EXPECT_THAT(out, Not(HasSubstr("Entered native method")));
    EXPECT_THAT(out, Not(HasSubstr("Recorded Name")));
    EXPECT_THAT(out, Not(HasSubstr("State of HBA")));

    // The table is checked directly as well, because the next call compares the discovered
    // adapters with these rows. Row 2 had no adapter and must stay marked as not present.
    EXPECT_EQ(process.hbaTable[0].present, 1);
    EXPECT_EQ(process.hbaTable[1].mfr, 1);
    EXPECT_EQ(process.hbaTable[1].state.load(), 2);
    EXPECT_EQ(process.hbaTable[2].present, 0);
    EXPECT_EQ(process.totalNumberOfRespondingFcHbas, 2);
}

// Runs the same first enumeration at levels 2 to 6 and expects each line from its own level
// upwards and not at all below it. At level 3, for example, the name line appears once and the UTF
// line, which starts at 6, zero times.
TEST_F(AdaptersTest, DetailLinesAppearFromTheirLevels) {
    struct Case {
        const char *line;
        int level;
        size_t times;  // at or above the level
    };
    // These strings need names of their own because the case table keeps only their c_str()
    // pointers. They must outlive the table.
    const std::string justifiedMfr = field(kQlogicMfr, 24);
    const std::string justifiedDriver = field(kDriver, 54);
    const std::string nameLine = "\tRecorded Name of HBA #0 is '    QLogic-QLA2340-0'\n";
    const std::string mfrLine = "\t\tMfr Name is: '" + justifiedMfr + "'\n";
    const std::string driverLine = "\t\tDriver Version is: '" + justifiedDriver + "'\n";
    const std::string utfLine = "\tUTF String is: " + healthyQlogic("1012", 0) + "\n";
    const Case kCases[] = {
        {"\n>>> Entered native method: getAdaptersNative()\n", 3, 1},
        {"\n<<< Exiting native method: getAdaptersNative()\n\n", 3, 1},
        {nameLine.c_str(), 3, 1},
        {"\tMfr # for HBA #0 is: '1'; Mfr Name is: 'QLogic'\n", 3, 1},
        {"\tHBA #0 WWN from hbaTable[0].wwnNode is: '200000E08B0A1B00'\n", 3, 1},
        {"\tHBA #0 WWN from hbaTable[0].wwnPort is: '210000E08B0A1B00'\n", 3, 1},
        {mfrLine.c_str(), 3, 1},
        {driverLine.c_str(), 3, 1},
        // Defaulted twice on a first call: at the manufacturer check and
        // after the attributes.
        {"State of HBA #0 defaulted (SNIA Discovery OFF).\n", 4, 2},
        {utfLine.c_str(), 6, 1},
    };
    describe(qlogics(1));
    for (int level : {2, 3, 4, 5, 6}) {
        SCOPED_TRACE(level);
        // Makes each level a first call. With the table kept, the states would be left unchanged
        // and the two "defaulted" lines expected from level 4 would not appear.
        cxstest::resetAdapterTable();
        std::string out;
        EXPECT_THAT(enumerate(level, &out), ElementsAre(healthyQlogic("1012", 0)));
        for (const Case &c : kCases) EXPECT_EQ(cxstest::countOf(out, c.line), level >= c.level ? c.times : 0u) << c.line;
    }
}

// With the same adapters and manufacturers there is no disparity, so the second call must not
// touch the states. Adapter 1 keeps the 1 stored by the test and its record starts with 2111,
// while adapter 0 keeps its 2.
TEST_F(AdaptersTest, SecondCallWithNothingChangedKeepsStates) {
    describe(qlogics(2));
    enumerate(0);
    // A state set between calls (only the library's own rules may change it).
    process.hbaTable[1].state.store(1);
    std::string out;
    std::vector<std::string> records = enumerate(4, &out);
    EXPECT_THAT(records, ElementsAre(healthyQlogic("2012", 0), healthyQlogic("2111", 1)));
    EXPECT_THAT(out, Not(HasSubstr("Error")));
    EXPECT_THAT(out, Not(HasSubstr("Re-Initializing")));
    EXPECT_THAT(out, Not(HasSubstr("Initializing hbaTable")));
    EXPECT_THAT(out, Not(HasSubstr("defaulted")));
    EXPECT_EQ(cxstest::countOf(out, "\tMfr of record for HBA #0 is: 'QLogic'\n"), 1u);
    EXPECT_EQ(cxstest::countOf(out, "State of HBA #0 left unchanged (SNIA Discovery OFF).\n"), 1u);
    EXPECT_EQ(cxstest::countOf(out, "State of HBA #1 left unchanged (SNIA Discovery ON).\n"), 1u);
}

// A state of 0 counts as not set and becomes 2 even when nothing else changed. Adapter 1 holds a
// valid 1 and keeps it, so the states read "21".
TEST_F(AdaptersTest, ZeroStateIsDefaultedWithoutDisparity) {
    describe(qlogics(2));
    enumerate(0);
    process.hbaTable[0].state.store(0);
    process.hbaTable[1].state.store(1);
    std::string out;
    EXPECT_EQ(states(enumerate(4, &out)), "21");
    EXPECT_EQ(cxstest::countOf(out, "State of HBA #0 defaulted (SNIA Discovery OFF).\n"), 1u);
    EXPECT_EQ(cxstest::countOf(out, "State of HBA #1 left unchanged (SNIA Discovery ON).\n"), 1u);
}

// Growing from two adapters to three defaults the states of the old adapters too. The table itself
// is not cleared: rows 0 and 1 are still present, so only adapter 2 is reported as not present.
TEST_F(AdaptersTest, AddedAdapterDefaultsEveryState) {
    describe(qlogics(2));
    enumerate(0);
    // Sets all rows to 1, the unused ones included, so that a final state of 2 can only come from
    // the library's defaulting.
    for (HbaRecord &r : process.hbaTable) r.state.store(1);
    describe(qlogics(3));
    std::string out;
    std::vector<std::string> records = enumerate(2, &out);
    EXPECT_THAT(records, ElementsAre(healthyQlogic("3012", 0), healthyQlogic("3112", 1), healthyQlogic("3212", 2)));
    EXPECT_EQ(cxstest::countOf(out, "getAdaptersNative(): Re-Initializing Local HBA list, due to disparities found.\n"), 1u);
    EXPECT_THAT(out, Not(HasSubstr("Initializing hbaTable[]")));
    EXPECT_THAT(out, Not(HasSubstr("HBA #0, but record shows 'Not Present'")));
    EXPECT_EQ(cxstest::countOf(out, "getAdaptersNative():Error: Found HBA #2, but record shows 'Not Present'.\n"), 1u);
}

// The count stays at three, so the swap shows only when the walk reaches adapter 1. Adapter 0 has
// been handled by then and keeps state 1, whereas adapters 1 and 2 go to 2. The digits therefore
// read 3011, 3132 and 3212, with 3 as the Emulex number.
TEST_F(AdaptersTest, SwappedVendorDefaultsStatesFromThere) {
    describe(qlogics(3));
    enumerate(0);
    for (HbaRecord &r : process.hbaTable) r.state.store(1);
    describe(json::array({qlogic(0), emulex(1), qlogic(2)}));
    std::string out;
    std::vector<std::string> records = enumerate(4, &out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], healthyQlogic("3011", 0));
    EXPECT_EQ(records[1],
              record("3132", wwn(0, 0x81), wwn(1, 0x81), "Emulex-LP9802-1", kEmulexMfr, "5-1.01"));
    EXPECT_EQ(records[2], healthyQlogic("3212", 2));
    cxstest::expectInOrder(out, {
                           "State of HBA #0 left unchanged (SNIA Discovery ON).\n",
                           "\tMfr of record for HBA #1 is: 'QLogic'\n",
                           "getAdaptersNative():Error: Mfr of record for HBA #1 does not match discovered Mfr:\n",
                           "\tMfr of record is 'QLogic'\n",
                           "\tDiscovered Mfr is 'Emulex'\n",
                           "\tReinitializing HBA Table due to discovered disparity.\n",
                           "\tMfr # for HBA #1 is: '3'; Mfr Name is: 'Emulex'\n",
                           "State of HBA #1 defaulted (SNIA Discovery OFF).\n",
                           // Adapter 2 is defaulted at the check, not compared.
                           "State of HBA #2 defaulted (SNIA Discovery OFF).\n",
                           "State of HBA #2 defaulted (SNIA Discovery OFF).\n",
                       });
    // Once a disparity is known, the recorded manufacturers of later adapters are no longer
    // compared, so no such line may appear for adapter 2.
    EXPECT_THAT(out, Not(HasSubstr("Mfr of record for HBA #2")));
    EXPECT_EQ(process.hbaTable[1].mfr, 3);
}

// Manufacturer 0 marks a row whose maker is undefined. Finding it on adapter 0 defaults both
// states, hence "22", and the row gets number 1 again from the discovered adapter.
TEST_F(AdaptersTest, UndefinedRecordedManufacturerIsADisparity) {
    describe(qlogics(2));
    enumerate(0);
    process.hbaTable[0].mfr = 0;
    for (HbaRecord &r : process.hbaTable) r.state.store(1);
    std::string out;
    EXPECT_EQ(states(enumerate(2, &out)), "22");
    cxstest::expectInOrder(out, {"getAdaptersNative():Error: Found HBA #0, but record shows Mfr 'Undefined'.\n",
                        "\tInitializing hbaTable[0].mfr\n"});
    EXPECT_EQ(process.hbaTable[0].mfr, 1);
}

// An adapter that cannot be opened or queried: an "unknown" entry with state
// 2, discovery reported off, and the next adapter defaulted.
TEST_F(AdaptersTest, FailingAdapterGivesUnknownEntry) {
    struct Case {
        const char *what;
        json change;        // merged into adapter 0
        const char *trace;  // the failure's own line
        // An adapter whose open gave handle 0 has nothing to close. One that opened must be closed
        // even though a later query failed.
        size_t closes;      // CloseAdapter calls for adapter 0
    };
    const Case kCases[] = {
        {"open fails", json{{"handle", 0}}, "[FAILED]\n\tCould Not Get Valid Adapter Handle.\n", 0},
        // In library 0 a vendor handle with a zero low half is handle 0.
        {"vendor handle with low half 0", json{{"handle", 65536}},
         "[FAILED]\n\tCould Not Get Valid Adapter Handle.\n", 0},
        {"adapter attributes fail", json{{"status", {{"GetAdapterAttributes", 1}}}},
         "\tHBA_GetAdapterAttributes(): HBA Error.\n", 1},
        {"port attributes fail", json{{"status", {{"GetAdapterPortAttributes", 2}}}},
         "\tHBA_GetAdapterPortAttributes(): Function not supported.\n", 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        cxstest::resetAdapterTable();
        describe(qlogics(2));
        // A healthy call first fills the table, so the failing call has an earlier manufacturer
        // text to keep and no missing rows. The states of 1 set next make the defaulting visible.
        enumerate(0);
        for (HbaRecord &r : process.hbaTable) r.state.store(1);

        json failing = qlogics(2);
        // A merge patch changes only the members it names, so adapter 0 keeps its name, attributes
        // and ports and differs in just the failing part.
        failing[0].merge_patch(c.change);
        describe(failing);
        // Drops the lines of the healthy call, so that the counts below belong to the failing one.
        cxstest::clearJournal(lib_);
        std::string out;
        std::vector<std::string> records = enumerate(2, &out);
        ASSERT_EQ(records.size(), 2u);
        // The manufacturer text keeps what the previous call recorded.
        EXPECT_EQ(records[0], record("2012", "unknown", "unknown", "unknown", kQlogicMfr, ""));
        // Offset 80 is where the driver field starts. The failed adapter has no driver text, so
        // the field is all blanks rather than missing.
        EXPECT_EQ(records[0].substr(80), std::string(54, ' '));
        EXPECT_EQ(records[1], healthyQlogic("2112", 1));
        EXPECT_EQ(cxstest::countOf(out, c.trace), 1u);
        EXPECT_EQ(cxstest::countOf(out, "\tgetAdaptersNative(): Turning Off In-Band Discovery on HBA #0\n"), 1u);
        EXPECT_THAT(out, Not(HasSubstr("Turning Off In-Band Discovery on HBA #1")));

        std::vector<std::string> journal = cxstest::readJournal(lib_);
        // The extra close belongs to adapter 1, which stays healthy in each case.
        EXPECT_EQ(countPrefix(journal, "CloseAdapter"), c.closes + 1);
        EXPECT_EQ(countPrefix(journal, "FreeLibrary"), 1u);
    }
}

// In a second library a refused open gives a handle whose low half is 0;
// it is not closed, and the adapters after it are defaulted.
TEST_F(AdaptersTest, RefusedOpenInSecondLibraryIsInvalidHandle) {
    // Adapters are numbered on across libraries: vendorA supplies adapter 0, vendorB adapters 1
    // and 2. The indexes given to qlogic match those numbers, so healthyQlogic fits both
    // libraries.
    const std::string libB = cxstest::installSimHba(dir_, "vendorB", json::object());
    cxstest::writeHbaConf(conf_, {{"vendorA", lib_}, {"vendorB", libB}});
    describe(qlogics(1));
    json second = json::array({qlogic(1), qlogic(2)});
    cxstest::writeSimHbaDescription(libB, json{{"adapters", second}});
    enumerate(0);
    for (HbaRecord &r : process.hbaTable) r.state.store(1);

    // Entry 0 of the second library is adapter 1 of the whole enumeration. Adapter 0 comes before
    // the failure and so keeps state 1, while adapter 2 comes after it and is defaulted.
    second[0]["handle"] = 0;
    cxstest::writeSimHbaDescription(libB, json{{"adapters", second}});
    cxstest::clearJournal(libB);
    std::string out;
    std::vector<std::string> records = enumerate(2, &out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], healthyQlogic("3011", 0));
    EXPECT_EQ(records[1], record("3112", "unknown", "unknown", "unknown", kQlogicMfr, ""));
    EXPECT_EQ(records[2], healthyQlogic("3212", 2));
    // The library's position is in the upper half of the handle: vendor handle 2 in library 1
    // shows as 0x00010002. A refused open there gives 0x00010000, which is not 0 as a whole, so it
    // must be recognised by its low half and gets a message of its own.
    cxstest::expectInOrder(out, {"\n** HBA_OpenAdapter() for HBA 1 (QLogic-QLA2340-1)...[FAILED]\n",
                        "getAdaptersNative():Error: Invalid OpenAdapter Handle in Vendor's SNIA Library!\n",
                        "\tgetAdaptersNative(): Turning Off In-Band Discovery on HBA #1\n",
                        "\n** HBA_GetAdapterAttributes for HBA 2 (QLogic-QLA2340-2(0x00010002))...[SUCCESS]\n",
                        "\n** HBA_CloseAdapter(0x00010002) for HBA 2 (QLogic-QLA2340-2)...\n"});
    EXPECT_THAT(out, Not(HasSubstr("Could Not Get Valid Adapter Handle")));
    std::vector<std::string> journal = cxstest::readJournal(libB);
    // Both adapters of the second library are tried, but only the one that opened is closed.
    EXPECT_EQ(countPrefix(journal, "OpenAdapter"), 2u);
    EXPECT_EQ(countPrefix(journal, "CloseAdapter"), 1u);
}

// Each adapter is opened through the library that listed it, under the
// whole name it reported: a name two libraries report gives each its own
// record, and a name of 64 or more characters is walked like any other.
TEST_F(AdaptersTest, EveryRowIsOpenedAsItsLibraryNamedIt) {
    const std::string libB = cxstest::installSimHba(dir_, "vendorB", json::object());
    cxstest::writeHbaConf(conf_, {{"vendorA", lib_}, {"vendorB", libB}});
    // 7 + 70 = 77 characters. The record shows only the first 20, but the open has to use the full
    // name, or the library would not find the adapter.
    const std::string longName = "QLogic-" + std::string(70, 'L');
    // The shared name comes with different WWNs, 01 here and 02 in the second library, so the
    // records show which library answered.
    describe(json::array({adapter("QLogic-SAME", wwn(0, 1), wwn(1, 1))}));
    cxstest::writeSimHbaDescription(
        libB, json{{"adapters", json::array({adapter("QLogic-SAME", wwn(0, 2), wwn(1, 2)),
                                             adapter(longName, wwn(0, 3), wwn(1, 3))})}});
    std::vector<std::string> records = enumerate(0);
    EXPECT_THAT(records, ElementsAre(record("3012", wwn(0, 1), wwn(1, 1), "QLogic-SAME", kQlogicMfr, kDriver),
                                     record("3112", wwn(0, 2), wwn(1, 2), "QLogic-SAME", kQlogicMfr, kDriver),
                                     record("3212", wwn(0, 3), wwn(1, 3), longName, kQlogicMfr, kDriver)));
    // One open in the first library and two in the second show that the shared name was not
    // resolved twice to the library listed first.
    EXPECT_EQ(countPrefix(cxstest::readJournal(lib_), "OpenAdapter"), 1u);
    EXPECT_EQ(countPrefix(cxstest::readJournal(libB), "OpenAdapter"), 2u);
}

TEST_F(AdaptersTest, AllZeroNodeWwnIsBlankField) {
    // A node WWN of sixteen zeros is reported as blanks, not as digits. The port WWN of the same
    // adapter is unaffected.
    describe(json::array({adapter("QLogic-QLA2340-0", "0000000000000000", wwn(1, 0))}));
    std::vector<std::string> records = enumerate(0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].substr(4, 16), std::string(16, ' '));
    EXPECT_EQ(records[0], record("1012", "", wwn(1, 0), "QLogic-QLA2340-0", kQlogicMfr, kDriver));
}

TEST_F(AdaptersTest, NoAdaptersGiveEmptyListAndReinitialiseNextTime) {
    describe(json::array());
    std::string out;
    EXPECT_TRUE(enumerate(2, &out).empty());
    EXPECT_THAT(out, HasSubstr("\tThere are 0 responding HBAs in this system.\n"));

    // An empty enumeration after a filled one must clear the old rows, so adapters that have gone
    // do not remain marked as present.
    describe(qlogics(2));
    enumerate(0);
    describe(json::array());
    EXPECT_TRUE(enumerate(0).empty());
    EXPECT_EQ(process.hbaTable[0].present, 0);
    EXPECT_EQ(process.hbaTable[0].state.load(), 0);
    EXPECT_STREQ(process.hbaTable[0].wwnNode, "0000000000000000");

    // After the empty result the next call sets up the table again, just as a first call does, and
    // reports the adapter with state 2.
    describe(qlogics(1));
    EXPECT_THAT(enumerate(2, &out), ElementsAre(healthyQlogic("1012", 0)));
    EXPECT_EQ(cxstest::countOf(out, "\tInitializing hbaTable[]...\n"), 1u);
}

// Vendor texts are cut to their fields; the text stays 134 characters.
TEST_F(AdaptersTest, LongVendorTextsKeepTheirFirstCharacters) {
    // The first 15 characters are "QLogic-QLA2340-", so the 20-character field ends after "ABCDE".
    const std::string longName = "QLogic-QLA2340-ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string longMfr(70, 'M');  // past the vendor's 64-byte field
    std::string longDriver;
    // Thirty letter and dash pairs make 60 characters, 6 more than the driver field holds.
    // Changing letters would reveal a cut taken from the wrong end.
    for (int i = 0; i < 30; ++i) longDriver += static_cast<char>('a' + i % 26) + std::string("-");
    describe(json::array({adapter(longName, wwn(0, 0), wwn(1, 0), longMfr, longDriver)}));
    std::vector<std::string> records = enumerate(0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 134u);
    EXPECT_EQ(records[0].substr(36, 20), longName.substr(0, 20));
    EXPECT_EQ(records[0].substr(56, 24), std::string(24, 'M'));
    EXPECT_EQ(records[0].substr(80, 54), longDriver.substr(0, 54));
    // The table row holds the name already cut to 20 characters, the same text as the record.
    EXPECT_STREQ(process.hbaTable[0].name, longName.substr(0, 20).c_str());
}

// A vendor name that fills its whole buffer without a terminator: the
// recorded name is its first 20 characters. No adapter has the cut name,
// so the open fails and the entry reads "unknown".
TEST_F(AdaptersTest, UnterminatedVendorNameStaysInItsField) {
    json a = qlogic(0);
    a["name_fill"] = true;
    describe(json::array({a}));
    std::string out;
    std::vector<std::string> records = enumerate(3, &out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 134u);
    EXPECT_EQ(records[0].substr(36, 20), field("unknown", 20));
    // The vendor fills its buffer by repeating the 16-character name, so the first 20 characters
    // are the name followed by "QLog". The trace shows this recorded name even though the record
    // ends up with "unknown".
    EXPECT_EQ(cxstest::countOf(out, "\tRecorded Name of HBA #0 is 'QLogic-QLA2340-0QLog'\n"), 1u);
}

// No vendor library list: the common layer cannot load, -1, list untouched.
TEST_F(AdaptersTest, LibrariesFailingToLoadLeaveTheListUntouched) {
    cxstest::useHbaConf(dir_ + "/absent.conf");
    describe(qlogics(1));
    // An entry already in the list shows that a failed load neither clears nor extends it.
    jobject list = cxstest::makeList({cxstest::jstr("kept")});
    jint rc = 0;
    process.dflag.store(3);
    std::string out = cxstest::captureStdout([&] { rc = getAdaptersNative(env, nullptr, list); });
    process.dflag.store(0);
    EXPECT_EQ(rc, -1);
    EXPECT_THAT(cxstest::listStrings(list), ElementsAre("kept"));
    // The libraries are freed on this path too, although the load failed, and the exit line is
    // still printed.
    cxstest::expectInOrder(out, {"\n>>> Entered native method: getAdaptersNative()\n", "\tInitializing hbaTable[]...\n",
                        "\n** OpenAndValidateLibrary() ...",
                        "getAdaptersNative():Error: OpenAndValidateLibrary() Failed.\n",
                        "\n** HBA_FreeLibrary() ...[SUCCESS]\n",
                        "\n<<< Exiting native method: getAdaptersNative()\n\n"});
    EXPECT_THAT(out, Not(HasSubstr("HBA_GetNumberOfAdapters")));
    // Without a list the vendor library is never reached, so its journal stays empty.
    EXPECT_TRUE(cxstest::readJournal(lib_).empty());
    env->DeleteLocalRef(list);
}

// A vendor library that does not load leaves the common layer usable: no
// adapter, an empty list and 0.
TEST_F(AdaptersTest, UnusableVendorLibraryGivesNoAdapters) {
    // Writes the description directly because describe can pass only the adapters, and load_status
    // has to stand beside them. The adapter listed here must not show up.
    cxstest::writeSimHbaDescription(lib_, json{{"load_status", 1}, {"adapters", qlogics(1)}});
    std::string out;
    EXPECT_TRUE(enumerate(2, &out).empty());
    EXPECT_THAT(out, HasSubstr("\tThere are 0 responding HBAs in this system.\n"));
}

// The table holds 8 records: adapters 8 and up are neither recorded nor
// listed, and the count digit stays one character.
TEST_F(AdaptersTest, MoreThanEightAdapters) {
    struct Case {
        unsigned int adapters;
        // The count is written as one character and stops at 'F': 15, 16 and 40 adapters all show
        // as 'F'.
        char countDigit;
        bool warned;
    };
    const Case kCases[] = {{8, '8', false}, {9, '9', true}, {15, 'F', true}, {16, 'F', true}, {40, 'F', true}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.adapters);
        cxstest::resetAdapterTable();
        describe(qlogics(c.adapters));
        cxstest::clearJournal(lib_);
        std::string out;
        std::vector<std::string> records = enumerate(2, &out);
        ASSERT_EQ(records.size(), 8u);
        for (unsigned int i = 0; i < 8; ++i)
            EXPECT_EQ(records[i], healthyQlogic(std::string(1, c.countDigit) + std::to_string(i) + "12", i));
        // The warning names the first and last adapter left out: "#8 to #8" for nine adapters, "#8
        // to #39" for forty. With eight it must not appear.
        const std::string warning = "getAdaptersNative():Warning: HBA #8 to #" + std::to_string(c.adapters - 1) +
                                    " passed over: the local HBA table holds 8 HBAs.\n";
        EXPECT_EQ(cxstest::countOf(out, warning), c.warned ? 1u : 0u);
        EXPECT_THAT(out, Not(HasSubstr("for HBA 8 ")));
        EXPECT_EQ(countPrefix(cxstest::readJournal(lib_), "OpenAdapter"), 8u);
        // The full count is kept, 40 for instance, even though the table has eight rows and the
        // record digit stops at 'F'.
        EXPECT_EQ(process.totalNumberOfRespondingFcHbas, c.adapters);
    }
}

// Each record string is added, read back only at level 6, and deleted
// before the next one is made: a call's local references stay bounded.
TEST_F(AdaptersTest, RecordStringsAreDeletedOnceAdded) {
    describe(qlogics(8));
    for (int level : {0, 6}) {
        SCOPED_TRACE(level);
        cxstest::resetAdapterTable();
        jobject list = cxstest::newArrayList();
        std::vector<std::string> calls;
        jint rc = -2;
        process.dflag.store(level);
        cxstest::captureStdout([&] {
            // The recorder stands in for the JNI environment and logs the calls made through it.
            // It lives only inside this block, so the log is copied out before the block ends.
            cxstest::JniRecorder rec(env);
            rc = getAdaptersNative(rec.env(), nullptr, list);
            calls = rec.calls();
        });
        process.dflag.store(0);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(cxstest::listStrings(list).size(), 8u);
        size_t strings = 0;
        for (size_t k = 0; k < calls.size(); ++k) {
            if (calls[k].compare(0, 13, "NewStringUTF ") != 0) continue;
            ++strings;
            // Holds the calls between this string's creation and the next one's, or the end of the
            // log for the last string. Its add and its delete must both fall in this stretch.
            std::vector<std::string> after;
            for (size_t j = k + 1; j < calls.size() && calls[j].compare(0, 13, "NewStringUTF ") != 0; ++j)
                after.push_back(calls[j]);
            // Gives the position of the first call with this prefix, or -1 if there is none. A
            // missing delete is thus -1 and fails the check that it comes after the add.
            auto at = [&](const char *prefix) {
                for (size_t j = 0; j < after.size(); ++j)
                    if (after[j].compare(0, strlen(prefix), prefix) == 0) return static_cast<int>(j);
                return -1;
            };
            const int added = at("CallBooleanMethod"), deleted = at("DeleteLocalRef");
            EXPECT_GE(added, 0) << calls[k];
            EXPECT_GT(deleted, added) << calls[k];
            // The text is read back from Java only for the level 6 trace line, so at level 0 the
            // read must be absent.
            EXPECT_EQ(at("GetStringUTFChars") >= 0, level >= 6) << calls[k];
        }
        EXPECT_EQ(strings, 8u);
        env->DeleteLocalRef(list);
    }
}

// A host list whose add throws: no further adapter is touched, the adapter
// is closed, the libraries freed, -1 with the exception left pending.
TEST_F(AdaptersTest, ThrowingHostListStopsTheCall) {
    // Three adapters are described so that a walk that went on after the first failed add would
    // leave further opens in the journal.
    describe(qlogics(3));
    jclass collections = env->FindClass("java/util/Collections");
    ASSERT_NE(collections, nullptr);
    // Collections.emptyList returns an immutable list, and its add throws
    // UnsupportedOperationException.
    jmethodID emptyList = env->GetStaticMethodID(collections, "emptyList", "()Ljava/util/List;");
    ASSERT_NE(emptyList, nullptr);
    jobject list = env->CallStaticObjectMethod(collections, emptyList);
    ASSERT_NE(list, nullptr);
    cxstest::clearJournal(lib_);
    jint rc = 0;
    process.dflag.store(3);
    std::string out = cxstest::captureStdout([&] { rc = getAdaptersNative(env, nullptr, list); });
    process.dflag.store(0);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.UnsupportedOperationException");
    // The exception is cleared before further JNI work, since most JNI calls must not be made
    // while one is pending.
    cxstest::clearException();
    std::vector<std::string> journal = cxstest::readJournal(lib_);
    EXPECT_EQ(countPrefix(journal, "OpenAdapter"), 1u);
    EXPECT_EQ(countPrefix(journal, "CloseAdapter"), 1u);
    EXPECT_EQ(countPrefix(journal, "FreeLibrary"), 1u);
    EXPECT_THAT(out, Not(HasSubstr("for HBA 1 ")));
    EXPECT_THAT(out, HasSubstr("\n<<< Exiting native method: getAdaptersNative()\n\n"));
    env->DeleteLocalRef(list);
    env->DeleteLocalRef(collections);
}

TEST_F(AdaptersTest, HostClassesMissingFailsWithoutLoading) {
    describe(qlogics(1));
    // Redirects the lookup of one host class to a name that does not exist, which makes the Java
    // access setup fail.
    javaObjectHelperRenameForTest("com/corvexa/common/sanutil/PropertyCollection", "com/corvexa/NoSuchClass");
    cxstest::clearJournal(lib_);
    jobject list = cxstest::newArrayList();
    jint rc = 0;
    process.dflag.store(3);
    std::string out = cxstest::captureStdout([&] { rc = getAdaptersNative(env, nullptr, list); });
    process.dflag.store(0);
    // Undone right after the call, before the checks, so nothing else runs with the renamed class.
    javaObjectHelperRenameForTest(nullptr, nullptr);
    EXPECT_EQ(rc, -1);
    // Unlike with the throwing list, the failed class lookup must not leave an exception for the
    // host. The -1 is the only sign of failure.
    EXPECT_FALSE(cxstest::exceptionPending());
    EXPECT_TRUE(cxstest::listStrings(list).empty());
    // The Java access is set up before the vendor libraries are loaded, so none of them was
    // called.
    EXPECT_TRUE(cxstest::readJournal(lib_).empty());
    cxstest::expectInOrder(out, {"getAdaptersNative():Error: Java object access could not be set up.\n",
                        "\n** HBA_FreeLibrary() ...[SUCCESS]\n",
                        "\n<<< Exiting native method: getAdaptersNative()\n\n"});
    env->DeleteLocalRef(list);
}

// Vendor bytes that are not printable ASCII never reach the host raw: a
// Java string must be valid modified UTF-8.
TEST_F(AdaptersTest, NonAsciiVendorTextIsReplaced) {
    describe(json::array({adapter("QLogic-QLA2340-0", wwn(0, 0), wwn(1, 0), "Caf\xC3\xA9\tCorp", kDriver)}));
    std::vector<std::string> records = enumerate(0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 134u);
    EXPECT_EQ(records[0].substr(56, 24), field("Caf???Corp", 24));
}

}  // namespace
