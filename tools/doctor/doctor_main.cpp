// cxsniahba-doctor: the console's helper. It is told which vendor library
// list to read (the console knows which list the chosen library copy reads)
// and prints the per-line report and the trust findings, or the port lines
// of the walk.
//   cxsniahba-doctor --list FILE [--system] [--json] [-v]    exit 0 healthy, 1 problems, 2 usage
//     (a problem: a line that gives no usable library, or a trust error)
//   cxsniahba-doctor --list FILE ports                       exit 0, 1 when the list cannot be read
//     (a "list" summary line, then one line per local and discovered port)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "doctor.h"

namespace {

const char kUsage[] = "usage: cxsniahba-doctor --list FILE [--system] [--json] [-v] [ports]\n";

int usage(const char *why) {
    fprintf(stderr, "cxsniahba-doctor: %s\n%s", why, kUsage);
    return 2;
}

// Writes all of text to standard output; false on a write error.
bool emit(const std::string &text) {
    return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string list;
    bool system = false, json = false, verbose = false, ports = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list" && i + 1 < argc) {
            list = argv[++i];
        } else if (a == "--system") {
            system = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "-v" || a == "--verbose") {
            verbose = true;
        } else if (a == "ports") {
            ports = true;
        } else {
            return usage(("unknown argument " + doctor::escaped(a)).c_str());
        }
    }
    if (list.empty()) return usage("no list given (--list FILE)");

    if (ports) {
        std::vector<doctor::PortRecord> portRecords;
        const doctor::ListReport report = doctor::checkList(list, system, &portRecords);
        if (!emit(doctor::formatListSummary(report) + doctor::formatPorts(portRecords))) return 3;
        return report.opened ? 0 : 1;
    }
    const doctor::DoctorRun run = doctor::runDoctor(list, system, json, verbose, doctor::realFs());
    if (!emit(run.out)) {
        fprintf(stderr, "cxsniahba-doctor: cannot write the report: %s\n", strerror(errno));
        return 3;
    }
    if (!run.failure.empty()) fprintf(stderr, "cxsniahba-doctor: %s\n", run.failure.c_str());
    return run.status;
}
