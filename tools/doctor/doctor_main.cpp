// cxsniahba-doctor: the console's helper. It is told which vendor library
// list to read (by the console, which knows which list the chosen library
// copy reads, or by the library file itself) and prints the per-line report
// and the trust findings, or the port lines of the walk.
//   cxsniahba-doctor (--list FILE [--system] | --library LIB) [--json] [-v]
//                    [--load-as-root] [--timeout SECONDS]
//     exit 0 healthy, 1 problems, 2 usage
//     (a problem: a line that gives no usable library, a list that names
//     none, or a trust error)
//   cxsniahba-doctor --list FILE ports [--statistics]        exit 0, 1 when the list cannot be read
//     (a "list" summary line, then one line per local and discovered port;
//     --statistics adds each local port's link error counters)
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "doctor.h"

namespace {

const char kUsage[] =
    "usage: cxsniahba-doctor (--list FILE [--system] | --library LIB) [--json] [-v] [--load-as-root]\n"
    "                        [--timeout SECONDS] [ports [--statistics]]\n";

int usage(const std::string &why) {
    fprintf(stderr, "cxsniahba-doctor: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// Writes all of text to standard output; false on a write error.
bool emit(const std::string &text) {
    return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    doctor::DoctorRequest request;
    std::string library;
    bool ports = false;
    bool statistics = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list" && i + 1 < argc) {
            request.listPath = argv[++i];
        } else if (a == "--library" && i + 1 < argc) {
            library = argv[++i];
        } else if (a == "--system") {
            request.systemList = true;
        } else if (a == "--json") {
            request.json = true;
        } else if (a == "-v" || a == "--verbose") {
            request.verbose = true;
        } else if (a == "--load-as-root") {
            request.load.dropPrivileges = false;
        } else if (a == "--timeout" && i + 1 < argc) {
            const std::string t = argv[++i];
            if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(t) < 1 || std::stoul(t) > 3600)
                return usage("--timeout takes 1 to 3600 seconds, not " + doctor::escaped(t));
            request.load.timeoutSeconds = static_cast<unsigned>(std::stoul(t));
        } else if (a == "ports") {
            ports = true;
        } else if (a == "--statistics") {
            statistics = true;
        } else {
            return usage("unknown argument " + doctor::escaped(a));
        }
    }
    if (!library.empty()) {
        // Checked by the path the server would load it by.
        char cwd[PATH_MAX];
        if (library[0] != '/' && getcwd(cwd, sizeof cwd) != nullptr) library = std::string(cwd) + "/" + library;
        // Any build of the library says which list it reads; --list still
        // names another one to check.
        const doctor::RecordedList recorded = doctor::recordedList(library, doctor::realFs());
        if (request.listPath.empty()) {
            if (recorded.path.empty())
                return usage(doctor::escaped(library) + ": " + recorded.error + "; name the list with --list FILE");
            request.listPath = recorded.path;
            request.systemList = recorded.system;
        }
        if (request.listPath == recorded.path) request.readBy = library;
    }
    if (request.listPath.empty()) return usage("no list given (--list FILE or --library LIB)");

    if (statistics && !ports) return usage("--statistics is for ports");
    if (ports) {
        std::vector<doctor::PortRecord> portRecords;
        const doctor::ListReport report =
            doctor::checkList(request.listPath, request.systemList, &portRecords, statistics);
        if (!emit(doctor::formatListSummary(report) + doctor::formatPorts(portRecords))) return 3;
        return report.opened ? 0 : 1;
    }
    request.search = doctor::systemLoaderSearch(doctor::realFs());
    const doctor::DoctorRun run = doctor::runDoctor(request, doctor::realFs());
    if (!emit(run.out)) {
        fprintf(stderr, "cxsniahba-doctor: cannot write the report: %s\n", strerror(errno));
        return 3;
    }
    if (!run.failure.empty()) fprintf(stderr, "cxsniahba-doctor: %s\n", run.failure.c_str());
    return run.status;
}
