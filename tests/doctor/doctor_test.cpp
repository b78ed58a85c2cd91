// The doctor's per-line report on vendor library lists of simulated vendor
// libraries, one case per kind of line, and its agreement with the common
// layer on which adapters a list gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "doctor.h"
#include "sniawrap.h"
#include "test_support.h"
#include "trust_tree.h"

namespace {

using doctor::LineResult;
using nlohmann::json;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the doctor on list files written for the purpose and compares its structured reports and
// printed texts with expected ones. A fixture owns a temporary folder; a test installs simulated
// libraries there, writes a list, has checkList read it and looks at the ListReport and at what
// the format functions make of it. The trust tests go through runDoctor instead, on a TrustTree
// that supplies owners and modes, and check exit status, failure text and closing lines. The last
// test also loads its list through HBA_LoadLibrary and compares the names in the global process
// table, so it has to free the library again.
json twoAdapters() { return {{"adapters", {{{"name", "SIM-0"}}, {{"name", "SIM-1"}}}}}; }

// Both members are set in SetUp, so a test body can use them at once. The list path stays the same
// for a whole test: a further check writes its own text there first, and reports are returned by
// value, so an earlier one stays readable.
class DoctorTest : public ::testing::Test {
public:  // the case tables below call into the fixture
    void SetUp() override {
        dir = cxstest::makeTempDir("doctor");
        list = dir + "/hba.conf";
    }
    // A simulated vendor library of that description; its path.
    std::string sim(const std::string &name, const json &description) {
        return cxstest::installSimHba(dir, name, description);
    }
    // Writes the text before the doctor reads it. The false marks the list as a test list, which
    // shows in the report's first line as "(a test list)". With ports left null no port records
    // are handed back.
    doctor::ListReport check(const std::string &text, std::vector<doctor::PortRecord> *ports = nullptr) {
        cxstest::writeFile(list, text);
        return doctor::checkList(list, false, ports);
    }
    // The one line of a list holding only "name<TAB>path".
    doctor::LineReport only(const std::string &path) {
        // The path goes in as given, so a trailing byte such as a carriage return reaches the
        // doctor as part of the line.
        doctor::ListReport r = check("lib\t" + path + "\n");
        // An EXPECT, since the fatal ASSERT macros need a function returning void. The next line
        // therefore has to cope with an empty report and hands back a default LineReport instead
        // of indexing into nothing.
        EXPECT_EQ(r.lines.size(), 1u);
        return r.lines.empty() ? doctor::LineReport() : r.lines[0];
    }
    std::string dir, list;
};

// Every way a line that takes a slot can fail to give a usable library.
TEST_F(DoctorTest, EachUnusableLibraryNamesItsReason) {
    // The path is a function of the fixture because the temporary folder is known only at run
    // time, and so that a library or file is made when its own case runs. The problem is a part of
    // the expected text, with {DIR} standing for that folder.
    struct Case {
        const char *what;
        std::function<std::string(DoctorTest &)> path;
        const char *problem;
    };
    // Several texts stop midway, after "status 1 " or "the loader says: ". They are matched as
    // substrings, so the rest of the wording is left open.
    const Case cases[] = {
        {"missing file", [](DoctorTest &t) { return t.dir + "/missing.so"; },
         "the loader says: {DIR}/missing.so: cannot open shared object file: No such file or directory"},
        {"directory", [](DoctorTest &t) { return t.dir; }, "not a regular file (a directory); the loader says: "},
        {"text file",
         [](DoctorTest &t) {
             // The file has to exist before its path is returned; otherwise this would repeat the
             // missing file case.
             cxstest::writeFile(t.dir + "/text.so", "not a library at all, only text\n");
             return t.dir + "/text.so";
         },
         "the loader says: {DIR}/text.so: "},
        {"no registration entry", [](DoctorTest &) { return std::string(CXS_NO_REGISTER_LIBRARY); },
         "no HBA_RegisterLibrary (the loader says: "},
        {"registration refused", [](DoctorTest &t) { return t.sim("refuses", {{"register_status", 1}}); },
         "HBA_RegisterLibrary refused the registration (status 1 "},
        {"version 0", [](DoctorTest &t) { return t.sim("v0", {{"version", 0}}); },
         "version 0 is refused (version 1 or higher is taken)"},
        {"no version entry", [](DoctorTest &t) { return t.sim("nover", {{"missing", {"GetVersion"}}}); },
         "registered without a GetVersion entry"},
        {"no load entry", [](DoctorTest &t) { return t.sim("noload", {{"missing", {"LoadLibrary"}}}); },
         "registered without a LoadLibrary entry"},
        {"load fails", [](DoctorTest &t) { return t.sim("loadfail", {{"load_status", 1}}); },
         "its LoadLibrary failed (status 1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.path(*this);
        doctor::LineReport l = only(path);
        EXPECT_EQ(l.result, LineResult::Unusable);
        // An unusable library still takes its slot, here the first one. That sets it apart from a
        // passed-over line, whose slot is -1.
        EXPECT_EQ(l.slot, 0);
        std::string want = c.problem;
        // The 5 is the length of "{DIR}". With dir "/tmp/d", "{DIR}/missing.so: cannot open"
        // becomes "/tmp/d/missing.so: cannot open". One occurrence is replaced, so a text in the
        // table may hold the placeholder once at most.
        if (want.find("{DIR}") != std::string::npos) want.replace(want.find("{DIR}"), 5, dir);
        EXPECT_THAT(l.problem, HasSubstr(want));
        EXPECT_TRUE(l.adapters.empty());
        // A second run over the same line, since only() hands back the line without the whole
        // report. The printed line must carry the problem of the first run word for word, so the
        // text may not vary between runs.
        doctor::ListReport r = check("lib\t" + path + "\n");
        EXPECT_FALSE(r.healthy());
        EXPECT_THAT(doctor::formatText(r, false), HasSubstr("line 1: lib " + path + ": unusable: " + l.problem));
    }
}

TEST_F(DoctorTest, UsableLibraryGivesVersionAndAdapterNames) {
    const std::string path = sim("good", twoAdapters());
    doctor::ListReport r = check("good\t" + path + "\n");
    // Fatal on purpose: the lines below index into the vector, and a wrong size would read past
    // its end.
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].result, LineResult::Usable);
    EXPECT_EQ(r.lines[0].version, 1);
    ASSERT_EQ(r.lines[0].adapters.size(), 2u);
    EXPECT_EQ(r.lines[0].adapters[1].index, 1u);
    EXPECT_EQ(r.lines[0].adapters[1].name, "SIM-1");
    EXPECT_TRUE(r.healthy());
    // The whole text is compared, so any change to wording, order or line ends shows up here. It
    // also pins the singular "library line" for one line beside the plural "adapters" for two.
    EXPECT_EQ(doctor::formatText(r, false),
              "vendor library list " + list + " (a test list)\n"
              "line 1: good " + path + ": usable, version 1, 2 adapters (0 SIM-0, 1 SIM-1)\n"
              "1 of 1 library line usable, 2 adapters\n");
    // Adapter indices run on across libraries, in list order.
    const std::string second = sim("second", {{"adapters", {{{"name", "OTHER-0"}}}}});
    // The first library holds indices 0 and 1, so the single adapter of the second gets 2, though
    // it is number 0 within its own library. The total is then 3.
    r = check("good\t" + path + "\nsecond\t" + second + "\n");
    ASSERT_EQ(r.lines.size(), 2u);
    ASSERT_EQ(r.lines[1].adapters.size(), 1u);
    EXPECT_EQ(r.lines[1].adapters[0].index, 2u);
    EXPECT_EQ(r.adapterCount(), 3u);
}

// Findings that leave the library usable are notes on its line.
TEST_F(DoctorTest, NotesOnUsableLibraries) {
    struct Case {
        const char *what;
        json description;
        const char *note;
    };
    // The case without a name entry describes one adapter, which is where the 1 in "its 1
    // adapters" comes from. A negative count likewise leaves the line usable.
    const Case cases[] = {
        {"version 2", {{"version", 2}}, "version 2: taken, used as version 1"},
        {"no name entry", {{"adapters", {{{"name", "X"}}}}, {"missing", {"GetAdapterName"}}},
         "no GetAdapterName entry: its 1 adapters are not listed"},
        {"no count entry", {{"missing", {"GetNumberOfAdapters"}}}, "no GetNumberOfAdapters entry"},
        {"negative count", {{"adapter_count", -1}}, "reports a negative adapter count (-1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same library name serves for each case, so the description installed last must be
        // the one that is loaded.
        doctor::LineReport l = only(sim("noted", c.description));
        EXPECT_EQ(l.result, LineResult::Usable);
        // The exact size also catches a second, unexpected note, which a search for the wanted
        // text alone would let through.
        ASSERT_EQ(l.notes.size(), 1u);
        EXPECT_THAT(l.notes[0], HasSubstr(c.note));
    }
}

// Lines the library passes over, each with its reason; comments and empty
// lines only in the verbose report.
TEST_F(DoctorTest, LinesPassedOverSayWhy) {
    const std::string path = sim("good", twoAdapters());
    // The line and problem are strings because some lines are built from the installed path. The
    // problem is compared whole here, not as a substring.
    struct Case {
        std::string line;
        LineResult result;
        std::string problem;
    };
    // The lengths sit just past or well past their limits: 64 characters of name against 63, and
    // one slash plus 300 letters, thus 301, against 255. A line's own line end is part of the
    // entry.
    const Case cases[] = {
        {"# a comment\n", LineResult::Blank, "comment"},
        {"\n", LineResult::Blank, "empty line"},
        {"justaname\n", LineResult::PassedOver, "no TAB or blank between a name and a path"},
        {"\t" + path + "\n", LineResult::PassedOver, "starts with a TAB: no name"},
        {" " + path + "\n", LineResult::PassedOver, "starts with a blank: no name"},
        {"name \n", LineResult::PassedOver, "a name but no path"},
        {std::string(64, 'n') + "\t" + path + "\n", LineResult::PassedOver, "name of 64 characters: longer than 63"},
        {"long\t/" + std::string(300, 'p') + "\n", LineResult::PassedOver, "path of 301 characters: longer than 255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test comes first and a good one second, so the slot of the second shows
        // whether the first took one.
        doctor::ListReport r = check(c.line + "good\t" + path + "\n");
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0].result, c.result);
        EXPECT_EQ(r.lines[0].problem, c.problem);
        EXPECT_EQ(r.lines[0].slot, -1);
        EXPECT_EQ(r.lines[1].slot, 0);  // a passed-over line takes no slot
        // Comments and empty lines leave the list healthy and are hidden from the short report.
        // Any other line passed over makes the list unhealthy and is shown in both reports, even
        // though the good line after it is usable.
        const bool blank = c.result == LineResult::Blank;
        EXPECT_EQ(r.healthy(), blank);
        const std::string shown = "line 1: ";
        EXPECT_EQ(doctor::formatText(r, false).find(shown) != std::string::npos, !blank);
        EXPECT_THAT(doctor::formatText(r, true), HasSubstr(shown));
        EXPECT_THAT(doctor::formatText(r, true), HasSubstr(c.problem));
    }
}

TEST_F(DoctorTest, LinesPastTheSlots) {
    const std::string path = sim("good", {});
    std::string text;
    // One line more than there are slots: with 32 slots the names run from lib0 to lib32, and
    // lib32 finds none free. The expected text below spells out 32, so it must change together
    // with LIBRARY_SLOTS.
    for (int i = 0; i < LIBRARY_SLOTS + 1; ++i) text += "lib" + std::to_string(i) + "\t" + path + "\n";
    doctor::ListReport r = check(text);
    ASSERT_EQ(r.lines.size(), static_cast<size_t>(LIBRARY_SLOTS + 1));
    EXPECT_EQ(r.lines.back().result, LineResult::PassedOver);
    EXPECT_EQ(r.lines.back().problem, "all 32 library slots are in use");

}

// A line longer than the 511 characters the library holds is one line, as
// the library reads it: a comment stays one, any other is passed over, and
// the lines after it keep their numbers.
TEST_F(DoctorTest, LongLinesAreOneLineAsTheLibraryReadsThem) {
    const std::string path = sim("good", {});
    // Kept in a variable that outlives the table, because the cases store the pointer its c_str()
    // returns.
    const std::string overlong = "longer than 511 characters: the library passes it over";
    struct Case {
        const char *what;
        std::string first;  // the first line, without its line end
        LineResult result;
        const char *problem;
    };
    // 511 and 512 characters mark the two sides of the limit: the first is judged by its content
    // and fails for want of a separator, the second for its length. The line with the 701
    // character path gets the line length as its reason, not the path limit of 255. The comment of
    // 901 characters is not held to the limit.
    const Case cases[] = {
        {"600 characters", std::string(600, 'x'), LineResult::PassedOver, overlong.c_str()},
        {"a library line with a long path", "lib\t/" + std::string(700, 'p'), LineResult::PassedOver,
         overlong.c_str()},
        {"512 characters", std::string(512, 'x'), LineResult::PassedOver, overlong.c_str()},
        {"a long comment", "#" + std::string(900, 'c'), LineResult::Blank, "comment"},
        {"511 characters fit", std::string(511, 'x'), LineResult::PassedOver,
         "no TAB or blank between a name and a path"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        doctor::ListReport r = check(c.first + "\nlib\t" + path + "\n");
        // Reading the long line in several parts would give more than two entries and push the
        // good line past number 2.
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0].line, 1u);
        EXPECT_EQ(r.lines[0].result, c.result);
        EXPECT_EQ(r.lines[0].problem, c.problem);
        EXPECT_EQ(r.lines[1].line, 2u);
        EXPECT_EQ(r.lines[1].result, LineResult::Usable);
        EXPECT_THAT(doctor::formatText(r, true), HasSubstr("line 1: "));
        EXPECT_THAT(doctor::formatText(r, true), Not(HasSubstr("piece")));
    }
    // The last line of a file without a line end is read the same way.
    doctor::ListReport r = check("lib\t" + path + "\n" + std::string(600, 'y'));
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].line, 2u);
    EXPECT_EQ(r.lines[1].problem, overlong);
    EXPECT_FALSE(r.healthy());
    EXPECT_THAT(doctor::formatText(r, false),
                HasSubstr("line 2: passed over: longer than 511 characters: the library passes it over"));
}

TEST_F(DoctorTest, DuplicatePathIsAProblemDuplicateNameANote) {
    const std::string path = sim("good", twoAdapters());
    const std::string other = sim("other", {});
    doctor::ListReport r = check("a\t" + path + "\nb\t" + path + "\n");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_TRUE(r.lines[1].duplicate);
    // at() throws when there is no note, which the test framework reports as a failure, where []
    // would read out of bounds.
    EXPECT_THAT(r.lines[1].notes.at(0), HasSubstr("same path as line 1: its adapters are listed twice"));
    // Two adapters listed twice give 4. The repeated line is usable in itself; it is the duplicate
    // flag that goes with the unhealthy result below.
    EXPECT_EQ(r.adapterCount(), 4u);  // as the library lists them
    EXPECT_FALSE(r.healthy());

    // The reverse case: one name for two different paths. This earns a note, but the duplicate
    // flag stays off and the list stays healthy.
    r = check("a\t" + path + "\na\t" + other + "\n");
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_FALSE(r.lines[1].duplicate);
    EXPECT_THAT(r.lines[1].notes.at(0), HasSubstr("same name as line 1"));
    EXPECT_TRUE(r.healthy());
}

TEST_F(DoctorTest, PathFindingsBeforeTheLoader) {
    // As in a list with CR LF line ends: the carriage return becomes part of the path, so the
    // installed good.so is not found under it. The report shows it as a backslash and an r, not as
    // the raw byte.
    doctor::LineReport l = only(sim("good", {}) + "\r");
    EXPECT_EQ(l.result, LineResult::Unusable);
    EXPECT_THAT(l.path, HasSubstr("good.so\\r"));
    EXPECT_THAT(l.notes.at(0), HasSubstr("carriage return"));

    l = only("libcxs-not-anywhere.so");
    EXPECT_THAT(l.notes.at(0), HasSubstr("no '/' in the path: the loader searches its library folders"));
}

TEST_F(DoctorTest, ListThatGivesNothingIsNotHealthy) {
    // No such file was written, and true makes it the system list, which the header names as such.
    doctor::ListReport r = doctor::checkList(dir + "/none.conf", true);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.openError, "No such file or directory");
    EXPECT_FALSE(r.healthy());
    EXPECT_THAT(doctor::formatText(r, false), HasSubstr("(the system list)\ncannot open it: No such file"));
    // Both fields are 0 although the list is not healthy, so a last field of 0 does not by itself
    // mean a good list.
    EXPECT_EQ(doctor::formatListSummary(r), "list\t0\t0\n");
    // A comment is no finding in itself, but a list without any library line gives nothing and so
    // counts as unhealthy.
    EXPECT_FALSE(check("# only a comment\n").healthy());
}

TEST_F(DoctorTest, JsonReportKeepsEveryLine) {
    const std::string path = sim("good", twoAdapters());
    // The comment line is kept as entry 0, so the good library is entry 1 and the bad one entry 2.
    // At the top level "adapters" is a count; within a line it is an array.
    json j = json::parse(doctor::formatJson(check("# c\ngood\t" + path + "\nbad\t" + dir + "/x.so\n"), {}));
    EXPECT_EQ(j["schemaVersion"], 1);
    EXPECT_EQ(j["healthy"], false);
    EXPECT_EQ(j["adapters"], 2);
    ASSERT_EQ(j["lines"].size(), 3u);
    EXPECT_EQ(j["lines"][0]["result"], "blank");
    EXPECT_EQ(j["lines"][1]["result"], "usable");
    EXPECT_EQ(j["lines"][1]["adapters"][1]["name"], "SIM-1");
    EXPECT_EQ(j["lines"][2]["result"], "unusable");
    // Slots are counted apart from lines: the comment takes none, the good library slot 0 and the
    // unusable one slot 1.
    EXPECT_EQ(j["lines"][2]["slot"], 1);
    // The first field stays 0 although one library is usable, and the second counts the unusable
    // line and the passed-over one, giving 2. The healthy list below gives 1 and 0.
    EXPECT_EQ(doctor::formatListSummary(check("good\t" + path + "\nbad\t" + dir + "/x.so\nnopath\n")), "list\t0\t2\n");
    EXPECT_EQ(doctor::formatListSummary(check("good\t" + path + "\n")), "list\t1\t0\n");
}

// The whole run on a list of loadable libraries in a folder tree whose owners
// the seam names: the per-line report, then one line per trust finding and a
// count, and the exit status they make.
class TrustRun {
public:
    // The folders come first, as the libraries are installed into them. The mode of groupw.so is
    // set last, since the file must exist by then. Its folder keeps 0755, so the finding falls on
    // the file, while for a.so it falls on the open folder.
    TrustRun() {
        tree.make({{"lib/", 0755, nullptr}, {"open/", 0777, nullptr}});
        cxstest::installSimHba(tree.at("lib"), "groupw", {});
        cxstest::installSimHba(tree.at("lib"), "ok", {});
        cxstest::installSimHba(tree.at("open"), "a", {});
        tree.chmodTo("lib/groupw.so", 0775);
    }
    // A list naming each path ("@" for the tree's folder) on a line of its
    // own; change then says who owns what, or alters a mode.
    doctor::DoctorRun run(const std::vector<std::string> &paths, bool systemList, bool json,
                          const std::function<void(cxstest::TrustTree &)> &change) {
        std::string text;
        // The length of the text so far serves as a unique suffix: it grows with each line, so no
        // two names are equal and no duplicate name note can arise. The first line is lib0.
        for (const std::string &p : paths) text += "lib" + std::to_string(text.size()) + "\t" + tree.expand(p) + "\n";
        cxstest::writeFile(list(), text);
        // Runs once the list is written, so that a change can also alter the mode of the list file
        // itself.
        change(tree);
        doctor::DoctorRequest request;
        request.listPath = list();
        request.systemList = systemList;
        request.json = json;
        // As the running user: the tree is the test's own (the drop to
        // another user has its tests in doctor_load_test.cpp).
        request.load.dropPrivileges = false;
        return doctor::runDoctor(request, tree.fs());
    }
    std::string list() const { return tree.at("hba.conf"); }

    cxstest::TrustTree tree;
};

const char kGroupWritable[] = "@/lib/groupw.so";
const char kInOpenFolder[] = "@/open/a.so";
const char kRelative[] = "vendor/relative.so";
const char kClean[] = "@/lib/ok.so";
void unchanged(cxstest::TrustTree &) {}

TEST(DoctorTrust, FindingsFollowTheReportAndDecideTheExit) {
    // Paths, trust lines and failure are written with "@" and expanded per run. The failure is
    // empty where the status is 0.
    struct Case {
        const char *what;
        std::vector<std::string> paths;
        bool systemList;
        std::function<void(cxstest::TrustTree &)> change;
        unsigned usable;  // of the library lines
        int status;
        std::vector<std::string> trust;  // the lines after the per-line report
        const char *failure;
    };
    // This line and the next carry no severity, since the same finding is an error in the system
    // list and a note in a test list. The relative path is an error in both, so its text includes
    // the word.
    const std::string groupLine = "@/lib/groupw.so: writable by its group; fix: chmod g-w @/lib/groupw.so";
    const std::string openLine = "@/open: writable by its group and by others; fix: chmod go-w @/open";
    const std::string relativeLine =
        "error: vendor/relative.so: relative path, resolved from the server's working directory; fix: use an "
        "absolute path";
    const auto ownOk = [](uid_t uid) {
        // The uid is captured by value because the inner function is called long after ownOk has
        // returned.
        return [uid](cxstest::TrustTree &t) { t.fs().own(t.at("lib/ok.so"), uid); };
    };
    // Every simulated library needs the C++ library, searched for by name.
    const std::string env = "note: LD_LIBRARY_PATH: the server's environment can name folders that the loader "
                            "searches first for the libraries the listed ones need; doctor cannot see it; fix: start "
                            "the server without LD_LIBRARY_PATH";
    // The counts include the environment note. In the second case the two mode findings and that
    // note make 3 notes, the relative path makes 1 error, and 2 of 3 libraries load. The last case
    // has its one library loaded and still exits with 1, so its failure names the trust error
    // alone.
    const Case cases[] = {
        {"the system list: a group-writable library, a world-writable folder, a relative path: none loaded",
         {kGroupWritable, kInOpenFolder, kRelative}, true, unchanged, 0, 1,
         {"error: " + groupLine, "error: " + openLine, relativeLine, env, "trust checks: 3 errors, 1 note"},
         "@/hba.conf: not every line gives a usable library; 3 trust errors"},
        {"the same list in a build tree: notes, and only the relative path stays an error and unloaded",
         {kGroupWritable, kInOpenFolder, kRelative}, false, unchanged, 2, 1,
         {"note: " + groupLine, "note: " + openLine, relativeLine, env, "trust checks: 1 error, 3 notes"},
         "@/hba.conf: not every line gives a usable library; 1 trust error"},
        {"ownership notes leave a build tree's list healthy", {kGroupWritable, kInOpenFolder, kClean}, false,
         ownOk(cxstest::kOther), 3, 0,
         {"note: " + groupLine, "note: " + openLine,
          "note: @/lib/ok.so: owned by uid 2000, not by root; fix: chown root @/lib/ok.so", env,
          "trust checks: 0 errors, 4 notes"},
         ""},
        {"a library of the running user is an error in the system list, and not loaded", {kClean}, true,
         ownOk(cxstest::kUser), 0, 1,
         {"error: @/lib/ok.so: owned by uid 1000, not by root; fix: chown root @/lib/ok.so", env,
          "trust checks: 1 error, 1 note"},
         "@/hba.conf: not every line gives a usable library; 1 trust error"},
        {"and no finding in a build tree", {kClean}, false, ownOk(cxstest::kUser), 1, 0,
         {env, "trust checks: 0 errors, 1 note"}, ""},
        {"a finding on the list file itself leaves its libraries loaded", {kClean}, true,
         [](cxstest::TrustTree &t) { t.chmodTo("hba.conf", 0646); }, 1, 1,
         {"error: @/hba.conf: writable by others; fix: chmod o-w @/hba.conf", env, "trust checks: 1 error, 1 note"},
         "@/hba.conf: 1 trust error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, so that owners and modes changed by one do not carry over into
        // the next.
        TrustRun t;
        const doctor::DoctorRun r = t.run(c.paths, c.systemList, false, c.change);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.failure, t.tree.expand(c.failure));
        EXPECT_THAT(r.out, StartsWith("vendor library list " + t.list() +
                                      (c.systemList ? " (the system list)\n" : " (a test list)\n") +
                                      "each library loaded in a child process as "));
        std::string block;
        for (const std::string &l : t.tree.expand(c.trust)) block += l + "\n";
        // Nothing may follow the trust lines. The check is fatal because the size of the block is
        // subtracted below, and an output shorter than the block would make that unsigned
        // difference wrap.
        ASSERT_THAT(r.out, EndsWith(block));
        // Right after the per-line report's summary line.
        const std::string report = r.out.substr(0, r.out.size() - block.size());
        // Starting two from the end skips the final line end, so the search finds the one before
        // the last line. For "a\nb\n", of size 4, it starts at 2, finds 1, and the last line
        // begins at 2.
        const size_t lastLine = report.rfind('\n', report.size() - 2);
        // Stops at "line", which leaves room for both the singular and the plural.
        EXPECT_THAT(report.substr(lastLine + 1),
                    StartsWith(std::to_string(c.usable) + " of " + std::to_string(c.paths.size()) + " library line"));
    }
}

TEST(DoctorTrust, JsonListsTheFindings) {
    TrustRun t;
    // A path byte that is not UTF-8 must not stop the JSON document.
    const doctor::DoctorRun r = t.run({kGroupWritable, "caf\xe9.so"}, true, true, unchanged);
    EXPECT_EQ(r.status, 1);
    const json j = json::parse(r.out);
    EXPECT_EQ(j["healthy"], false);  // neither line is loaded
    EXPECT_EQ(j["lines"][0]["result"], "not loaded");
    // One finding for each of the two paths, and the environment note, which is the one that is
    // not fatal.
    ASSERT_EQ(j["trust"].size(), 3u);
    // The object is compared whole, so a key added to or dropped from a finding fails here.
    EXPECT_EQ(j["trust"][0], json({{"path", t.tree.expand(kGroupWritable)},
                                   {"problem", "writable by its group"},
                                   {"fix", t.tree.expand("chmod g-w @/lib/groupw.so")},
                                   {"fatal", true}}));
    EXPECT_EQ(j["trust"][1]["path"], "caf\\xE9.so");
    EXPECT_EQ(j["trust"][1]["fatal"], true);
    EXPECT_THAT(j["trust"][1]["problem"].get<std::string>(), HasSubstr("bare file name"));
    EXPECT_EQ(j["trust"][2]["path"], "LD_LIBRARY_PATH");
    EXPECT_EQ(j["trust"][2]["fatal"], false);
}

// Outside texts never reach the report raw.
TEST_F(DoctorTest, AdapterNamesAreEscaped) {
    // The expected name holds backslash sequences: two characters for the tab and four for the
    // control byte.
    doctor::LineReport l = only(sim("odd", {{"adapters", {{{"name", "A\tB\x01"}}}}}));
    ASSERT_EQ(l.adapters.size(), 1u);
    EXPECT_EQ(l.adapters[0].name, "A\\tB\\x01");
}

TEST_F(DoctorTest, PortsListEveryLocalAndDiscoveredPort) {
    // Port 0 sees one discovered port and port 1 sees none, which makes three records: local port
    // 0, its discovered port, local port 1.
    json port0 = {{"attributes", {{"PortWWN", "2100000000000001"}, {"PortState", 2}}},
                  {"discovered", {{{"attributes", {{"PortWWN", "5000000000000001"}, {"PortState", 3},
                                                   {"PortFcId", 0x10700}}}}}}};
    json port1 = {{"attributes", {{"PortWWN", "2100000000000002"}, {"PortState", 6}}}};
    const std::string path = sim("two", {{"adapters", {{{"name", "A-0"}, {"ports", {port0, port1}}}}}});
    std::vector<doctor::PortRecord> ports;
    check("two\t" + path + "\n", &ports);
    ASSERT_EQ(ports.size(), 3u);
    // A discovered index of -1 marks a local port. On a discovered port's record portWwn names the
    // local port that sees it, and wwn the discovered port itself.
    EXPECT_EQ(ports[0].discovered, -1);
    EXPECT_EQ(ports[0].wwn, "2100000000000001");
    EXPECT_EQ(ports[1].discovered, 0);
    EXPECT_EQ(ports[1].portWwn, "2100000000000001");
    EXPECT_EQ(ports[1].wwn, "5000000000000001");
    EXPECT_EQ(ports[1].state, 3u);
    EXPECT_EQ(ports[2].port, 1u);
    EXPECT_EQ(ports[2].state, 6u);
    // 46 is the length of the expected text, up to and including the tab after the second WWN; the
    // fields after it are left open.
    EXPECT_EQ(doctor::formatPorts(ports).substr(0, 46), "port\t0\t0\t2100000000000001\t-1\t2100000000000001\t");
    // The FC id is printed as six hex digits, so 0x10700 comes out as 010700.
    EXPECT_THAT(doctor::formatPorts(ports), HasSubstr("remote\t0\t0\t2100000000000001\t0\t5000000000000001\t \t3\t010700\n"));
}

// An adapter is opened under its row's whole name, as the common layer
// opens it: a name past the 63 characters of HBA_GetAdapterName still lists
// its ports.
TEST_F(DoctorTest, PortsOfAnAdapterWithALongName) {
    json port = {{"attributes", {{"PortWWN", "2100000000000004"}, {"PortState", 2}}}};
    const std::string name = "LONG-" + std::string(120, 'n');
    const std::string path = sim("longname", {{"adapters", {{{"name", name}, {"ports", {port}}}}}});
    std::vector<doctor::PortRecord> ports;
    check("longname\t" + path + "\n", &ports);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].adapterName, name);
    EXPECT_EQ(ports[0].wwn, "2100000000000004");
}

// Asked for, each local port gets its link error counters as GetPortStatistics
// answers them: the counters on status 0 (a vendor's -1 kept), the status alone
// otherwise, and none are asked for unless wanted.
TEST_F(DoctorTest, PortStatisticsOfEveryLocalPort) {
    // TxFrames is set but has no place in the expected line, which holds the status and eight
    // counters: 1, 2, 3, -1, 5, 6, 7, -1.
    json counted = {{"attributes", {{"PortWWN", "2100000000000001"}, {"PortState", 2}}},
                    {"statistics", {{"LinkFailureCount", 1}, {"LossOfSyncCount", 2}, {"LossOfSignalCount", 3},
                                    {"PrimitiveSeqProtocolErrCount", -1}, {"InvalidTxWordCount", 5},
                                    {"InvalidCRCCount", 6}, {"ErrorFrames", 7}, {"DumpedFrames", -1},
                                    {"TxFrames", 99}}},
                    {"discovered", {{{"attributes", {{"PortWWN", "5000000000000001"}, {"PortState", 2}}}}}}};
    // Has a counter of 9 as well as a failing status of 2. The 9 must not appear: the expected
    // line has the status and eight empty fields.
    json failing = {{"attributes", {{"PortWWN", "2100000000000002"}, {"PortState", 2}}},
                    {"statistics", {{"LinkFailureCount", 9}}},
                    {"status", {{"GetPortStatistics", 2}}}};
    const std::string path = sim("stats", {{"adapters", {{{"name", "A-0"}, {"ports", {counted, failing}}}}}});
    cxstest::writeFile(list, "stats\t" + path + "\n");
    std::vector<doctor::PortRecord> ports;
    // Called directly, since check() has no parameter for the last argument, which asks for the
    // statistics.
    doctor::checkList(list, false, &ports, true);
    const std::string lines = doctor::formatPorts(ports);
    EXPECT_THAT(lines, HasSubstr("port\t0\t0\t2100000000000001\t-1\t2100000000000001\t"));
    EXPECT_THAT(lines, HasSubstr("\nstatistics\t0\t0\t2100000000000001\t0\t1\t2\t3\t-1\t5\t6\t7\t-1\n"));
    EXPECT_THAT(lines, HasSubstr("\nstatistics\t0\t1\t2100000000000002\t2\t\t\t\t\t\t\t\t\n"));
    // One statistics line per local port, right after it; none for discovered ports.
    size_t n = 0;
    // Counts the occurrences, resuming one character after the last find. A line for the
    // discovered port as well would make it 3.
    for (size_t at = lines.find("statistics\t"); at != std::string::npos; at = lines.find("statistics\t", at + 1)) ++n;
    EXPECT_EQ(n, 2u);
    EXPECT_THAT(lines, HasSubstr("\t000000\nstatistics\t0\t0\t"));

    // Emptied so that the text below is made from the records of the second run alone.
    ports.clear();
    doctor::checkList(list, false, &ports, false);
    EXPECT_THAT(doctor::formatPorts(ports), Not(HasSubstr("statistics")));
}

// A library without a GetPortStatistics entry answers no status: -1.
TEST_F(DoctorTest, PortStatisticsWithoutTheEntry) {
    json port = {{"attributes", {{"PortWWN", "2100000000000003"}, {"PortState", 2}}}};
    const std::string path =
        sim("nostats", {{"missing", {"GetPortStatistics"}}, {"adapters", {{{"name", "A-0"}, {"ports", {port}}}}}});
    cxstest::writeFile(list, "nostats\t" + path + "\n");
    std::vector<doctor::PortRecord> ports;
    doctor::checkList(list, false, &ports, true);
    EXPECT_THAT(doctor::formatPorts(ports), HasSubstr("statistics\t0\t0\t2100000000000003\t-1\t\t"));
}

// The doctor gives the adapters that the common layer itself makes of a
// list, whole names past the 63 characters of HBA_GetAdapterName included.
TEST_F(DoctorTest, AgreesWithTheCommonLayer) {
    // Two adapters in each library, four in all. The last name has 2 + 100 characters, past the 63
    // in question.
    const std::string a = sim("a", twoAdapters());
    const std::string b = sim("b", {{"adapters", {{{"name", "B-0"}}, {{"name", "B-" + std::string(100, 'L')}}}}});
    const std::string text = "# list\nbroken\t" + dir + "/none.so\na\t" + a + "\nx y z\nb\t" + b + "\n";
    doctor::ListReport r = check(text);
    // Points the common layer at the very file that check() has just written, so both read the
    // same text.
    cxstest::useHbaConf(list);
    ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
    // The return value is dropped; the loop below takes the count and the names from the process
    // table.
    HBA_GetNumberOfAdapters();
    std::vector<std::string> core, doc;
    // The names are copied into strings before HBA_FreeLibrary, so the comparison does not depend
    // on the table afterwards.
    for (int i = 0; i < process.number_of_total_adapters; ++i) core.push_back(process.adaptertable[i].name);
    for (const doctor::LineReport &l : r.lines)
        for (const doctor::Adapter &ad : l.adapters) doc.push_back(ad.name);
    HBA_FreeLibrary();
    // Compares order as well as names. The two checks after it pin the count and the full length,
    // so that two empty or equally shortened lists cannot pass as agreement.
    EXPECT_EQ(doc, core);
    EXPECT_EQ(core.size(), 4u);
    EXPECT_EQ(doc.back().size(), 102u);
}

}  // namespace
