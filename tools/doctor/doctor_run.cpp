// One run of the doctor on a list: the per-line report, then the trust
// checks of what the list makes the server load.
#include "doctor.h"

namespace doctor {

DoctorRun runDoctor(const std::string &listPath, bool systemList, bool json, bool verbose, const FsView &fs) {
    const ListReport report = checkList(listPath, systemList);
    // Every path a line names, as written: a relative one is a finding, and
    // one past the slots is still what the list asks to load.
    std::vector<std::string> libraries;
    for (const LineReport &l : report.lines)
        if (!l.rawPath.empty()) libraries.push_back(l.rawPath);
    const std::vector<TrustFinding> trust = checkListTrust(listPath, libraries, systemList, fs);

    DoctorRun run;
    run.out = json ? formatJson(report, trust) : formatText(report, verbose) + formatTrust(trust);
    const size_t errors = errorCount(trust);
    std::string why;
    if (!report.healthy()) why = report.opened ? "not every line gives a usable library" : report.openError;
    if (errors > 0)
        why += (why.empty() ? "" : "; ") + std::to_string(errors) + (errors == 1 ? " trust error" : " trust errors");
    run.status = why.empty() ? 0 : 1;
    if (!why.empty()) run.failure = escaped(listPath) + ": " + why;
    return run;
}

}  // namespace doctor
