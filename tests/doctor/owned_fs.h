// A file-system seam for the doctor's tests: the real tree below a test's
// folder, owned by root unless the test says otherwise, and every folder
// above it read as a root-owned 0755 one. So ownership by root is checked
// without being root, whatever the folders above the build tree are like.
#ifndef CXS_TESTS_DOCTOR_OWNED_FS_H
#define CXS_TESTS_DOCTOR_OWNED_FS_H

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>

#include "trust_checks.h"

namespace cxstest {

class OwnedFs : public doctor::FsView {
public:
    // uid: who runs the checks, as the seam reports it.
    OwnedFs(std::string root, uid_t uid) : root_(std::move(root)), uid_(uid) {}
    void own(const std::string &path, uid_t uid) { owners_[path] = uid; }
    void deny(const std::string &path, int err) { denied_[path] = err; }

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
};

}  // namespace cxstest

#endif
