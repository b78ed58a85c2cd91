// Who can change what the library loads. Every library of the vendor list
// runs inside the server with the server's rights, so a list, a library or a
// folder on their paths that someone else can write is a way into the server.
// The rules are the ones sshd applies with StrictModes: every component from
// "/" down is owned by root and not writable by group or others (a sticky
// folder is no exception); and, as the loader's secure-execution rules teach,
// a library named without an absolute path is whatever the server's
// environment makes of it.
#ifndef CXS_DOCTOR_TRUST_CHECKS_H
#define CXS_DOCTOR_TRUST_CHECKS_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace doctor {

struct TrustFinding {
    std::string path;     // the path as named, or the folder that is at fault (raw bytes)
    std::string problem;  // what is wrong, without the path; outside texts in it are shown safely
    std::string fix;      // what the administrator does: a command or an instruction
    bool fatal;           // true: the doctor must exit non-zero; false: a note
};

// The file system as the checks see it; realFs() is the real one. Tests give
// their own to say who owns what without being root.
struct FsView {
    virtual ~FsView() = default;
    // As lstat(2): 0 with *st filled, or the error number.
    virtual int lstat(const std::string &path, struct stat *st) const = 0;
    // As readlink(2), whole: 0 with the link's text in *target, or the error number.
    virtual int readlink(const std::string &path, std::string *target) const = 0;
    // The real user id of the process running the checks.
    virtual uid_t getuid() const = 0;
};

// Checks the list file and every library path it names (in that order, each
// path from "/" down). systemList: the list the deliverable reads; every
// finding is fatal and only root may own a component. Otherwise (the test
// copy's list in a build tree) the user running the checks may own them too,
// and ownership and permission findings are notes; a relative path or a
// symbolic link stays fatal. A component shared by several paths is reported
// once. A missing file is no finding here (the per-line report explains it),
// but the folders above it are checked: whoever can write them can put it there.
std::vector<TrustFinding> checkListTrust(const std::string &listPath, const std::vector<std::string> &libraryPaths,
                                         bool systemList, const FsView &fs);

// "error: PATH: PROBLEM; fix: FIX" or "note: ..." on one line, no line end.
// A path with bytes outside a plain set is single-quoted, and control and
// non-ASCII bytes in it are written as \xNN, so no outside text reaches the
// terminal as it is.
std::string formatTrustFinding(const TrustFinding &f);

// The real file system and user id. Lives for the whole process.
const FsView &realFs();

}  // namespace doctor

#endif
