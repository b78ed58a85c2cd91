// Real folder trees for the doctor's trust tests, and a file-system seam
// over them: the tree below a test's folder is owned by root unless the test
// says otherwise, and every folder above it reads as a root-owned 0755 one.
// So ownership by root is checked without being root, whatever the folders
// above the build tree are like.
#ifndef CXS_TESTS_DOCTOR_TRUST_TREE_H
#define CXS_TESTS_DOCTOR_TRUST_TREE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"
#include "trust_checks.h"

namespace cxstest {

const uid_t kUser = 1000;   // who runs the checks in these tests
const uid_t kOther = 2000;  // some other user

class OwnedFs : public doctor::FsView {
public:
    // uid: who runs the checks, as the seam reports it.
    OwnedFs(std::string root, uid_t uid) : root_(std::move(root)), uid_(uid) {}
    void own(const std::string &path, uid_t uid) { owners_[path] = uid; }
    void deny(const std::string &path, int err) { denied_[path] = err; }
    // What a file reads as, in place of its real content (the mount table,
    // a loop device's backing file).
    void content(const std::string &path, const std::string &text) { contents_[path] = text; }

    int lstat(const std::string &path, struct stat *st) const override {
        if (denied_.count(path) != 0) return denied_.at(path);
        if (isAboveRoot(path)) {
            memset(st, 0, sizeof *st);
            st->st_mode = S_IFDIR | 0755;
            return 0;
        }
        const int err = doctor::realFs().lstat(path, st);
        if (err == 0) st->st_uid = owners_.count(path) != 0 ? owners_.at(path) : 0;
        return err;
    }
    int readlink(const std::string &path, std::string *target) const override {
        return doctor::realFs().readlink(path, target);
    }
    int readFile(const std::string &path, size_t maxBytes, std::string *text) const override {
        if (contents_.count(path) != 0) {
            *text = contents_.at(path);
            return 0;
        }
        return doctor::realFs().readFile(path, maxBytes, text);
    }
    uid_t getuid() const override { return uid_; }

private:
    bool isAboveRoot(const std::string &path) const {
        return path == "/" || (root_.size() > path.size() && root_.compare(0, path.size(), path) == 0 &&
                               root_[path.size()] == '/');
    }

    std::string root_;
    uid_t uid_;
    std::map<std::string, uid_t> owners_;
    std::map<std::string, int> denied_;
    // One local file system, whatever this machine has mounted.
    std::map<std::string, std::string> contents_ = {
        {"/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"}};
};

// A real folder tree made for one test, and the seam over it.
class TrustTree {
public:
    TrustTree() : root_(makeTempDir("trust")), fs_(root_, kUser) {}

    std::string at(const std::string &relative) const { return root_ + "/" + relative; }
    OwnedFs &fs() { return fs_; }

    // One entry a row, in order: a path ending in "/" is a folder, a row with
    // a target a symbolic link, any other a file.
    struct Entry {
        std::string path;
        mode_t mode;
        const char *linkTo;
    };
    void make(const std::vector<Entry> &entries) {
        for (const Entry &e : entries) {
            if (e.linkTo != nullptr)
                link(e.path, e.linkTo);
            else if (e.path.back() == '/')
                folder(e.path.substr(0, e.path.size() - 1), e.mode);
            else
                file(e.path, e.mode);
        }
    }

    // Each "@" of a text stands for the tree's folder.
    std::string expand(std::string text) const {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root_.size()))
            text.replace(at, 1, root_);
        return text;
    }
    std::vector<std::string> expand(std::vector<std::string> texts) const {
        for (std::string &text : texts) text = expand(text);
        return texts;
    }

    // The findings of a list as lines ("@" expanded in the paths given);
    // each fatal flag agrees with its line's first word.
    std::vector<std::string> check(const std::string &list, const std::vector<std::string> &libraries,
                                   bool systemList) {
        const std::vector<doctor::TrustFinding> findings =
            doctor::checkListTrust(expand(list), expand(libraries), systemList, fs_);
        std::vector<std::string> lines;
        for (const doctor::TrustFinding &f : findings) {
            lines.push_back(doctor::formatTrustFinding(f));
            EXPECT_EQ(f.fatal, lines.back().rfind("error: ", 0) == 0) << lines.back();
        }
        return lines;
    }

    void chmodTo(const std::string &relative, mode_t mode) {
        if (chmod(at(relative).c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + at(relative));
    }

private:
    void folder(const std::string &relative, mode_t mode) {
        if (mkdir(at(relative).c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot make " + at(relative));
        chmodTo(relative, mode);
    }
    void file(const std::string &relative, mode_t mode) {
        writeFile(at(relative), "x");
        chmodTo(relative, mode);
    }
    void link(const std::string &relative, const std::string &target) {
        if (symlink(target.c_str(), at(relative).c_str()) != 0)
            throw std::runtime_error("cannot link " + at(relative));
    }

    std::string root_;
    OwnedFs fs_;
};

}  // namespace cxstest

#endif
