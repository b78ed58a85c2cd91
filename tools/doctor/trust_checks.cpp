#include "trust_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <system_error>

#include "mounts.h"

namespace doctor {
namespace {

// The kernel follows at most this many links while resolving one path.
const int kMaxLinks = 40;
// Bind mounts and loop devices lead to further paths; this far and no further.
const int kMaxSourceDepth = 8;

// What a checked path is to the server: it decides the fixes, and whether a
// link as the last component is a finding (the list and its libraries are
// named by the administrator; what the loader finds is whatever it is).
enum class Role { List, Library, Found };

// Bytes that stay as they are, unquoted, in a line and in a pasted command.
bool plainByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("/._-+,:@%=", c) != nullptr);
}

std::string joinPath(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The names between slashes, without empty ones and ".".
std::deque<std::string> componentsOf(const std::string &path) {
    std::deque<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".") names.push_back(name);
        start = slash + 1;
    }
    return names;
}

struct Writable {
    mode_t bits;
    const char *who;
    const char *chmod;
};
const Writable kWritable[] = {
    {S_IWGRP | S_IWOTH, "its group and by others", "go-w"},
    {S_IWGRP, "its group", "g-w"},
    {S_IWOTH, "others", "o-w"},
};

// File systems whose content someone other than this machine's root decides.
struct ForeignFs {
    const char *type;  // a type, or a prefix ending in '.'
    const char *what;
};
const ForeignFs kForeign[] = {
    {"fuse", "a FUSE file system: the program serving it decides what it holds"},
    {"fuseblk", "a FUSE file system: the program serving it decides what it holds"},
    {"fuse.", "a FUSE file system: the program serving it decides what it holds"},
    {"nfs", "a network file system: the server of the share decides what it holds"},
    {"nfs4", "a network file system: the server of the share decides what it holds"},
    {"cifs", "a network file system: the server of the share decides what it holds"},
    {"smb3", "a network file system: the server of the share decides what it holds"},
    {"ceph", "a network file system: the server of the share decides what it holds"},
    {"glusterfs", "a network file system: the server of the share decides what it holds"},
    {"afs", "a network file system: the server of the share decides what it holds"},
    {"9p", "a shared folder of another system: that system decides what it holds"},
    {"virtiofs", "a shared folder of another system: that system decides what it holds"},
};

const ForeignFs *foreignFs(const std::string &type) {
    for (const ForeignFs &f : kForeign) {
        const size_t n = strlen(f.type);
        if (f.type[n - 1] == '.' ? type.compare(0, n, f.type) == 0 : type == f.type) return &f;
    }
    return nullptr;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

class Checker {
public:
    Checker(const FsView &fs, bool systemList) : fs_(fs), system_(systemList) {
        std::string text;
        if (fs.readFile("/proc/self/mountinfo", 16u << 20, &text) == 0) mounts_ = parseMountInfo(text);
    }

    // Checks one path; true when a fatal finding concerns it (on it, on a
    // folder above it, or on what it is mounted from), also one found before.
    // context, when given, is added to each finding's problem.
    bool checkNamed(const std::string &path, Role role, const std::string &context = "") {
        const auto known = named_.find(path);
        if (known != named_.end()) {
            blocked_ = blocked_ || known->second;
            return known->second;
        }
        const bool outerBlocked = blocked_;
        const std::string outerContext = context_;
        const Role outerRole = role_;
        blocked_ = false;
        context_ = context.empty() ? outerContext : context;
        role_ = role;
        named_[path] = false;  // a path met again while it is being checked adds nothing
        check(path);
        const bool mine = blocked_;
        named_[path] = mine;
        blocked_ = outerBlocked || mine;
        context_ = outerContext;
        role_ = outerRole;
        return mine;
    }

    void note(const std::string &path, std::string problem, std::string fix) {
        findings_.push_back(TrustFinding{path, std::move(problem), std::move(fix), false});
    }

    std::vector<TrustFinding> take() { return std::move(findings_); }

private:
    const char *what() const { return role_ == Role::List ? "the list" : "the library"; }

    void check(const std::string &path) {
        if (path.empty() || path[0] != '/') {
            const bool searched = role_ == Role::Library && path.find('/') == std::string::npos;
            add(false, path,
                searched ? "bare file name, found through the loader's search path, which the server's "
                           "environment (LD_LIBRARY_PATH) can change"
                         : "relative path, resolved from the server's working directory",
                "use an absolute path");
            return;
        }
        size_t linkAt = std::string::npos;
        bool stopped = false;
        const std::string leadsTo = walk(path, &linkAt, &stopped);
        if (linkAt != std::string::npos && role_ != Role::Found) {
            const std::string fix = role_ == Role::Library ? "list " + shownPath(leadsTo) + " instead"
                                                           : "replace the link with a copy of " + shownPath(leadsTo);
            findings_.insert(findings_.begin() + static_cast<std::ptrdiff_t>(linkAt),
                             TrustFinding{path, problem("symbolic link to " + shownPath(leadsTo)), fix, true});
            blocked_ = true;
        }
        if (!stopped) checkMount(path, leadsTo);
    }

    // ownership: an owner or permission finding, a note for a non-system list.
    void add(bool ownership, const std::string &path, const std::string &text, std::string fix) {
        const bool fatal = system_ || !ownership;
        findings_.push_back(TrustFinding{path, problem(text), std::move(fix), fatal});
        blocked_ = blocked_ || fatal;
    }

    std::string problem(const std::string &text) const {
        return context_.empty() ? text : text + " (" + context_ + ")";
    }

    // Follows path from "/" down as the kernel resolves it and judges every
    // component that is not a link. Returns where the path leads, as far as
    // it could be followed; *linkAt is the place for the link finding when
    // the last component is a link (folder links are only followed: their
    // folder and their target are what can be changed, and both are judged).
    // *stopped: the walk ended at a finding that leaves nothing to follow.
    std::string walk(const std::string &path, size_t *linkAt, bool *stopped) {
        std::string current = "/";
        std::deque<std::string> rest = componentsOf(path);
        if (!judge(current)) {
            *stopped = true;
            return current;
        }
        int links = 0;
        while (!rest.empty()) {
            const std::string name = rest.front();
            rest.pop_front();
            if (name == "..") {
                current = parentOf(current);
                continue;
            }
            const std::string next = joinPath(current, name);
            if (next == "/proc") {
                // /proc/self and its links name whoever looks: the doctor
                // would judge its own folders, the server loads from its own.
                add(false, path,
                    "a path through /proc, which shows each process its own view: the server resolves it in its "
                    "own process, not as doctor sees it",
                    "name the file by its real path");
                *linkAt = std::string::npos;
                *stopped = true;
                return next;
            }
            struct stat st;
            int err = fs_.lstat(next, &st);
            std::string target;
            bool link = err == 0 && S_ISLNK(st.st_mode);
            if (link) {
                err = fs_.readlink(next, &target);
                // A link whose target cannot be read (replaced by a folder since
                // it was looked at, or a user-mode emulator showing the host's
                // link over its own folder): the folder the name leads to now,
                // reached with a trailing slash, is examined in its place.
                struct stat folder;
                if (err == EINVAL && fs_.lstat(next + "/", &folder) == 0 && S_ISDIR(folder.st_mode)) {
                    st = folder;
                    err = 0;
                    link = false;
                }
            }
            if (link) {
                if (rest.empty() && *linkAt == std::string::npos) *linkAt = findings_.size();
                if (++links > kMaxLinks) {
                    // A loop leads nowhere worth naming as the link's target.
                    *linkAt = std::string::npos;
                    add(false, path, "more than 40 symbolic links to follow", "name the file itself");
                    *stopped = true;
                    return next;
                }
                if (err != 0) {
                    cannotExamine(next, err);
                    *stopped = true;
                    return next;
                }
                const std::deque<std::string> more = componentsOf(target);
                rest.insert(rest.begin(), more.begin(), more.end());
                if (!target.empty() && target[0] == '/') current = "/";
                continue;
            }
            if (err != 0) {
                // A missing name is the per-line report's to explain; what
                // could be checked above it has been.
                if (err != ENOENT && err != ENOTDIR) cannotExamine(next, err);
                std::string leadsTo = next;
                for (const std::string &later : rest) leadsTo = joinPath(leadsTo, later);
                return leadsTo;
            }
            current = next;
            judgeStat(current, st);
        }
        return current;
    }

    bool judge(const std::string &path) {
        struct stat st;
        const int err = fs_.lstat(path, &st);
        if (err != 0) {
            cannotExamine(path, err);
            return false;
        }
        judgeStat(path, st);
        return true;
    }

    void judgeStat(const std::string &path, const struct stat &st) {
        const auto known = judged_.find(path);
        if (known != judged_.end()) {
            blocked_ = blocked_ || known->second;
            return;
        }
        const bool outer = blocked_;
        blocked_ = false;
        const bool ownerTrusted = st.st_uid == 0 || (!system_ && st.st_uid == fs_.getuid());
        if (!ownerTrusted)
            add(true, path, "owned by uid " + std::to_string(st.st_uid) + ", not by root",
                "chown root " + shownPath(path));
        const mode_t writable = st.st_mode & (S_IWGRP | S_IWOTH);
        // The sticky bit only stops others from removing what is there; they
        // can still put a file where a library is looked for. A sticky folder
        // is shared on purpose (/tmp): taking its write bits would break the
        // machine, so what lies in it has to move instead.
        const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        for (const Writable &w : kWritable) {
            if (writable != w.bits) continue;
            add(true, path, std::string("writable by ") + w.who + (sticky ? ", sticky bit or not" : ""),
                sticky ? std::string("move ") + what() + " into a folder only root can write"
                       : std::string("chmod ") + w.chmod + " " + shownPath(path));
        }
        judged_[path] = blocked_;
        blocked_ = outer || blocked_;
    }

    void cannotExamine(const std::string &path, int err) {
        if (judged_.count(path) != 0) return;
        const bool outer = blocked_;
        blocked_ = false;
        add(true, path, "cannot be examined: " + std::generic_category().message(err), "run doctor as root");
        judged_[path] = blocked_;
        blocked_ = outer || blocked_;
    }

    // The file system that leadsTo (where path leads) lies on.
    void checkMount(const std::string &path, const std::string &leadsTo) {
        const Mount *m = mountOf(mounts_, leadsTo);
        if (m == nullptr) return;
        const std::string on = " (" + m->type + " from " + shownPath(m->source) + ", mounted on " +
                               shownPath(m->mountPoint) + ")";
        if (m->type == "proc") {
            add(false, path, "on a proc file system, which shows each process its own view" + on,
                "name the file by its real path");
            return;
        }
        if (const ForeignFs *f = foreignFs(m->type)) {
            add(false, path, std::string("on ") + f->what + on,
                std::string("move ") + what() + " onto a local file system only root can write");
            return;
        }
        if (depth_ >= kMaxSourceDepth) return;
        ++depth_;
        const std::string below = leadsTo.substr(m->mountPoint == "/" ? 0 : m->mountPoint.size());
        if (m->root != "/") {
            // A bind mount shows a folder that lies elsewhere: whoever can
            // write there changes what is here. (A root that no other mount
            // shows is a subvolume or a mount made in another namespace: it
            // has no place here to check.)
            const std::string source = bindSource(mounts_, *m);
            if (!source.empty()) {
                const std::string there = (source == "/" ? "" : source) + below;
                checkNamed(there.empty() ? "/" : there, Role::Found,
                           "the source of the bind mount on " + shownPath(m->mountPoint));
            }
        } else if (m->source.compare(0, 9, "/dev/loop") == 0 && m->source.find('/', 5) == std::string::npos) {
            // A loop device shows a file: whoever can write the file changes
            // the whole file system.
            std::string backing;
            const std::string device = m->source.substr(5);
            if (fs_.readFile("/sys/block/" + device + "/loop/backing_file", 4096, &backing) == 0 &&
                !trimmed(backing).empty())
                checkNamed(trimmed(backing), Role::Found,
                           "the file behind " + shownPath(m->source) + ", mounted on " + shownPath(m->mountPoint));
        }
        --depth_;
    }

    const FsView &fs_;
    const bool system_;
    std::vector<Mount> mounts_;
    std::map<std::string, bool> named_;   // paths checked, and whether they had a fatal finding
    std::map<std::string, bool> judged_;  // components judged, the same
    std::vector<TrustFinding> findings_;
    bool blocked_ = false;  // a fatal finding concerns the path being checked
    std::string context_;
    Role role_ = Role::List;
    int depth_ = 0;
};

struct RealFs : FsView {
    int lstat(const std::string &path, struct stat *st) const override {
        if (path.find('\0') != std::string::npos) return EINVAL;
        return ::lstat(path.c_str(), st) == 0 ? 0 : errno;
    }
    int readlink(const std::string &path, std::string *target) const override {
        if (path.find('\0') != std::string::npos) return EINVAL;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n < 0) return errno;
        // A text that fills the buffer may have been cut.
        if (static_cast<size_t>(n) >= sizeof buffer) return ENAMETOOLONG;
        target->assign(buffer, static_cast<size_t>(n));
        return 0;
    }
    int readFile(const std::string &path, size_t maxBytes, std::string *content) const override {
        if (path.find('\0') != std::string::npos) return EINVAL;
        // O_NONBLOCK: a FIFO planted where a file is looked for must not stop the doctor.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return errno;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            return err;
        }
        content->clear();
        char buffer[65536];
        int err = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (n == 0) break;
            if (content->size() + static_cast<size_t>(n) > maxBytes) {
                err = EFBIG;
                break;
            }
            content->append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        return err;
    }
    uid_t getuid() const override { return ::getuid(); }
};

}  // namespace

std::string shownPath(const std::string &path) {
    bool plain = !path.empty();
    for (unsigned char c : path) plain = plain && plainByte(c);
    if (plain) return path;
    std::string out = "'";
    for (unsigned char c : path) {
        if (c == '\'') {
            out += "'\\''";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

TrustReport checkTrust(const TrustRequest &request, const FsView &fs) {
    Checker checker(fs, request.systemList);
    TrustReport report;
    checker.checkNamed(request.listPath, Role::List);
    if (!request.readBy.empty()) checker.checkNamed(request.readBy, Role::Library);
    bool searched = false;
    for (const std::string &library : request.libraryPaths) {
        bool fatal = checker.checkNamed(library, Role::Library);
        if (request.dependencies && !library.empty() && library[0] == '/') {
            const DependencyScan scan = scanDependencies(library, fs, request.search);
            searched = searched || scan.searchedByName;
            for (const Dependency &d : scan.dependencies) {
                const std::string why = "searched for " + shownPath(d.name) + ", needed by " + shownPath(d.neededBy);
                for (const SearchedFolder &f : d.searched)
                    fatal = checker.checkNamed(f.folder, Role::Found, why + ", " + f.why) || fatal;
                if (!d.found.empty())
                    fatal = checker.checkNamed(d.found, Role::Found, "needed by " + shownPath(d.neededBy)) || fatal;
            }
        }
        if (fatal) report.untrusted.insert(library);
    }
    if (searched)
        checker.note("LD_LIBRARY_PATH",
                     "the server's environment can name folders that the loader searches first for the libraries "
                     "the listed ones need; doctor cannot see it",
                     "start the server without LD_LIBRARY_PATH");
    report.findings = checker.take();
    return report;
}

std::vector<TrustFinding> checkListTrust(const std::string &listPath, const std::vector<std::string> &libraryPaths,
                                         bool systemList, const FsView &fs) {
    TrustRequest request;
    request.listPath = listPath;
    request.libraryPaths = libraryPaths;
    request.systemList = systemList;
    return checkTrust(request, fs).findings;
}

std::string formatTrustFinding(const TrustFinding &f) {
    return std::string(f.fatal ? "error: " : "note: ") + shownPath(f.path) + ": " + f.problem + "; fix: " + f.fix;
}

const FsView &realFs() {
    static const RealFs fs;
    return fs;
}

}  // namespace doctor
