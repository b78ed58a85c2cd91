#include "trust_checks.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>
#include <system_error>

namespace doctor {
namespace {

// The kernel follows at most this many links while resolving one path.
const int kMaxLinks = 40;

enum class Role { List, Library };

// Bytes that stay as they are, unquoted, in a line and in a pasted command.
bool plainByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && strchr("/._-+,:@%=", c) != nullptr);
}

std::string shown(const std::string &path) {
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

class Checker {
public:
    Checker(const FsView &fs, bool systemList) : fs_(fs), system_(systemList) {}

    void checkNamed(const std::string &path, Role role) {
        if (!named_.insert(path).second) return;
        if (path.empty() || path[0] != '/') {
            const bool searched = role == Role::Library && path.find('/') == std::string::npos;
            add(false, path,
                searched ? "bare file name, found through the loader's search path, which the server's "
                           "environment (LD_LIBRARY_PATH) can change"
                         : "relative path, resolved from the server's working directory",
                "use an absolute path");
            return;
        }
        size_t linkAt = std::string::npos;
        const std::string leadsTo = walk(path, &linkAt);
        if (linkAt == std::string::npos) return;
        const std::string fix = role == Role::Library ? "list " + shown(leadsTo) + " instead"
                                                      : "replace the link with a copy of " + shown(leadsTo);
        findings_.insert(findings_.begin() + static_cast<std::ptrdiff_t>(linkAt),
                         TrustFinding{path, "symbolic link to " + shown(leadsTo), fix, true});
    }

    std::vector<TrustFinding> take() { return std::move(findings_); }

private:
    // ownership: an owner or permission finding, a note for a non-system list.
    void add(bool ownership, const std::string &path, std::string problem, std::string fix) {
        findings_.push_back(TrustFinding{path, std::move(problem), std::move(fix), system_ || !ownership});
    }

    // Follows path from "/" down as the kernel resolves it and judges every
    // component that is not a link. Returns where the path leads, as far as
    // it could be followed; *linkAt is the place for the link finding when
    // the last component is a link (folder links are only followed: their
    // folder and their target are what can be changed, and both are judged).
    std::string walk(const std::string &path, size_t *linkAt) {
        std::string current = "/";
        std::deque<std::string> rest = componentsOf(path);
        if (!judge(current)) return current;
        int links = 0;
        while (!rest.empty()) {
            const std::string name = rest.front();
            rest.pop_front();
            if (name == "..") {
                current = parentOf(current);
                continue;
            }
            const std::string next = joinPath(current, name);
            struct stat st;
            int err = fs_.lstat(next, &st);
            if (err == 0 && S_ISLNK(st.st_mode)) {
                if (rest.empty() && *linkAt == std::string::npos) *linkAt = findings_.size();
                if (++links > kMaxLinks) {
                    // A loop leads nowhere worth naming as the link's target.
                    *linkAt = std::string::npos;
                    add(false, path, "more than 40 symbolic links to follow", "name the file itself");
                    return next;
                }
                std::string target;
                err = fs_.readlink(next, &target);
                if (err != 0) {
                    cannotExamine(next, err);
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
        if (!seen_.insert(path).second) return;
        const bool ownerTrusted = st.st_uid == 0 || (!system_ && st.st_uid == fs_.getuid());
        if (!ownerTrusted)
            add(true, path, "owned by uid " + std::to_string(st.st_uid) + ", not by root", "chown root " + shown(path));
        const mode_t writable = st.st_mode & (S_IWGRP | S_IWOTH);
        for (const Writable &w : kWritable) {
            if (writable != w.bits) continue;
            // The sticky bit only stops others from removing what is there;
            // they can still put a file where a library is looked for.
            const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && (writable & S_IWOTH);
            add(true, path, std::string("writable by ") + w.who + (sticky ? ", sticky bit or not" : ""),
                std::string("chmod ") + w.chmod + " " + shown(path));
        }
    }

    void cannotExamine(const std::string &path, int err) {
        if (!seen_.insert(path).second) return;
        add(true, path, "cannot be examined: " + std::generic_category().message(err), "run doctor as root");
    }

    const FsView &fs_;
    const bool system_;
    std::set<std::string> named_;  // paths of the list already checked
    std::set<std::string> seen_;   // components already judged
    std::vector<TrustFinding> findings_;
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
    uid_t getuid() const override { return ::getuid(); }
};

}  // namespace

std::vector<TrustFinding> checkListTrust(const std::string &listPath, const std::vector<std::string> &libraryPaths,
                                         bool systemList, const FsView &fs) {
    Checker checker(fs, systemList);
    checker.checkNamed(listPath, Role::List);
    for (const std::string &library : libraryPaths) checker.checkNamed(library, Role::Library);
    return checker.take();
}

std::string formatTrustFinding(const TrustFinding &f) {
    return std::string(f.fatal ? "error: " : "note: ") + shown(f.path) + ": " + f.problem + "; fix: " + f.fix;
}

const FsView &realFs() {
    static const RealFs fs;
    return fs;
}

}  // namespace doctor
