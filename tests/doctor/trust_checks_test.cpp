// Trust checks of a vendor library list over a real folder tree whose
// owners the test names through the file-system seam, so no root is needed.
#include "trust_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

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
        tree_.fs().own(tree_.at("lib/theirs.so"), kOther);
        tree_.fs().own(tree_.at("vendor"), kUser);
    }

    const std::vector<std::string> libraries_ = {"@/lib/groupw.so", "@/lib/theirs.so", "@/open/a.so",
                                                 "@/open/b.so",     "@/tmp/c.so",      "libsimhba.so",
                                                 "lib/good.so",     "@/lib/link.so"};
    Tree tree_;
};

TEST_F(UnsafeList, SystemListMakesEveryFindingFatal) {
    EXPECT_EQ(tree_.check("@/etc/hba.conf", libraries_, true),
              tree_.expand({
                  "error: @/lib/groupw.so: writable by its group; fix: chmod g-w @/lib/groupw.so",
                  "error: @/lib/theirs.so: owned by uid 2000, not by root; fix: chown root @/lib/theirs.so",
                  "error: @/open: writable by its group and by others; fix: chmod go-w @/open",
                  "error: @/tmp: writable by its group and by others, sticky bit or not; fix: chmod go-w @/tmp",
                  "error: libsimhba.so: bare file name, found through the loader's search path, which the server's "
                  "environment (LD_LIBRARY_PATH) can change; fix: use an absolute path",
                  "error: lib/good.so: relative path, resolved from the server's working directory; fix: use an "
                  "absolute path",
                  "error: @/lib/link.so: symbolic link to @/vendor/real.so; fix: list @/vendor/real.so instead",
                  "error: @/vendor: owned by uid 1000, not by root; fix: chown root @/vendor",
              }));
}

TEST_F(UnsafeList, BuildTreeListMakesOwnershipFindingsNotes) {
    // The running user may own a build tree: the vendor folder is no finding.
    EXPECT_EQ(tree_.check("@/etc/hba.conf", libraries_, false),
              tree_.expand({
                  "note: @/lib/groupw.so: writable by its group; fix: chmod g-w @/lib/groupw.so",
                  "note: @/lib/theirs.so: owned by uid 2000, not by root; fix: chown root @/lib/theirs.so",
                  "note: @/open: writable by its group and by others; fix: chmod go-w @/open",
                  "note: @/tmp: writable by its group and by others, sticky bit or not; fix: chmod go-w @/tmp",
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
    for (bool systemList : {true, false})
        EXPECT_EQ(tree.check("@/etc/hba.conf", {"@/lib/one.so", "@/lib/two.so"}, systemList),
                  std::vector<std::string>{})
            << "system list " << systemList;
}

// Each case gets a fresh copy of one small tree, changes it and checks a list.
struct Case {
    const char *name;
    std::function<void(Tree &)> change;
    std::string list;
    std::vector<std::string> libraries;
    bool systemList;
    std::vector<std::string> lines;
};

const std::vector<Tree::Entry> kCaseTree = {
    {"etc/", 0755, nullptr},     {"etc/hba.conf", 0644, nullptr}, {"etc/hba.link", 0, "hba.conf"},
    {"lib/", 0755, nullptr},     {"lib/one.so", 0755, nullptr},   {"usr/", 0755, nullptr},
    {"usr/lib/", 0775, nullptr}, {"usr/lib/x.so", 0755, nullptr}, {"lib2", 0, "usr/lib"},
    {"open/", 0777, nullptr},    {"loop/", 0755, nullptr},        {"loop/a", 0, "b"},
    {"loop/b", 0, "./a"}};

TEST(TrustChecks, EdgesOfTheRules) {
    const auto nothing = [](Tree &) {};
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        tree.make(kCaseTree);
        c.change(tree);
        EXPECT_EQ(tree.check(c.list, c.libraries, c.systemList), tree.expand(c.lines));
    }
}

TEST(TrustFindingLine, OutsideBytesAreShownNotSent) {
    EXPECT_EQ(formatTrustFinding({"/opt/v/lib.so", "writable by others", "chmod o-w /opt/v/lib.so", true}),
              "error: /opt/v/lib.so: writable by others; fix: chmod o-w /opt/v/lib.so");
    EXPECT_EQ(formatTrustFinding({"/x\r\n\x1b[2J\xc3\xa9", "p", "f", false}),
              "note: '/x\\x0d\\x0a\\x1b[2J\\xc3\\xa9': p; fix: f");
    EXPECT_EQ(formatTrustFinding({"", "p", "f", true}), "error: '': p; fix: f");
}

TEST(RealFs, AnswersAsTheSystemCalls) {
    const std::string dir = cxstest::makeTempDir("trust-real");
    const std::string file = dir + "/f";
    cxstest::writeFile(file, "x");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(symlink("f", (dir + "/l").c_str()), 0);
    const doctor::FsView &fs = doctor::realFs();

    struct stat st;
    ASSERT_EQ(fs.lstat(file, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, getuid());
    ASSERT_EQ(fs.lstat(dir + "/l", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(fs.getuid(), getuid());

    std::string target;
    EXPECT_EQ(fs.readlink(dir + "/l", &target), 0);
    EXPECT_EQ(target, "f");
    EXPECT_EQ(fs.readlink(file, &target), EINVAL);
    EXPECT_EQ(fs.lstat(dir + "/missing", &st), ENOENT);
    EXPECT_EQ(fs.lstat(std::string(file + '\0' + "x"), &st), EINVAL);
}

}  // namespace
