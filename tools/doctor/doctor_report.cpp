// The doctor's three outputs: the readable report, its JSON form, and the
// port lines the console reads.
#include <nlohmann/json.hpp>

#include <cstdio>

#include "doctor.h"

namespace doctor {
namespace {

// The names go into both the readable report and the JSON "result" field, so rewording one changes
// both outputs.
const char *resultName(LineResult r) {
    switch (r) {
    case LineResult::Blank:
        return "blank";
    case LineResult::PassedOver:
        return "passed over";
    case LineResult::NotLoaded:
        return "not loaded";
    case LineResult::Unusable:
        return "unusable";
    case LineResult::Usable:
        return "usable";
    }
    // Reached only by a value outside the cases above. Callers build a std::string from the
    // result, so it must never be null.
    return "?";
}

// Adds a plain "s" for every count but one: "0 adapters", "1 adapter", "2 adapters". A noun with
// another plural form would come out wrong.
std::string plural(size_t n, const char *what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string where(const LineReport &l) { return "line " + std::to_string(l.line); }

std::string textLine(const LineReport &l) {
    std::string t = where(l) + ": ";
    // A blank line shows only its problem text, without a result name or notes.
    if (l.result == LineResult::Blank) return t + l.problem + "\n";
    if (!l.name.empty() || !l.path.empty()) t += l.name + (l.path.empty() ? "" : " " + l.path) + ": ";
    t += resultName(l.result);
    if (!l.problem.empty()) t += ": " + l.problem;
    if (l.result == LineResult::Usable) {
        t += ", version " + std::to_string(l.version) + ", " + plural(l.adapters.size(), "adapter");
        std::string names;
        for (const Adapter &a : l.adapters) names += (names.empty() ? "" : ", ") + std::to_string(a.index) + " " + a.name;
        if (!names.empty()) t += " (" + names + ")";
    }
    for (const std::string &n : l.notes) t += "; " + n;
    return t + "\n";
}

}  // namespace

// Header first, then the lines, then the totals, which are counted while the lines are printed.
std::string formatText(const ListReport &report, bool verbose) {
    std::string t = "vendor library list " + escaped(report.listPath) +
                    (report.systemList ? " (the system list)" : " (a test list)") +
                    (report.readBy.empty() ? "" : ", the one " + escaped(report.readBy) + " reads") + "\n";
    if (!report.loadedAs.empty()) t += report.loadedAs + "\n";
    // With no list opened there are no lines to count, so the totals are left out.
    if (!report.opened) return t + "cannot open it: " + report.openError + "\n";
    unsigned libraryLines = 0, passedOver = 0, blank = 0;
    for (const LineReport &l : report.lines) {
        if (l.result == LineResult::Blank) {
            ++blank;
            // Counted before being skipped, so the closing line can still say how many were
            // hidden.
            if (!verbose) continue;
        }
        if (l.result == LineResult::PassedOver) ++passedOver;
        // Only lines holding a slot enter the "of N library lines" total; a line without one is
        // still printed.
        if (l.slot >= 0) ++libraryLines;
        t += textLine(l);
    }
    // Here the list did open, so this error means reading stopped later. The lines already printed
    // are what was read.
    if (!report.openError.empty()) t += "reading it failed: " + report.openError + "\n";
    t += std::to_string(report.usableCount()) + " of " + plural(libraryLines, "library line") + " usable, " +
         plural(report.adapterCount(), "adapter");
    if (passedOver > 0) t += ", " + plural(passedOver, "line") + " passed over";
    if (blank > 0 && !verbose) t += ", " + std::to_string(blank) + " comment or empty (-v shows them)";
    t += "\n";
    if (report.namesNoLibrary()) t += "the list names no library: the server finds no adapter\n";
    return t;
}

// Fatal findings are errors and the rest are notes. runDoctor uses the same count for its exit
// status, so the report and the status agree.
size_t errorCount(const std::vector<TrustFinding> &trust) {
    size_t errors = 0;
    for (const TrustFinding &f : trust) errors += f.fatal ? 1 : 0;
    return errors;
}

// Three findings of which one is fatal end with "trust checks: 1 error, 2 notes".
std::string formatTrust(const std::vector<TrustFinding> &trust) {
    if (trust.empty()) return "trust checks: no findings\n";
    std::string t;
    for (const TrustFinding &f : trust) t += formatTrustFinding(f) + "\n";
    const size_t errors = errorCount(trust);
    return t + "trust checks: " + plural(errors, "error") + ", " + plural(trust.size() - errors, "note") + "\n";
}

// Keys keep their insertion order. Optional texts and negative numbers are left out of a line,
// while "duplicate", "notes" and "adapters" are present on each one. dump() throws on text that is
// not valid UTF-8, so strings must be escaped before they are added.
std::string formatJson(const ListReport &report, const std::vector<TrustFinding> &trust) {
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (const LineReport &l : report.lines) {
        nlohmann::ordered_json j = {{"line", l.line}, {"piece", l.piece}, {"result", resultName(l.result)}};
        if (!l.name.empty()) j["name"] = l.name;
        if (!l.path.empty()) j["path"] = l.path;
        // Zero is a real slot number, so absence is tested by sign.
        if (l.slot >= 0) j["slot"] = l.slot;
        if (l.version >= 0) j["version"] = l.version;
        if (!l.problem.empty()) j["problem"] = l.problem;
        j["duplicate"] = l.duplicate;
        j["notes"] = l.notes;
        // Starts as an explicit array so that a line without adapters gives [] and not null.
        nlohmann::ordered_json adapters = nlohmann::ordered_json::array();
        for (const Adapter &a : l.adapters) adapters.push_back({{"index", a.index}, {"name", a.name}});
        j["adapters"] = adapters;
        lines.push_back(j);
    }
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const TrustFinding &f : trust)
        findings.push_back({{"path", escaped(f.path)}, {"problem", f.problem}, {"fix", f.fix}, {"fatal", f.fatal}});
    // An empty readBy becomes null, so the key stays present for readers of the document.
    nlohmann::ordered_json doc = {
        {"schemaVersion", 1},
        {"list", escaped(report.listPath)},
        {"systemList", report.systemList},
        {"readBy", report.readBy.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(escaped(report.readBy))},
        {"loadedAs", report.loadedAs},
        {"opened", report.opened},
        {"lines", lines},
        {"usableLibraries", report.usableCount()},
        {"adapters", report.adapterCount()},
        {"healthy", report.healthy()},
        {"trust", findings},
    };
    // Present only on failure, and possible together with "opened": true when reading broke off
    // partway.
    if (!report.openError.empty()) doc["error"] = report.openError;
    // ASCII only: every outside byte was escaped already (the findings'
    // problems and fixes show their paths quoted and escaped).
    return doc.dump(2) + "\n";
}

// Three tab-separated fields: the word "list", 1 or 0 for healthy, and the problem count, such as
// "list 0 2". The ports command prints it ahead of the port lines.
std::string formatListSummary(const ListReport &report) {
    return "list\t" + std::string(report.healthy() ? "1" : "0") + "\t" + std::to_string(report.problemCount()) + "\n";
}

// Fields are found by position, so their order and number must stay fixed. A negative discovered
// index marks a local port; zero and up marks a remote one seen through it.
std::string formatPorts(const std::vector<PortRecord> &ports) {
    std::string t;
    for (const PortRecord &p : ports) {
        char fcid[16];
        // Fibre Channel addresses have 24 bits. The mask keeps the text at six digits: 0x10200
        // prints as "010200".
        snprintf(fcid, sizeof fcid, "%06X", p.fcId & 0xFFFFFFu);
        t += std::string(p.discovered < 0 ? "port" : "remote") + "\t" + std::to_string(p.adapter) + "\t" +
             std::to_string(p.port) + "\t" + p.portWwn + "\t" + std::to_string(p.discovered) + "\t" + p.wwn + "\t" +
             p.nodeWwn + "\t" + std::to_string(p.state) + "\t" + fcid + "\n";
        if (!p.statisticsAsked) continue;
        const HBA_PORTSTATISTICS &s = p.statistics;
        // The console reads them in this order (link error counters only).
        const HBA_INT64 counters[] = {s.LinkFailureCount,   s.LossOfSyncCount,         s.LossOfSignalCount,
                                      s.PrimitiveSeqProtocolErrCount, s.InvalidTxWordCount, s.InvalidCRCCount,
                                      s.ErrorFrames,        s.DumpedFrames};
        // Repeats the adapter, port and port name, so the line can be matched to its port without
        // relying on the line before.
        t += "statistics\t" + std::to_string(p.adapter) + "\t" + std::to_string(p.port) + "\t" + p.portWwn + "\t" +
             std::to_string(p.statisticsStatus);
        // A failed query still writes its eight tabs with nothing between them, so the column
        // count holds and a failure cannot be mistaken for zero errors.
        for (HBA_INT64 c : counters)
            t += "\t" + (p.statisticsStatus == HBA_STATUS_OK ? std::to_string(static_cast<long long>(c)) : "");
        t += "\n";
    }
    return t;
}

}  // namespace doctor
