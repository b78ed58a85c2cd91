// Loading each library line in a child process of its own: the doctor is
// run as root on lists it is unsure of, so the code it judges runs as an
// unprivileged user, with no descriptor of the doctor's but its answer pipe,
// in a time limit, and whatever the code does to that child, the doctor
// finishes and says what happened.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "doctor.h"

namespace doctor {
namespace {

// The child's answer arrives on this descriptor.
const int kAnswerFd = 3;
// The library, opened by the doctor, where the child's user may not open its path.
const int kLibraryFd = 4;
// Exit statuses of the child's own failures, beside whatever the library does.
const int kCannotDrop = 120;
// What the parent keeps of the child's pipes.
const size_t kMaxAnswer = 1u << 20;
const size_t kMaxStderr = 16384;

// Whom the child becomes: drop false keeps the doctor's own user.
struct Who {
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

void writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Whether who may open path for reading: search rights on every folder
// above it and read rights on the file, by owner, group or others.
bool mayOpen(const std::string &path, const Who &who) {
    auto allowed = [&who](const struct stat &st, mode_t user, mode_t group, mode_t other) {
        if (st.st_uid == who.uid) return (st.st_mode & user) != 0;
        if (st.st_gid == who.gid) return (st.st_mode & group) != 0;
        return (st.st_mode & other) != 0;
    };
    struct stat st;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (stat(path.substr(0, slash).c_str(), &st) != 0 || !allowed(st, S_IXUSR, S_IXGRP, S_IXOTH)) return false;
    }
    return stat(path.c_str(), &st) == 0 && allowed(st, S_IRUSR, S_IRGRP, S_IROTH);
}

// In the child: only the answer pipe, standard error into its pipe (and the
// library's descriptor when there is one), nothing else of the doctor's.
// Returns false when the privileges cannot be dropped.
bool becomeChild(const Who &who, int answer, int err, int library, unsigned timeout) {
    setpgid(0, 0);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(devnull, 1) < 0 || dup2(err, 2) < 0 ||
        dup2(answer, kAnswerFd) < 0 || (library >= 0 && dup2(library, kLibraryFd) < 0))
        return false;
    const int firstClosed = library >= 0 ? kLibraryFd + 1 : kAnswerFd + 1;
    if (close_range(firstClosed, ~0u, 0) != 0) {
        const long max = sysconf(_SC_OPEN_MAX);
        for (long fd = firstClosed; fd < (max > 0 && max < 65536 ? max : 65536); ++fd) close(static_cast<int>(fd));
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The faults too: a handler the doctor's process has (a sanitizer's)
    // would turn a crash into an exit.
    for (int sig : {SIGPIPE, SIGALRM, SIGTERM, SIGINT, SIGCHLD, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(sig, SIG_DFL);
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const struct rlimit cpu = {timeout + 1, timeout + 2};
    setrlimit(RLIMIT_CPU, &cpu);
    if (chdir("/") != 0) return false;
    if (who.drop) {
        if (setgroups(0, nullptr) != 0 || setgid(who.gid) != 0 || setuid(who.uid) != 0) return false;
        // Dropped for good: no way back to root.
        if (getuid() != who.uid || geteuid() != who.uid || getegid() != who.gid || setuid(0) == 0) return false;
#ifdef __linux__
        // A changed user makes /proc/self root's; the library's descriptor
        // is opened again through it.
        if (library >= 0) prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
#endif
    }
#ifdef __linux__
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
#endif
    return true;
}

[[noreturn]] void runChild(LineReport r, unsigned rows, const Who &who, int answer, int err, int library,
                           unsigned timeout) {
    if (!becomeChild(who, answer, err, library, timeout)) _exit(kCannotDrop);
    if (library >= 0) r.rawPath = "/proc/self/fd/" + std::to_string(kLibraryFd);
    loadOneLine(r, rows, [](const char *step) { writeAll(kAnswerFd, std::string("step ") + step + "\n"); });
    nlohmann::json adapters = nlohmann::json::array();
    for (const Adapter &a : r.adapters) adapters.push_back({{"index", a.index}, {"name", a.name}});
    const nlohmann::json result = {{"usable", r.result == LineResult::Usable},
                                   {"problem", r.problem},
                                   {"version", r.version},
                                   {"notes", r.notes},
                                   {"adapters", adapters}};
    writeAll(kAnswerFd, "result " + result.dump() + "\n");
    _exit(0);
}

double now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads what is there from fd into out, keeping at most max bytes (the
// first ones, or the last ones when keepTail): 1 when it read something, 0
// at the pipe's end, -1 when nothing is there now.
int drain(int fd, std::string &out, size_t max, bool keepTail) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR ? 1 : -1;
    if (n == 0) return 0;
    out.append(buffer, static_cast<size_t>(n));
    if (out.size() > max) out = keepTail ? out.substr(out.size() - max) : out.substr(0, max);
    return 1;
}

std::string signalName(int sig) {
    const char *d = strsignal(sig);
    return "signal " + std::to_string(sig) + (d != nullptr ? std::string(", ") + d : std::string());
}

// The last non-empty line the child wrote to standard error, shown safely.
std::string lastLine(const std::string &text) {
    size_t end = text.find_last_not_of("\n");
    if (end == std::string::npos) return "";
    const size_t newline = text.rfind('\n', end);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    return escaped(text.substr(start, end - start + 1));
}

// The common layer's function that the loader could not find for the
// library, from its "undefined symbol: NAME" message; empty when none. The
// server loads the library without putting it in the global scope, as the
// doctor does not export the common layer, so a vendor that calls one of
// its functions ends either process.
std::string commonLayerCall(const std::string &text) {
    const std::string marker = "undefined symbol: ";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        size_t end = start;
        while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        const std::string name = text.substr(start, end - start);
        if (name.compare(0, 4, "HBA_") == 0 || name == "getUNumFromString" || name == "testLibrary") return name;
    }
    return "";
}

// What the child's answer and end say about the line.
void judgeChild(LineReport &r, const std::string &answer, const std::string &stderrText, int status, bool hung,
                unsigned timeout) {
    std::string step = "its loading";
    bool haveResult = false;
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find('\n', start);
        if (end == std::string::npos) break;  // a cut line is no answer
        const std::string line = answer.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 5, "step ") == 0) step = line.substr(5);
        if (line.compare(0, 7, "result ") != 0) continue;
        const nlohmann::json j = nlohmann::json::parse(line.substr(7), nullptr, false);
        if (!j.is_object()) continue;
        try {
            r.result = j.at("usable").get<bool>() ? LineResult::Usable : LineResult::Unusable;
            r.problem = j.at("problem").get<std::string>();
            r.version = j.at("version").get<int>();
            for (const auto &n : j.at("notes")) r.notes.push_back(n.get<std::string>());
            for (const auto &a : j.at("adapters"))
                r.adapters.push_back(Adapter{a.at("index").get<unsigned>(), a.at("name").get<std::string>()});
            haveResult = true;
        } catch (const nlohmann::json::exception &) {
            r.adapters.clear();
        }
    }
    const bool exitedCleanly = !hung && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (haveResult && exitedCleanly) return;
    r.result = LineResult::Unusable;
    r.adapters.clear();
    r.version = -1;
    const std::string said = lastLine(stderrText);
    const std::string during = " during " + escaped(step);
    const std::string callback = commonLayerCall(stderrText);
    if (!callback.empty() && !hung) {
        r.problem = "calls back into the common layer (" + escaped(callback) + ")" + during +
                    ", which the loader cannot resolve: in the server too it ends the process";
    } else if (hung) {
        r.problem = "hung: no answer within " + std::to_string(timeout) + " s" + during + "; stopped";
    } else if (WIFSIGNALED(status)) {
        r.problem = "crashed (" + signalName(WTERMSIG(status)) + ")" + during;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop && step == "its loading") {
        r.problem = "the loading child could not give up root's rights, so nothing was loaded";
    } else if (WIFEXITED(status)) {
        r.problem = "exited the process (status " + std::to_string(WEXITSTATUS(status)) + ")" + during;
    } else {
        r.problem = "its loading child ended without an answer" + during;
    }
    if (!said.empty()) r.problem += " (it said: " + said + ")";
}

void loadInChild(LineReport &r, unsigned rows, const Who &who, const LoadPolicy &policy) {
    // A library in a folder only root may enter (a clone in root's home) is
    // handed to the child open: nobody could not load it by its path, though
    // the server's user may.
    int library = -1;
    if (who.drop && !mayOpen(r.rawPath, who)) {
        const int opened = open(r.rawPath.c_str(), O_RDONLY | O_CLOEXEC);
        // Above the numbers the child gives its pipes, so no dup2 there lands on it.
        library = opened >= 0 ? fcntl(opened, F_DUPFD_CLOEXEC, kLibraryFd + 1) : -1;
        if (opened >= 0) close(opened);
    }
    const bool handedOpen = library >= 0;
    int answer[2], err[2];
    if (pipe2(answer, O_CLOEXEC) != 0) {
        r.problem = "not loaded: no pipe for the loading child: " + std::string(strerror(errno));
        if (library >= 0) close(library);
        return;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(answer[0]);
        close(answer[1]);
        if (library >= 0) close(library);
        r.problem = "not loaded: no pipe for the loading child: " + std::string(strerror(errno));
        return;
    }
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) runChild(r, rows, who, answer[1], err[1], library, policy.timeoutSeconds);
    close(answer[1]);
    close(err[1]);
    if (library >= 0) close(library);
    if (pid < 0) {
        close(answer[0]);
        close(err[0]);
        r.problem = "not loaded: no loading child: " + std::string(strerror(errno));
        return;
    }
    fcntl(answer[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    std::string out, errText;
    bool outOpen = true, errOpen = true, hung = false, exited = false;
    int status = 0;
    const double deadline = now() + policy.timeoutSeconds;
    while (!exited) {
        struct pollfd fds[2] = {{outOpen ? answer[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        poll(fds, 2, 50);
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP))) outOpen = drain(answer[0], out, kMaxAnswer, false) != 0;
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) errOpen = drain(err[0], errText, kMaxStderr, true) != 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exited = true;
        } else if (now() > deadline) {
            hung = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            exited = true;
        }
    }
    // Anything it left running goes with it; then what it wrote before it ended.
    kill(-pid, SIGKILL);
    // Bounded: something that escaped the group may still be writing.
    for (int n = 0; outOpen && n < 1024 && drain(answer[0], out, kMaxAnswer, false) == 1; ++n) {
    }
    for (int n = 0; errOpen && n < 1024 && drain(err[0], errText, kMaxStderr, true) == 1; ++n) {
    }
    close(answer[0]);
    close(err[0]);
    judgeChild(r, out, errText, status, hung, policy.timeoutSeconds);
    if (handedOpen)
        r.notes.push_back("the loading child's user may not open its path, so it was handed the library open "
                          "(a library it needs through $ORIGIN is then looked for under /proc/self/fd)");
}

}  // namespace

void loadIsolated(ListReport &report, const std::set<std::string> &untrusted, const LoadPolicy &policy) {
    Who who;
    if (geteuid() == 0 && policy.dropPrivileges) {
        who.drop = true;
        // Looked up here, before the fork: the child calls no name service.
        const struct passwd *pw = getpwnam(policy.user.c_str());
        who.uid = pw != nullptr ? pw->pw_uid : 65534;
        who.gid = pw != nullptr ? pw->pw_gid : 65534;
        report.loadedAs = "each library loaded in a child process as " + policy.user + " (uid " +
                          std::to_string(who.uid) + "), not as root";
    } else if (geteuid() == 0) {
        report.loadedAs = "each library loaded in a child process as root (--load-as-root): its code ran with "
                          "root's rights, as in the server";
    } else {
        report.loadedAs = "each library loaded in a child process as uid " + std::to_string(geteuid()) +
                          ", the user running doctor";
    }
    report.loadedAs += ", stopped after " + std::to_string(policy.timeoutSeconds) + " s";
    unsigned rows = 0;
    for (LineReport &r : report.lines) {
        if (r.slot < 0) continue;
        if (untrusted.count(r.rawPath) != 0) {
            r.result = LineResult::NotLoaded;
            r.problem = "the trust checks below found an error in what it would load";
            continue;
        }
        loadInChild(r, rows, who, policy);
        rows += static_cast<unsigned>(r.adapters.size());
    }
}

}  // namespace doctor
