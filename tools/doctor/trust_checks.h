// Who can change what the library loads. Every library of the vendor list
// runs inside the server with the server's rights, so a list, a library, a
// library it needs, or a folder on their paths that someone else can write
// is a way into the server. The rules are the ones sshd applies with
// StrictModes: every component from "/" down is owned by root and not
// writable by group or others (a sticky folder is no exception); and, as the
// loader's secure-execution rules teach, a library named without an absolute
// path is whatever the server's environment makes of it. A file is also only
// as safe as the file system it lies on: a path through /proc, FUSE, a
// network share, a bind mount or a loop device are judged by who decides
// what they show.
#ifndef CXS_DOCTOR_TRUST_CHECKS_H
#define CXS_DOCTOR_TRUST_CHECKS_H

#include <set>
#include <string>
#include <vector>

#include "dependencies.h"
#include "fs_view.h"

namespace doctor {

struct TrustFinding {
    std::string path;     // the path as named, or the folder that is at fault (raw bytes)
    std::string problem;  // what is wrong, without the path; outside texts in it are shown safely
    std::string fix;      // what the administrator does: a command or an instruction
    bool fatal;           // true: the doctor must exit non-zero; false: a note
};

struct TrustRequest {
    std::string listPath;
    std::vector<std::string> libraryPaths;  // as the list names them
    // The list the deliverable reads: every finding is fatal and only root
    // may own a component. Otherwise (the test copy's list in a build tree)
    // the user running the checks may own them too, and ownership and
    // permission findings are notes; every other finding stays fatal.
    bool systemList = false;
    std::string readBy;          // the library file that reads this list, checked as a library; may be empty
    bool dependencies = true;    // also the libraries each one needs (read from its ELF file)
    LoaderSearch search;         // where the loader looks for them
};

struct TrustReport {
    std::vector<TrustFinding> findings;
    // The library paths (as the list names them) that have a fatal finding
    // on their own path or on anything they make the loader load: never load them.
    std::set<std::string> untrusted;
};

// Checks the list file, the reading library, and every library path (in that
// order, each path from "/" down, then its dependencies). A component shared
// by several paths is reported once. A missing file is no finding here (the
// per-line report explains it), but the folders above it are checked:
// whoever can write them can put it there.
TrustReport checkTrust(const TrustRequest &request, const FsView &fs);

// checkTrust's findings for a list and its library paths.
std::vector<TrustFinding> checkListTrust(const std::string &listPath, const std::vector<std::string> &libraryPaths,
                                         bool systemList, const FsView &fs);

// "error: PATH: PROBLEM; fix: FIX" or "note: ..." on one line, no line end.
// A path with bytes outside a plain set is single-quoted, and control and
// non-ASCII bytes in it are written as \xNN, so no outside text reaches the
// terminal as it is.
std::string formatTrustFinding(const TrustFinding &f);

// A path as formatTrustFinding shows it.
std::string shownPath(const std::string &path);

}  // namespace doctor

#endif
