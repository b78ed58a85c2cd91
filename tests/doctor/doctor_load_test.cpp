// The doctor's loading: trust errors first, so such a line is never loaded;
// the others each in a child process that crashes, exits, hangs or calls
// back without taking the doctor with it, as an unprivileged user when the
// doctor runs as root. And which list a library file says it reads.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <tuple>

#include "doctor.h"
#include "test_support.h"
#include "trust_tree.h"

namespace {

using doctor::LineResult;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The child keeps the uid of the test process, so tests using this policy unchanged run alike with
// and without root. The root tests set dropPrivileges themselves afterwards. The timeout is an
// upper bound that a library which answers does not wait out.
doctor::LoadPolicy asThisUser(unsigned timeout = 10) {
    doctor::LoadPolicy p;
    p.dropPrivileges = false;
    p.timeoutSeconds = timeout;
    return p;
}

// The mode is set after the write, so it does not depend on the umask: others may read and enter
// the file, only its owner may write it. A failed chmod throws, which ends the test during setup
// instead of showing up later as a load result.
void copyLibrary(const std::string &from, const std::string &to) {
    cxstest::writeFile(to, cxstest::readFile(from));
    if (chmod(to.c_str(), 0755) != 0) throw std::runtime_error("cannot chmod " + to);
}

// Each misbehaviour is reported as what it is, at the step it happened in,
// and the next line is still loaded and keeps the first adapter row.
TEST(DoctorLoad, WhatALibraryDoesToItsChildIsReported) {
    struct Case {
        const char *library;
        unsigned timeout;
        std::string problem;
    };
    // Only the hanging library gets a limit of 1 s, because the test has to wait that limit out.
    // The same 1 stands in its expected text, so the two change together. Each text is matched as
    // a prefix, which leaves room for what follows it.
    const Case cases[] = {
        {CXS_MISBEHAVING_CRASH, 10, "crashed (signal 11, Segmentation fault) during its LoadLibrary entry"},
        {CXS_MISBEHAVING_EXIT, 10, "exited the process (status 3) during its LoadLibrary entry"},
        {CXS_MISBEHAVING_HANG, 1, "hung: no answer within 1 s during its LoadLibrary entry; stopped"},
        // The loader's own words follow: "(it said: ...: symbol lookup error: ...)".
        {CXS_MISBEHAVING_CALLBACK, 10,
         "calls back into the common layer (HBA_GetNumberOfAdapters) during its HBA_RegisterLibrary, which the "
         "loader cannot resolve: in the server too it ends the process (it said: "},
    };
    const std::string dir = cxstest::makeTempDir("doctor-load");
    // The well-behaved library is made once and listed second in each round, so it is reached only
    // after the bad one has done its damage.
    const std::string good = cxstest::installSimHba(dir, "good", {{"adapters", {{{"name", "SIM-0"}}}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.library);
        cxstest::writeFile(dir + "/hba.conf", std::string("bad\t") + c.library + "\ngood\t" + good + "\n");
        doctor::ListReport r = doctor::readList(dir + "/hba.conf", false);
        doctor::loadIsolated(r, {}, asThisUser(c.timeout));
        // An assertion rather than an expectation, since the lines below index both entries and
        // would read past a shorter list.
        ASSERT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.lines[0].result, LineResult::Unusable);
        EXPECT_THAT(r.lines[0].problem, StartsWith(c.problem));
        EXPECT_TRUE(r.lines[0].adapters.empty());
        EXPECT_EQ(r.lines[1].result, LineResult::Usable);
        ASSERT_EQ(r.lines[1].adapters.size(), 1u);
        // The index counts adapters over the whole list, not lines: the library on the second line
        // still gets 0 because the failed line added none.
        EXPECT_EQ(r.lines[1].adapters[0].index, 0u);
        EXPECT_EQ(r.lines[1].adapters[0].name, "SIM-0");
    }
}

// A line with a trust error is never loaded: the library's initialiser does
// not run. The same library where only root can write is loaded.
TEST(DoctorLoad, TrustErrorsComeFirstAndKeepTheLibraryUnloaded) {
    cxstest::TrustTree tree;
    tree.make({{"lib/", 0755, nullptr}, {"open/", 0777, nullptr}});
    // Two copies of one library, in folders that differ in their write bits: 0755 against 0777.
    // Whatever differs in the results comes from where the file lies, not from its code.
    copyLibrary(CXS_MISBEHAVING_MARKS, tree.at("lib/marks.so"));
    copyLibrary(CXS_MISBEHAVING_MARKS, tree.at("open/marks.so"));
    cxstest::writeFile(tree.at("hba.conf"), tree.expand("ok\t@/lib/marks.so\nopen\t@/open/marks.so\n"));
    doctor::DoctorRequest request;
    request.listPath = tree.at("hba.conf");
    request.systemList = true;
    request.load = asThisUser();
    const doctor::DoctorRun run = doctor::runDoctor(request, tree.fs());
    // The library leaves a ".ran" file beside itself when its initialiser runs. The first check
    // shows that this mark works; without it, the missing mark in the open folder would prove
    // nothing.
    EXPECT_TRUE(cxstest::fileExists(tree.at("lib/marks.so.ran")));
    EXPECT_FALSE(cxstest::fileExists(tree.at("open/marks.so.ran")));
    EXPECT_THAT(run.out, HasSubstr(tree.expand("line 1: ok @/lib/marks.so: usable, version 1")));
    EXPECT_THAT(run.out, HasSubstr(tree.expand("line 2: open @/open/marks.so: not loaded: the trust checks below "
                                               "found an error in what it would load\n")));
    EXPECT_THAT(run.out, HasSubstr(tree.expand("error: @/open: writable by its group and by others; fix: chmod "
                                               "go-w @/open")));
    // One refused line is enough for status 1, even though the other line is usable.
    EXPECT_EQ(run.status, 1);
}

// As root, each library runs as nobody, with no descriptor of the doctor's
// but its three standard ones and the answer pipe; --load-as-root keeps root.
TEST(DoctorLoad, AsRootTheChildIsNobodyWithNothingInherited) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the child drops from root to nobody (CI runs as root)";
    const struct passwd *nobody = getpwnam("nobody");
    // 65534 is the usual number of nobody on Linux, used when the user database has no such entry.
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    // nobody must be able to read the library: a folder of its own, open to all.
    const std::string dir = cxstest::makeTempDir("doctor-root");
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // Checks each folder above dir, as entering a path needs the execute bit for others on all of
    // them. For /tmp/a/b it looks at /tmp/a, then /tmp, and stops when the rest is empty. A closed
    // one is a property of the machine, so the test is skipped, not failed.
    for (std::string up = dir.substr(0, dir.rfind('/')); up.size() > 1; up = up.substr(0, up.rfind('/'))) {
        struct stat st;
        if (stat(up.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            GTEST_SKIP() << "nobody cannot reach " << dir << ": " << up << " is closed to others";
    }
    copyLibrary(CXS_MISBEHAVING_WHOAMI, dir + "/whoami.so");
    cxstest::writeFile(dir + "/hba.conf", "who\t" + dir + "/whoami.so\n");
    // Opened without O_CLOEXEC, so it would survive both fork and exec. If the child did not get
    // rid of it, it would show up as an extra name in the descriptor list below.
    const int leaked = open("/dev/null", O_RDONLY);  // inheritable
    ASSERT_GE(leaked, 0);

    for (bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "dropped" : "--load-as-root");
        // The list is read again for each mode because loadIsolated writes its results into the
        // report.
        doctor::ListReport r = doctor::readList(dir + "/hba.conf", true);
        doctor::LoadPolicy p = asThisUser();
        p.dropPrivileges = drop;
        doctor::loadIsolated(r, {}, p);
        ASSERT_EQ(r.lines.size(), 1u);
        ASSERT_EQ(r.lines[0].result, LineResult::Usable) << r.lines[0].problem;
        // The library reports its uid through its version, plus one: nobody as 65534 gives 65535,
        // root gives 1.
        EXPECT_EQ(r.lines[0].version, static_cast<int>((drop ? uid : 0) + 1));
        std::vector<std::string> fds;
        // The adapter names stand for the descriptors open in the child. Comparing the whole list,
        // not just looking for the leaked one, catches any other descriptor too.
        for (const doctor::Adapter &a : r.lines[0].adapters) fds.push_back(a.name);
        EXPECT_EQ(fds, (std::vector<std::string>{"fd 0", "fd 1", "fd 2", "fd 3"}));
        EXPECT_THAT(r.loadedAs, HasSubstr(drop ? "as nobody (uid " + std::to_string(uid) + "), not as root"
                                               : "as root (--load-as-root): its code ran with root's rights"));
        EXPECT_THAT(doctor::formatText(r, false), HasSubstr("\n" + r.loadedAs + "\n"));
    }
    close(leaked);
}

// A library in a folder only root may enter (a clone in root's home) is still
// loaded as nobody: handed to the child open, and said so.
TEST(DoctorLoad, AsRootALibraryNobodyMayNotReachIsHandedToTheChildOpen) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the child drops from root to nobody (CI runs as root)";
    const struct passwd *nobody = getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const std::string dir = cxstest::makeTempDir("doctor-closed");
    // With 0700 nobody cannot enter the folder, so opening the library by its path after the drop
    // would fail.
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    copyLibrary(CXS_MISBEHAVING_WHOAMI, dir + "/whoami.so");
    cxstest::writeFile(dir + "/hba.conf", "who\t" + dir + "/whoami.so\n");

    doctor::ListReport r = doctor::readList(dir + "/hba.conf", true);
    doctor::LoadPolicy p = asThisUser();
    p.dropPrivileges = true;
    doctor::loadIsolated(r, {}, p);
    ASSERT_EQ(r.lines.size(), 1u);
    ASSERT_EQ(r.lines[0].result, LineResult::Usable) << r.lines[0].problem;
    EXPECT_EQ(r.lines[0].version, static_cast<int>(uid + 1));
    std::vector<std::string> fds;
    for (const doctor::Adapter &a : r.lines[0].adapters) fds.push_back(a.name);
    // One descriptor more than in the test before: the library itself, already open when the child
    // gets it. A change in how it is handed over shows here first.
    EXPECT_EQ(fds, (std::vector<std::string>{"fd 0", "fd 1", "fd 2", "fd 3", "fd 4"}));
    EXPECT_THAT(r.lines[0].notes, ::testing::Contains(HasSubstr("handed the library open")));
}

// The two built libraries show that the reader finds what the build recorded; the files written by
// hand then cover records that no good build has.
TEST(RecordedList, EachLinkedCopySaysWhichListItReads) {
    const doctor::FsView &fs = doctor::realFs();
    doctor::RecordedList d = doctor::recordedList(CXS_DELIVERABLE, fs);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.path, CXS_DELIVERABLE_LIST);
    EXPECT_TRUE(d.system);
    d = doctor::recordedList(CXS_TESTCOPY, fs);
    EXPECT_EQ(d.path, CXS_TESTCOPY_LIST);
    EXPECT_FALSE(d.system);

    const std::string dir = cxstest::makeTempDir("doctor-marker");
    struct Case {
        const char *what;
        std::string bytes;
        const char *error;
    };
    // A record is this marker, the kind, a \001 byte, the path and a zero byte. Octal escapes take
    // at most three digits, so the letter after \177 stays a letter. The zero is added as a char,
    // since inside a literal it would end the text.
    const std::string marker = "\177cxsniahba-vendor-list\001";
    const Case cases[] = {
        {"no marker", "just bytes", "it records no vendor library list"},
        {"two different lists", marker + "system\001/a" + '\0' + marker + "system\001/b" + '\0',
         "it records more than one list"},
        {"an unknown kind", marker + "other\001/a" + '\0', "it records no vendor library list"},
        {"no terminator", marker + "system\001/a", "it records no vendor library list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cxstest::writeFile(dir + "/lib.so", c.bytes);
        d = doctor::recordedList(dir + "/lib.so", fs);
        // A refused file leaves the path empty as well as setting the error, so a caller cannot go
        // on with half a result.
        EXPECT_THAT(d.error, StartsWith(c.error));
        EXPECT_EQ(d.path, "");
    }
    // The marker may start at any byte, here after an x. The second copy ends with the file and
    // has no zero byte, like the last case above, yet the terminated first one still gives the
    // path.
    cxstest::writeFile(dir + "/lib.so", "x" + marker + "test\001/the/list" + '\0' + "y" + marker + "test\001/the/list");
    d = doctor::recordedList(dir + "/lib.so", fs);
    EXPECT_EQ(d.path, "/the/list");
    EXPECT_THAT(doctor::recordedList(dir + "/missing.so", fs).error, HasSubstr("No such file"));
}

// An empty or comment-only list gives the server no adapter: a problem.
TEST(DoctorRunList, ListThatNamesNoLibraryIsAProblem) {
    cxstest::TrustTree tree;
    // An empty file and one with only a comment and a blank line must end alike: status 1, with
    // the reason both in failure and in the printed report.
    for (const char *text : {"", "# only a comment\n\n"}) {
        SCOPED_TRACE(text);
        cxstest::writeFile(tree.at("hba.conf"), text);
        doctor::DoctorRequest request;
        request.listPath = tree.at("hba.conf");
        request.systemList = true;
        request.readBy = "/opt/x/libcxsniahba.so";
        request.load = asThisUser();
        const doctor::DoctorRun run = doctor::runDoctor(request, tree.fs());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.failure, tree.at("hba.conf") +
                                   ": it names no library (only comments and empty lines): the server finds no adapter");
        EXPECT_THAT(run.out, StartsWith("vendor library list " + tree.at("hba.conf") +
                                        " (the system list), the one /opt/x/libcxsniahba.so reads\n"));
        EXPECT_THAT(run.out, HasSubstr("\nthe list names no library: the server finds no adapter\n"));
    }
}

}  // namespace

namespace {

// The helper's exit status and standard output, its standard error after it.
std::pair<int, std::string> runHelper(const std::string &args) {
    // popen runs a shell, so args is split at blanks, and it pipes standard output alone, so 2>&1
    // is needed to catch the error messages as well.
    FILE *p = popen((std::string(CXS_DOCTOR_HELPER) + " " + args + " 2>&1").c_str(), "r");
    if (p == nullptr) return {-1, ""};
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // pclose returns a wait status, not the exit code: an exit with 2 comes back as 512 on Linux
    // and is unpacked to 2. Death by a signal gives -1, which no real exit code equals.
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(DoctorHelper, LibraryOptionReadsTheListTheFileRecords) {
#ifdef CXS_TEST_EMULATED
    // GTEST_SKIP returns from the test, so the code below is still compiled for the emulated build
    // but does not run.
    GTEST_SKIP() << "the helper cannot be run from inside the emulator";
#endif
    auto [status, out] = runHelper(std::string("--library ") + CXS_TESTCOPY + " --timeout 5");
    EXPECT_THAT(out, StartsWith(std::string("vendor library list ") + CXS_TESTCOPY_LIST + " (a test list), the one " +
                                CXS_TESTCOPY + " reads\n"));
    // The limit given on the command line turns up in the report, which shows that --timeout
    // reaches the loading of the libraries.
    EXPECT_THAT(out, HasSubstr(", stopped after 5 s\n"));
    // std::tie assigns to the two names bound above, which cannot be declared again in this scope.
    // Status 2 means that no list could be checked, unlike 1 for a problem found in a list.
    std::tie(status, out) = runHelper(std::string("--library ") + SIMHBA_LIBRARY);
    EXPECT_EQ(status, 2);
    EXPECT_THAT(out, HasSubstr("it records no vendor library list"));
    // The library is one that works above, so status 2 can only come from the option: a number too
    // small, one too large, a text that is no number, and an option name that does not exist.
    for (const char *bad : {"--timeout 0", "--timeout 3601", "--timeout x1", "--load-as-nobody"}) {
        std::tie(status, out) = runHelper(std::string("--library ") + CXS_TESTCOPY + " " + bad);
        EXPECT_EQ(status, 2) << bad;
    }
}

}  // namespace
