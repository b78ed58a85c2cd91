// One run of the doctor on a list: the trust checks of what the list makes
// the server load come first, then the lines that passed them are loaded,
// then the per-line report and the findings are formatted.
#include "doctor.h"

namespace doctor {

DoctorRun runDoctor(const DoctorRequest &request, const FsView &fs) {
    ListReport report = readList(request.listPath, request.systemList);
    report.readBy = request.readBy;
    TrustRequest trust;
    trust.listPath = request.listPath;
    trust.systemList = request.systemList;
    trust.readBy = request.readBy;
    trust.search = request.search;
    // Every path a line names, as written: a relative one is a finding, and
    // one past the slots is still what the list asks to load.
    for (const LineReport &l : report.lines)
        if (!l.rawPath.empty()) trust.libraryPaths.push_back(l.rawPath);
    const TrustReport checked = checkTrust(trust, fs);
    loadIsolated(report, checked.untrusted, request.load);

    DoctorRun run;
    run.out = request.json ? formatJson(report, checked.findings)
                           : formatText(report, request.verbose) + formatTrust(checked.findings);
    const size_t errors = errorCount(checked.findings);
    std::string why;
    if (report.namesNoLibrary())
        why = "it names no library (only comments and empty lines): the server finds no adapter";
    else if (!report.healthy())
        why = report.opened ? "not every line gives a usable library" : report.openError;
    if (errors > 0)
        why += (why.empty() ? "" : "; ") + std::to_string(errors) + (errors == 1 ? " trust error" : " trust errors");
    run.status = why.empty() ? 0 : 1;
    if (!why.empty()) run.failure = escaped(request.listPath) + ": " + why;
    return run;
}

}  // namespace doctor
