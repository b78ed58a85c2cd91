// The console's doctor: reads a vendor library list exactly as the library
// does, checks who can change what it makes the server load, then loads
// every listed library that passes those checks the way the library would,
// each in a child process of its own, and says per line what happened. It also lists every local port and every discovered
// port of the usable libraries, offline ones included, for the console's
// walk. Nothing here is part of the deliverable.
#ifndef CXSNIAHBA_DOCTOR_H
#define CXSNIAHBA_DOCTOR_H

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "snia/hbaapi.h"
#include "trust_checks.h"

namespace doctor {

// How one line of the list fared.
enum class LineResult {
    Blank,       // comment or empty line: passed over silently by the library
    PassedOver,  // not a library line, or one the library passes over (problem says why)
    NotLoaded,   // takes a slot, but the trust checks found an error in what it loads: never loaded
    Unusable,    // takes a slot, but gives no usable library (problem says why)
    Usable,      // loaded, registered, initialised
};

struct Adapter {
    unsigned index;    // the adapter index the library gives it (row number)
    std::string name;  // as the vendor reported it, non-printable bytes escaped
};

struct LineReport {
    unsigned line = 0;   // 1-based line number in the list
    unsigned piece = 1;  // always 1: a line is read whole, as the library reads it (kept in the JSON)
    LineResult result = LineResult::Blank;
    std::string name;     // registration name (escaped), empty when none
    std::string path;     // library path (escaped), empty when none
    std::string rawName;  // the registration name as written
    std::string rawPath;  // the path as the loader is given it
    int slot = -1;        // library slot it takes; -1 when it takes none
    int version = -1;     // vendor's version when it was read
    std::string problem;  // why it is passed over or unusable; empty when usable
    std::vector<std::string> notes;  // findings that do not make the line unusable
    std::vector<Adapter> adapters;
    bool duplicate = false;  // same path as an earlier line
};

struct ListReport {
    std::string listPath;
    bool systemList = false;  // the deliverable's own list, not a test list
    bool opened = false;
    std::string openError;    // the system's message when the list could not be opened or read
    std::string readBy;       // the library file whose recorded list this is; empty when named directly
    std::string loadedAs;     // how the libraries were loaded, one sentence; empty when in this process
    std::vector<LineReport> lines;

    unsigned usableCount() const;
    // Lines passed over, unusable, or naming a library a second time.
    unsigned problemCount() const;
    unsigned adapterCount() const;
    // True when the list was read, names at least one library, and every
    // library line gives a usable library.
    bool healthy() const;
    // The list was read and holds no library line at all (empty, or only
    // comments and empty lines): the server would find no adapter.
    bool namesNoLibrary() const;
};

// How the lines that pass the trust checks are loaded.
struct LoadPolicy {
    // As root: each library is loaded by a child that has become this user
    // (groups, group and user id); false keeps root (--load-as-root).
    bool dropPrivileges = true;
    std::string user = "nobody";
    unsigned timeoutSeconds = 30;  // per line; a child that takes longer is stopped
};

// Reads the list and says per line what the library makes of it, loading nothing.
ListReport readList(const std::string &listPath, bool systemList);

// Loads each library line of report that is not in untrusted (by its path
// as written) in a child process of its own, as policy says, and records
// what happened; lines in untrusted become NotLoaded. Sets report.loadedAs.
void loadIsolated(ListReport &report, const std::set<std::string> &untrusted, const LoadPolicy &policy);

// Loads one line's library in this process the way the common layer does,
// names its adapters (rows: adapter rows taken before it), frees and closes
// it. step is told each step before it runs.
void loadOneLine(LineReport &r, unsigned rows, const std::function<void(const char *)> &step);


// A local port or a discovered port as the vendor library reports it.
struct PortRecord {
    unsigned adapter = 0;           // adapter index
    std::string adapterName;
    unsigned port = 0;              // port index on the adapter
    std::string portWwn;            // local port WWN, 16 upper-case hex digits (blank when zero)
    int discovered = -1;            // discovered port index; -1 for the local port itself
    std::string wwn;                // this port's WWN
    std::string nodeWwn;
    unsigned state = 0;             // HBA API port state number
    unsigned fcId = 0;
    // Local ports, when statistics are asked for: what GetPortStatistics
    // answered (-1 when the library has no such entry) and, on 0, the record.
    bool statisticsAsked = false;
    long statisticsStatus = -1;
    HBA_PORTSTATISTICS statistics{};
};

// Reads and loads the list at listPath, all in this process. With ports
// non-null it also lists every port of every usable library before the
// libraries are freed, and with statistics each local port's counters.
ListReport checkList(const std::string &listPath, bool systemList, std::vector<PortRecord> *ports = nullptr,
                     bool statistics = false);

// The readable report, one line per line of the list (comments and empty
// lines only when verbose), then a summary line.
std::string formatText(const ListReport &report, bool verbose);
// The same as one JSON document (schemaVersion 1), ending in a newline,
// with the trust findings as its "trust" list.
std::string formatJson(const ListReport &report, const std::vector<TrustFinding> &trust);
// The trust findings, one a line, then a line counting them.
std::string formatTrust(const std::vector<TrustFinding> &trust);
// How many of them are errors (fatal), not notes.
size_t errorCount(const std::vector<TrustFinding> &trust);
// One tab-separated line per port: "port" or "remote", then the fields;
// after a local port whose statistics were asked for, a "statistics" line:
// adapter, port, port WWN, the status, then the link error counters (link
// failures, loss of sync, loss of signal, primitive sequence errors,
// invalid transmission words, invalid CRCs, error frames, dumped frames),
// empty unless the status is 0.
std::string formatPorts(const std::vector<PortRecord> &ports);
// "list", healthy (1 or 0) and the number of problem lines, tab-separated:
// the line that precedes the port lines.
std::string formatListSummary(const ListReport &report);

// What one run of the doctor on a list gives (the ports listing aside).
struct DoctorRun {
    int status = 1;       // 0: healthy and no fatal trust finding; 1 otherwise
    std::string out;      // the report, text or JSON
    std::string failure;  // why status is 1, as one line without its line end; empty when 0
};

struct DoctorRequest {
    std::string listPath;
    bool systemList = false;
    std::string readBy;  // the library whose recorded list listPath is, or empty
    bool json = false, verbose = false;
    LoadPolicy load;
    LoaderSearch search;  // where the loader looks for what the libraries need
};

// Reads the list, checks who can change what it loads (the list, the
// reading library, the path of every library line as written and what each
// needs, through fs), then loads the lines without a trust error, and
// formats both.
DoctorRun runDoctor(const DoctorRequest &request, const FsView &fs);

// What a library file says about the list it reads: the path and kind
// recorded beside its marker (hbaconf_marker.h), read from the file's bytes.
struct RecordedList {
    std::string path;      // empty when none was found (error says why)
    bool system = false;   // the deliverable's own list, not a test copy's
    std::string error;
};
RecordedList recordedList(const std::string &libraryPath, const FsView &fs);

// Printable form of an outside text: control and non-ASCII bytes as \r, \t, \xNN.
std::string escaped(const std::string &text);

}  // namespace doctor

#endif
