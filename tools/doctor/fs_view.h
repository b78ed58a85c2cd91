// The file system as the doctor's checks see it; realFs() is the real one.
// Tests give their own to say who owns what without being root.
#ifndef CXS_DOCTOR_FS_VIEW_H
#define CXS_DOCTOR_FS_VIEW_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace doctor {

struct FsView {
    virtual ~FsView() = default;
    // As lstat(2): 0 with *st filled, or the error number.
    virtual int lstat(const std::string &path, struct stat *st) const = 0;
    // As readlink(2), whole: 0 with the link's text in *target, or the error number.
    virtual int readlink(const std::string &path, std::string *target) const = 0;
    // The whole content of the file path leads to (links followed, as open(2)
    // does): 0, or the error number; EFBIG for a file over maxBytes.
    virtual int readFile(const std::string &path, size_t maxBytes, std::string *content) const = 0;
    // The real user id of the process running the checks.
    virtual uid_t getuid() const = 0;
};

// The real file system and user id. Lives for the whole process.
const FsView &realFs();

}  // namespace doctor

#endif
