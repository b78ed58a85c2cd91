// Trust checks of a vendor library list over a real folder tree whose
// owners the test names through the file-system seam, so no root is needed.
#include "trust_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "elf_reader.h"
#include "mounts.h"
#include "test_support.h"
#include "trust_tree.h"

namespace {

using doctor::formatTrustFinding;
using doctor::TrustFinding;

using cxstest::kOther;
using cxstest::kUser;
using Tree = cxstest::TrustTree;

// An unsafe tree: a group-writable library, one owned by someone else,
// two libraries in a world-writable folder, one in a sticky one, two
// relative paths and a link into a folder owned by the running user.
class UnsafeList : public ::testing::Test {
protected:
    // The rows are made in the order given, so a folder's row must come before the rows inside it.
    // The link comes last, though its target need not exist for it to be made.
    UnsafeList() {
        tree_.make({{"etc/", 0755, nullptr},
                    {"etc/hba.conf", 0644, nullptr},
                    {"lib/", 0755, nullptr},
                    {"lib/groupw.so", 0775, nullptr},
                    {"lib/theirs.so", 0755, nullptr},
                    {"open/", 0777, nullptr},
                    {"open/a.so", 0755, nullptr},
                    {"open/b.so", 0755, nullptr},
                    {"tmp/", 01777, nullptr},
                    {"tmp/c.so", 0755, nullptr},
                    {"vendor/", 0755, nullptr},
                    {"vendor/real.so", 0755, nullptr},
                    {"lib/link.so", 0, "../vendor/real.so"}});
        // These calls only record owners in the seam; nothing on disk changes hands. The two users
        // differ on purpose: kOther is neither root nor the running user, so its library is
        // reported for both kinds of list, while kUser's folder is reported for the system list
        // alone.
        tree_.fs().own(tree_.at("lib/theirs.so"), kOther);
        tree_.fs().own(tree_.at("vendor"), kUser);
    }

    // The order matters, because the expected findings follow it. An entry without "@" reaches the
    // checks as it stands: "libsimhba.so" has no slash and gets the search-path finding, while
    // "lib/good.so" has one and gets the working-directory finding. No lib/good.so is made, so
    // that finding rests on the text of the path.
    const std::vector<std::string> libraries_ = {"@/lib/groupw.so", "@/lib/theirs.so", "@/open/a.so",
                                                 "@/open/b.so",     "@/tmp/c.so",      "libsimhba.so",
                                                 "lib/good.so",     "@/lib/link.so"};
    // GoogleTest builds a new fixture object for each test, so the recorded owners and the folder
    // tree are not carried from one test to the next.
    Tree tree_;
};

// Eight libraries give eight findings, but not one to one. The two libraries in the open folder
// share a single finding on that folder, while lib/link.so gives two: one for the link itself and
// one for the folder its target lies in. Whole vectors are compared, so order and wording count
// too.
TEST_F(UnsafeList, SystemListMakesEveryFindingFatal) {
    EXPECT_EQ(tree_.check("@/etc/hba.conf", libraries_, true),
              tree_.expand({
                  "error: @/lib/groupw.so: writable by its group; fix: chmod g-w @/lib/groupw.so",
                  "error: @/lib/theirs.so: owned by uid 2000, not by root; fix: chown root @/lib/theirs.so",
                  "error: @/open: writable by its group and by others; fix: chmod go-w @/open",
                  "error: @/tmp: writable by its group and by others, sticky bit or not; fix: move the library into "
                  "a folder only root can write",
                  "error: libsimhba.so: bare file name, found through the loader's search path, which the server's "
                  "environment (LD_LIBRARY_PATH) can change; fix: use an absolute path",
                  "error: lib/good.so: relative path, resolved from the server's working directory; fix: use an "
                  "absolute path",
                  "error: @/lib/link.so: symbolic link to @/vendor/real.so; fix: list @/vendor/real.so instead",
                  "error: @/vendor: owned by uid 1000, not by root; fix: chown root @/vendor",
              }));
}

// Writable paths and a foreign owner drop to notes here, but a bare name, a relative path and a
// symbolic link stay errors, as what they resolve to is uncertain in either kind of list.
TEST_F(UnsafeList, BuildTreeListMakesOwnershipFindingsNotes) {
    // The running user may own a build tree: the vendor folder is no finding.
    EXPECT_EQ(tree_.check("@/etc/hba.conf", libraries_, false),
              tree_.expand({
                  "note: @/lib/groupw.so: writable by its group; fix: chmod g-w @/lib/groupw.so",
                  "note: @/lib/theirs.so: owned by uid 2000, not by root; fix: chown root @/lib/theirs.so",
                  "note: @/open: writable by its group and by others; fix: chmod go-w @/open",
                  "note: @/tmp: writable by its group and by others, sticky bit or not; fix: move the library into a "
                  "folder only root can write",
                  "error: libsimhba.so: bare file name, found through the loader's search path, which the server's "
                  "environment (LD_LIBRARY_PATH) can change; fix: use an absolute path",
                  "error: lib/good.so: relative path, resolved from the server's working directory; fix: use an "
                  "absolute path",
                  "error: @/lib/link.so: symbolic link to @/vendor/real.so; fix: list @/vendor/real.so instead",
              }));
}

TEST(TrustChecks, CleanListHasNoFindings) {
    Tree tree;
    tree.make({{"etc/", 0755, nullptr},
               {"etc/hba.conf", 0644, nullptr},
               {"lib/", 0755, nullptr},
               {"lib/one.so", 0755, nullptr},
               {"lib/two.so", 0555, nullptr}});
    // Both kinds of list must give an empty result, not just notes. The mode 0555 shows that a
    // library without the owner's write bit is accepted as well.
    for (bool systemList : {true, false})
        EXPECT_EQ(tree.check("@/etc/hba.conf", {"@/lib/one.so", "@/lib/two.so"}, systemList),
                  std::vector<std::string>{})
            << "system list " << systemList;
}

// Each case gets a fresh copy of one small tree, changes it and checks a list.
struct Case {
    // Also the trace text printed with a failure, so it should tell the cases apart.
    const char *name;
    // Runs after the common tree is made and before the check, so it may change files that are
    // already there, add new ones or set the seam's owners and errors.
    std::function<void(Tree &)> change;
    // The path of the list file, with "@" for the tree's folder; a path without "@" stays
    // relative.
    std::string list;
    std::vector<std::string> libraries;
    // True for the system's list, false for a build tree's, where some errors become notes.
    bool systemList;
    // The complete expected output in order, with "@" expanded before the comparison.
    std::vector<std::string> lines;
};

// Parents come before their contents because the rows are made in order. Link targets are stored
// as written and resolve from the link's own folder: lib2 leads to usr/lib beside it, and loop/a
// leads to b, which leads back through ./a, so following it never ends. The group-writable usr/lib
// gives the cases a fault that can be seen through a link.
const std::vector<Tree::Entry> kCaseTree = {
    {"etc/", 0755, nullptr},     {"etc/hba.conf", 0644, nullptr}, {"etc/hba.link", 0, "hba.conf"},
    {"lib/", 0755, nullptr},     {"lib/one.so", 0755, nullptr},   {"usr/", 0755, nullptr},
    {"usr/lib/", 0775, nullptr}, {"usr/lib/x.so", 0755, nullptr}, {"lib2", 0, "usr/lib"},
    {"open/", 0777, nullptr},    {"loop/", 0755, nullptr},        {"loop/a", 0, "b"},
    {"loop/b", 0, "./a"}};

TEST(TrustChecks, EdgesOfTheRules) {
    // For cases that need the common tree unchanged; std::function must hold something callable,
    // as calling an empty one throws.
    const auto nothing = [](Tree &) {};
    // Some expected results show what must be left out. A missing library gives no finding of its
    // own, a folder reached by two entries is reported once, and an unreadable folder hides what
    // lies below it behind one finding. In the quoting case the apostrophe ends the quoted part,
    // is written as \' and a new quoted part starts, so the suggested command can be pasted into a
    // shell.
    const std::vector<Case> cases = {
        {"a folder link is followed and its target judged, not reported", nothing, "@/etc/hba.conf",
         {"@/lib2/x.so"}, true,
         {"error: @/usr/lib: writable by its group; fix: chmod g-w @/usr/lib"}},
        {"a missing library still has its folder judged", nothing, "@/etc/hba.conf",
         {"@/open/missing.so", "@/open/missing.so\r"}, true,
         {"error: @/open: writable by its group and by others; fix: chmod go-w @/open"}},
        {"a link loop is too many links", nothing, "@/etc/hba.conf", {"@/loop/a"}, true,
         {"error: @/loop/a: more than 40 symbolic links to follow; fix: name the file itself"}},
        {"a linked list file and a library named twice", nothing, "@/etc/hba.link",
         {"@/usr/lib/x.so", "@/usr/lib/x.so"}, true,
         {"error: @/etc/hba.link: symbolic link to @/etc/hba.conf; fix: replace the link with a copy of "
          "@/etc/hba.conf",
          "error: @/usr/lib: writable by its group; fix: chmod g-w @/usr/lib"}},
        {"a relative list path", nothing, "hba.conf", {}, true,
         {"error: hba.conf: relative path, resolved from the server's working directory; fix: use an absolute "
          "path"}},
        {"a folder that cannot be examined is fatal for the system list",
         [](Tree &t) { t.fs().deny(t.at("lib"), EACCES); }, "@/etc/hba.conf", {"@/lib/one.so"}, true,
         {"error: @/lib: cannot be examined: Permission denied; fix: run doctor as root"}},
        {"and a note for a build tree's list", [](Tree &t) { t.fs().deny(t.at("lib"), EACCES); },
         "@/etc/hba.conf", {"@/lib/one.so"}, false,
         {"note: @/lib: cannot be examined: Permission denied; fix: run doctor as root"}},
        {"the running user may not own a system path", [](Tree &t) { t.fs().own(t.at("etc/hba.conf"), kUser); },
         "@/etc/hba.conf", {}, true,
         {"error: @/etc/hba.conf: owned by uid 1000, not by root; fix: chown root @/etc/hba.conf"}},
        {"a path that needs quoting", [](Tree &t) { t.make({{"lib/it's one.so", 0664, nullptr}}); }, "@/etc/hba.conf",
         {"@/lib/it's one.so"}, true,
         {"error: '@/lib/it'\\''s one.so': writable by its group; fix: chmod g-w '@/lib/it'\\''s one.so'"}},
    };
    // A new tree for each case keeps owners, denied paths and added files from leaking into the
    // next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.make(kCaseTree);
        c.change(tree);
        // The paths are passed unexpanded because check expands them itself; the expected lines
        // have to be expanded here.
        EXPECT_EQ(tree.check(c.list, c.libraries, c.systemList), tree.expand(c.lines));
    }
}

TEST(TrustFindingLine, OutsideBytesAreShownNotSent) {
    // A path of plain characters is shown without quotes, and the fatal flag alone selects "error"
    // or "note".
    EXPECT_EQ(formatTrustFinding({"/opt/v/lib.so", "writable by others", "chmod o-w /opt/v/lib.so", true}),
              "error: /opt/v/lib.so: writable by others; fix: chmod o-w /opt/v/lib.so");
    // Carriage return, newline, escape and both bytes of a UTF-8 letter become \x and two hex
    // digits, so a path can neither break the line nor drive the terminal. The printable "[2J"
    // after the escape byte is kept, and the altered path is put in quotes.
    EXPECT_EQ(formatTrustFinding({"/x\r\n\x1b[2J\xc3\xa9", "p", "f", false}),
              "note: '/x\\x0d\\x0a\\x1b[2J\\xc3\\xa9': p; fix: f");
    // An empty path is shown as a pair of quotes, so the line still has a visible subject.
    EXPECT_EQ(formatTrustFinding({"", "p", "f", true}), "error: '': p; fix: f");
}

TEST(RealFs, AnswersAsTheSystemCalls) {
    const std::string dir = cxstest::makeTempDir("trust-real");
    const std::string file = dir + "/f";
    cxstest::writeFile(file, "x");
    // The mode is set explicitly because the one a new file gets depends on the umask of whoever
    // runs the test.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // The target is the bare name "f", so the readlink check below can tell stored text from a
    // resolved path.
    ASSERT_EQ(symlink("f", (dir + "/l").c_str()), 0);
    const doctor::FsView &fs = doctor::realFs();

    struct stat st;
    ASSERT_EQ(fs.lstat(file, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, getuid());
    // The link must be described itself; a call that followed it would report the regular file and
    // the link findings could never arise.
    ASSERT_EQ(fs.lstat(dir + "/l", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(fs.getuid(), getuid());

    std::string target;
    EXPECT_EQ(fs.readlink(dir + "/l", &target), 0);
    EXPECT_EQ(target, "f");
    // Failures come back as the errno value itself, not as -1: EINVAL for reading a regular file
    // as a link, ENOENT for a missing path.
    EXPECT_EQ(fs.readlink(file, &target), EINVAL);
    EXPECT_EQ(fs.lstat(dir + "/missing", &st), ENOENT);
    // The string holds a zero byte after the name of a file that exists. Passed on as a C string
    // it would end there and describe that file, so the path has to be refused instead.
    EXPECT_EQ(fs.lstat(std::string(file + '\0' + "x"), &st), EINVAL);
}

// ---- what the listed libraries need, and the file systems they lie on ----

namespace deps {

// Expected as the last line for the ELF fixtures, whatever else is found. The mount tests list
// files that hold just "x" and expect no such note.
const char kLdLibraryPathNote[] =
    "note: LD_LIBRARY_PATH: the server's environment can name folders that the loader searches first for the "
    "libraries the listed ones need; doctor cannot see it; fix: start the server without LD_LIBRARY_PATH";

// The fixtures are copied because $ORIGIN means the folder the library lies in: a copy at
// lib/needs.so searches lib/deps of the test's own tree. The mode is set after writing, so the
// umask has no say, and a failure throws, which ends the test.
void copyFile(const std::string &from, const std::string &to, mode_t mode) {
    cxstest::writeFile(to, cxstest::readFile(from));
    if (chmod(to.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + to);
}

// The findings of one library path through checkTrust, and whether it may be loaded.
struct Checked {
    std::vector<std::string> lines;
    bool untrusted;
};
// Goes through checkTrust, not the plain list check, so dependencies and mounts are judged too.
// The list file must exist as hba.conf at the top of the tree, since it is checked along with the
// library.
Checked checkLibrary(Tree &tree, const std::string &library, bool systemList = true) {
    doctor::TrustRequest request;
    request.listPath = tree.at("hba.conf");
    request.libraryPaths = {tree.expand(library)};
    request.systemList = systemList;
    const doctor::TrustReport report = doctor::checkTrust(request, tree.fs());
    // The untrusted set is looked up by the library's path as it was requested, with "@" expanded,
    // not by the path of the dependency or folder at fault.
    Checked c{{}, report.untrusted.count(tree.expand(library)) != 0};
    for (const TrustFinding &f : report.findings) c.lines.push_back(formatTrustFinding(f));
    return c;
}

}  // namespace deps

// A library whose RUNPATH ($ORIGIN/deps) holds what it needs, and one whose
// RPATH ($ORIGIN/old, then a folder that does not exist) does: the folders
// searched and the file found get the same checks as the library, and a
// fatal finding on them keeps the library from being loaded.
TEST(Dependencies, RunPathsAndWhatTheyFindAreJudged) {
    struct Case {
        const char *name;
        const char *library;
        std::function<void(Tree &)> change;
        std::vector<std::string> lines;  // before the LD_LIBRARY_PATH note
        // Expected true exactly where a line is an error; a note leaves the library loadable.
        bool untrusted;
    };
    // A folder is reported with the first name looked for in it: in a
    // sanitizer build that is the sanitizer's runtime.
    const std::string first = doctor::readElfDynamic(cxstest::readFile(CXS_NEEDS_DEP)).needed.at(0);
    // Read separately because the two fixtures are linked separately and need not name the same
    // library first. If a fixture needed nothing, at(0) would throw and the test would fail at
    // once.
    const std::string firstOld = doctor::readElfDynamic(cxstest::readFile(CXS_NEEDS_DEP_RPATH)).needed.at(0);
    // The reason given in brackets after a folder finding. It keeps its "@" here, as the finished
    // lines are expanded in the loop.
    const std::string runpath =
        "searched for " + first + ", needed by @/lib/needs.so, in the RUNPATH of @/lib/needs.so";
    // The folder that old.so's RPATH names second does not exist and must add no line. Owners are
    // set through the seam, while mode changes are made on the real files, whose mode bits the
    // seam passes on.
    const std::vector<Case> cases = {
        {"all owned by root", "@/lib/needs.so", [](Tree &) {}, {}, false},
        {"the RUNPATH folder of another user", "@/lib/needs.so",
         [](Tree &t) { t.fs().own(t.at("lib/deps"), kOther); },
         {"error: @/lib/deps: owned by uid 2000, not by root (" + runpath + "); fix: chown root @/lib/deps"}, true},
        {"a writable dependency", "@/lib/needs.so", [](Tree &t) { t.chmodTo("lib/deps/libcxs_dep.so", 0775); },
         {"error: @/lib/deps/libcxs_dep.so: writable by its group (needed by @/lib/needs.so); fix: chmod g-w "
          "@/lib/deps/libcxs_dep.so"},
         true},
        {"a world-writable RUNPATH folder without the dependency: anyone can put it there", "@/lib/needs.so",
         [](Tree &t) {
             // With the dependency gone, the folder must still be reported, because a library put
             // there later would be found by the loader.
             unlink(t.at("lib/deps/libcxs_dep.so").c_str());
             t.chmodTo("lib/deps", 0777);
         },
         {"error: @/lib/deps: writable by its group and by others (" + runpath + "); fix: chmod go-w @/lib/deps"},
         true},
        {"an RPATH folder of another user, searched before the missing one", "@/lib/old.so",
         [](Tree &t) { t.fs().own(t.at("lib/old"), kOther); },
         {"error: @/lib/old: owned by uid 2000, not by root (searched for " + firstOld +
          ", needed by @/lib/old.so, in the RPATH of @/lib/old.so); fix: chown root @/lib/old"},
         true},
        {"a build tree's list: notes, and it may be loaded", "@/lib/needs.so",
         [](Tree &t) { t.fs().own(t.at("lib/deps"), kOther); },
         {"note: @/lib/deps: owned by uid 2000, not by root (" + runpath + "); fix: chown root @/lib/deps"}, false},
    };
    // Both libraries and both copies of the dependency are in place for every case, but only the
    // one the case names is listed, so a change to the other's folder would go unnoticed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.make({{"hba.conf", 0644, nullptr}, {"lib/", 0755, nullptr}, {"lib/deps/", 0755, nullptr},
                   {"lib/old/", 0755, nullptr}});
        deps::copyFile(CXS_NEEDS_DEP, tree.at("lib/needs.so"), 0755);
        deps::copyFile(CXS_NEEDS_DEP_RPATH, tree.at("lib/old.so"), 0755);
        deps::copyFile(CXS_DEP, tree.at("lib/deps/libcxs_dep.so"), 0755);
        deps::copyFile(CXS_DEP, tree.at("lib/old/libcxs_dep.so"), 0755);
        c.change(tree);
        // The kind of list is taken from the case's name: one containing "build tree" is checked
        // as a build tree's list, any other as the system's. Renaming a case can therefore change
        // what it tests.
        const bool systemList = std::string(c.name).find("build tree") == std::string::npos;
        const deps::Checked got = deps::checkLibrary(tree, c.library, systemList);
        std::vector<std::string> want = tree.expand(c.lines);
        want.push_back(deps::kLdLibraryPathNote);
        EXPECT_EQ(got.lines, want);
        EXPECT_EQ(got.untrusted, c.untrusted);
    }
}

// Paths whose content is decided elsewhere: /proc, FUSE, network shares,
// bind mounts of a user's folder, loop devices over a user's file.
TEST(Mounts, FileSystemsThatOthersDecide) {
    struct Case {
        const char *name;
        std::string mountinfo;  // after the root file system
        std::string library;
        std::vector<std::string> lines;
    };
    // In a mount line the fourth field is the folder of the device that is mounted, the fifth the
    // mount point, and the type and source follow the dash. With "8:1 @/home/u @/opt", the library
    // @/opt/v/a.so is really @/home/u/v/a.so, so the owner of @/home/u counts. The /proc case adds
    // no mount line: its finding has to come from the path alone.
    const std::vector<Case> cases = {
        {"a path through /proc", "", "/proc/self/cwd/x.so",
         {"error: /proc/self/cwd/x.so: a path through /proc, which shows each process its own view: the server "
          "resolves it in its own process, not as doctor sees it; fix: name the file by its real path"}},
        {"FUSE", "2 1 0:50 / @/opt rw - fuse.sshfs u@h:/x rw\n", "@/opt/v/a.so",
         {"error: @/opt/v/a.so: on a FUSE file system: the program serving it decides what it holds (fuse.sshfs "
          "from u@h:/x, mounted on @/opt); fix: move the library onto a local file system only root can write"}},
        {"NFS", "2 1 0:51 / @/opt rw - nfs4 server:/export rw\n", "@/opt/v/a.so",
         {"error: @/opt/v/a.so: on a network file system: the server of the share decides what it holds (nfs4 "
          "from server:/export, mounted on @/opt); fix: move the library onto a local file system only root can "
          "write"}},
        {"a bind mount of a user's folder", "2 1 8:1 @/home/u @/opt rw - ext4 /dev/sda1 rw\n", "@/opt/v/a.so",
         {"error: @/home/u: owned by uid 2000, not by root (the source of the bind mount on @/opt); fix: chown root "
          "@/home/u"}},
        {"a loop device over a user's file", "2 1 7:0 / @/opt rw - ext4 /dev/loop0 rw\n", "@/opt/v/a.so",
         {"error: @/home/u: owned by uid 2000, not by root (the file behind /dev/loop0, mounted on @/opt); fix: "
          "chown root @/home/u",
          "error: @/home/u/disk.img: owned by uid 2000, not by root (the file behind /dev/loop0, mounted on @/opt); "
          "fix: chown root @/home/u/disk.img"}},
        {"a bind mount of a root folder", "2 1 8:1 @/srv @/opt rw - ext4 /dev/sda1 rw\n", "@/opt/v/a.so", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        // The folders home/u and srv repeat the layout v/a.so found below opt, so the library also
        // exists at the place each bind mount leads to. Nothing is really mounted; the seam's
        // mount table alone makes the connection.
        tree.make({{"hba.conf", 0644, nullptr}, {"opt/", 0755, nullptr}, {"opt/v/", 0755, nullptr},
                   {"opt/v/a.so", 0755, nullptr}, {"home/", 0755, nullptr}, {"home/u/", 0755, nullptr},
                   {"home/u/v/", 0755, nullptr}, {"home/u/v/a.so", 0755, nullptr}, {"home/u/disk.img", 0644, nullptr},
                   {"srv/", 0755, nullptr}, {"srv/v/", 0755, nullptr}, {"srv/v/a.so", 0755, nullptr}});
        tree.fs().own(tree.at("home/u"), kOther);
        tree.fs().own(tree.at("home/u/disk.img"), kOther);
        // This replaces the seam's default table, so the root line must be given again. The "@" in
        // the sshfs source u@h:/x is expanded as well, but the same happens in the expected line,
        // so the two still match.
        tree.fs().content("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n" + tree.expand(c.mountinfo));
        // The file is set in all cases, though it matters only where /dev/loop0 is mounted. It
        // ends in a newline, as sysfs writes it, and the newline must not become part of the
        // reported path.
        tree.fs().content("/sys/block/loop0/loop/backing_file", tree.at("home/u/disk.img") + "\n");
        EXPECT_EQ(deps::checkLibrary(tree, c.library).lines, tree.expand(c.lines));
    }
}

TEST(Mounts, MountInfoLines) {
    // The lines differ in their optional fields: the second has two before the dash, the others
    // none, so the type must be found from the dash and not by a fixed position. A blank in a path
    // is written as \040.
    const std::vector<doctor::Mount> m = doctor::parseMountInfo(
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "36 35 98:0 /mnt1 /mnt/with\\040blank rw,noatime master:1 shared:2 - ext3 /dev/root rw\n"
        "short line\n"
        "40 28 98:0 / /mnt rw - ext3 /dev/root rw\n");
    // Four lines give three mounts, as the short one is skipped. ASSERT stops the test here,
    // because the lines below index into the vector.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1].mountPoint, "/mnt/with blank");
    EXPECT_EQ(m[1].root, "/mnt1");
    EXPECT_EQ(m[1].type, "ext3");
    EXPECT_EQ(m[1].source, "/dev/root");
    EXPECT_EQ(doctor::mountOf(m, "/proc/self/fd")->type, "proc");
    // Both /mnt and "/mnt/with blank" contain this path, and the deeper mount has to win.
    EXPECT_EQ(doctor::mountOf(m, "/mnt/with blank/x")->root, "/mnt1");
    // The name /mntx begins with the letters of /mnt but does not lie below it. This table has no
    // mount on "/", so no mount is left to answer.
    EXPECT_EQ(doctor::mountOf(m, "/mntx"), nullptr);
    // The second mount shows the folder /mnt1 of device 98:0. The last line mounts the same device
    // from its top on /mnt, so that folder can be reached there as /mnt + /mnt1.
    EXPECT_EQ(doctor::bindSource(m, m[1]), "/mnt/mnt1");
}

// ---- the ELF reader, over images of both classes and byte orders ----

namespace elf {

// A small shared object image: one loaded segment over the whole file, a
// dynamic section naming two needed libraries, a RUNPATH and a soname.
std::string image(bool wide, bool big) {
    // The sizes of a word, the ELF header and a program header in the 64-bit and 32-bit formats;
    // the places of everything below follow from them.
    const unsigned word = wide ? 8 : 4, ehsize = wide ? 64 : 52, phentsize = wide ? 56 : 32;
    std::string b;
    // Writes the low bytes of v at a place, growing the image with zeros where needed. The value 3
    // in two bytes becomes 03 00 in little-endian order and 00 03 in big-endian.
    const auto put = [&](size_t at, unsigned width, uint64_t v) {
        if (b.size() < at + width) b.resize(at + width, '\0');
        for (unsigned i = 0; i < width; ++i)
            b[at + (big ? width - 1 - i : i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // The length is given because the text holds zero bytes and would otherwise end at the first
    // one. The names start at offsets 1, 15, 28 and 38, which the dynamic entries below repeat;
    // changing a name means changing the length and the offsets after it.
    const std::string strings = std::string("\0libfirst.so.1\0libsecond.so\0$ORIGIN/x\0libme.so\0", 47);
    // Header, two program headers, six dynamic entries of two words, then the strings. In the
    // 64-bit image the dynamic section starts at 64 + 2 * 56 = 176 and the strings at 176 + 6 * 16
    // = 272, for 319 bytes in all.
    const size_t phoff = ehsize, dynoff = phoff + 2 * phentsize, dynentries = 6, stroff = dynoff + dynentries * 2 * word;
    // Addresses differ from file offsets by this amount, so the reader must translate the string
    // table's address through the loaded segment. Taken as an offset, it would lie far past the
    // end of the image.
    const uint64_t vbase = 0x10000;
    b.assign(ehsize, '\0');
    // The literal is split because E is a hex digit and would otherwise be read as part of the \x
    // escape.
    b.replace(0, 4, "\x7f" "ELF");
    b[4] = static_cast<char>(wide ? 2 : 1);
    b[5] = static_cast<char>(big ? 2 : 1);
    b[6] = 1;
    put(16, 2, 3);                     // ET_DYN
    put(18, 2, wide ? 62 : 3);         // x86-64 or i386
    put(wide ? 32 : 28, word, phoff);  // e_phoff
    put(wide ? 54 : 42, 2, phentsize);
    put(wide ? 56 : 44, 2, 2);
    const size_t total = stroff + strings.size();
    // Fills in type, offset, address, file size and memory size. The fields sit at different
    // places in the two classes because the 64-bit format has its flags right after the type;
    // flags and physical address stay zero.
    const auto ph = [&](size_t at, uint32_t type, uint64_t off, uint64_t size) {
        put(at, 4, type);
        put(at + (wide ? 8 : 4), word, off);
        put(at + (wide ? 16 : 8), word, vbase + off);
        put(at + (wide ? 32 : 16), word, size);
        put(at + (wide ? 40 : 20), word, size);
    };
    // Type 1 is the loaded segment, type 2 the dynamic section.
    ph(phoff, 1, 0, total);
    ph(phoff + phentsize, 2, dynoff, dynentries * 2 * word);
    // Pairs of tag and value: two needed names (1), RUNPATH (29), soname (14), then the address
    // (5) and size (10) of the string table. The names come before the table they point into, so
    // they can be resolved only after all entries are read. No null entry closes the list; the
    // segment's size bounds it.
    const uint64_t dyn[][2] = {{1, 1}, {1, 15}, {29, 28}, {14, 38}, {5, vbase + stroff}, {10, strings.size()}};
    for (size_t i = 0; i < dynentries; ++i) {
        put(dynoff + i * 2 * word, word, dyn[i][0]);
        put(dynoff + i * 2 * word + word, word, dyn[i][1]);
    }
    b.resize(stroff);
    return b + strings;
}

}  // namespace elf

TEST(ElfReader, BothClassesAndByteOrders) {
    for (bool wide : {false, true})
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "64" : "32") + (big ? " big" : " little"));
            const std::string bytes = elf::image(wide, big);
            const doctor::ElfDynamic e = doctor::readElfDynamic(bytes);
            EXPECT_EQ(e.error, "");
            EXPECT_EQ(e.elfClass, wide ? 2u : 1u);
            EXPECT_EQ(e.byteOrder, big ? 2u : 1u);
            EXPECT_EQ(e.needed, (std::vector<std::string>{"libfirst.so.1", "libsecond.so"}));
            EXPECT_TRUE(e.hasRunpath);
            EXPECT_FALSE(e.hasRpath);
            EXPECT_EQ(e.runpath, "$ORIGIN/x");
            EXPECT_EQ(e.soname, "libme.so");
            // The same name is expected for both byte orders, which holds only if the machine
            // number is read in the image's own order.
            EXPECT_EQ(doctor::multiarchOf(e), wide ? "x86_64-linux-gnu" : "i386-linux-gnu");
            // Cut short anywhere, it is read no further than its bytes.
            for (size_t n = 0; n < bytes.size(); ++n) {
                // A cut image must give an error or fewer than two needed names. The last cut is
                // exempt: it lacks just the zero byte after the soname, so both needed names are
                // still whole.
                const doctor::ElfDynamic cut = doctor::readElfDynamic(bytes.substr(0, n));
                EXPECT_TRUE(!cut.error.empty() || cut.needed.size() < 2 || n >= bytes.size() - 1) << n;
            }
        }
}

TEST(ElfReader, CountsAndPlacesThatDoNotFit) {
    // The 64-bit little-endian image, since the offsets in the table below and the byte order of
    // the patching loop hold for that form alone.
    const std::string good = elf::image(true, false);
    struct Case {
        const char *name;
        size_t at;      // where to write
        unsigned width;
        uint64_t value;
        const char *error;
    };
    // Start of the dynamic section: entry i lies at dyn + i * 16, its value 8 bytes further on. So
    // dyn + 4 * 16 + 8 is the string table's address and dyn + 5 * 16 + 8 its size.
    const size_t dyn = 64 + 2 * 56;
    const Case cases[] = {
        {"program headers past the end", 56, 2, 0xffff, "its program headers lie outside the file"},
        {"dynamic section past the end", 64 + 56 + 8, 8, 1u << 30, "its dynamic section lies outside the file"},
        {"string table size past the segment", dyn + 5 * 16 + 8, 8, 1u << 20, "its string table lies outside the file"},
        {"a needed name past its table", dyn + 8, 8, 4096, "a needed name lies outside its string table"},
        {"string table at an address nothing maps", dyn + 4 * 16 + 8, 8, 0x999999, "its string table lies outside the file"},
    };
    // Each case damages one field of a new copy, so the error can be put down to that field.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        for (unsigned i = 0; i < c.width; ++i) bytes[c.at + i] = static_cast<char>((c.value >> (8 * i)) & 0xff);
        EXPECT_EQ(doctor::readElfDynamic(bytes).error, c.error);
    }
    EXPECT_EQ(doctor::readElfDynamic("#!/bin/sh\n").error, "not an ELF file");
}

// The fixtures as the compiler built them for this target.
TEST(ElfReader, BuiltFixtures) {
    // The run path must come back as stored, with $ORIGIN not yet replaced, since its meaning
    // depends on where the library lies.
    const doctor::ElfDynamic runpath = doctor::readElfDynamic(cxstest::readFile(CXS_NEEDS_DEP));
    EXPECT_EQ(runpath.error, "");
    EXPECT_EQ(runpath.runpath, "$ORIGIN/deps");
    EXPECT_FALSE(runpath.hasRpath);
    // Contains, not equality, because the toolchain may add other needed libraries, such as the C
    // library or a sanitizer's runtime.
    EXPECT_THAT(runpath.needed, ::testing::Contains("libcxs_dep.so"));
    const doctor::ElfDynamic rpath = doctor::readElfDynamic(cxstest::readFile(CXS_NEEDS_DEP_RPATH));
    // Both folders come back as one string with the colon between them; splitting is left to the
    // caller.
    EXPECT_EQ(rpath.rpath, "$ORIGIN/old:/nonexistent/cxs");
    EXPECT_FALSE(rpath.hasRunpath);
    // The name depends on the machine the tests are built for, so the test asks only that there is
    // one.
    EXPECT_FALSE(doctor::multiarchOf(rpath).empty());
}

}  // namespace
