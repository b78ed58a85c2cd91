// The console's doctor: reads a vendor library list exactly as the library
// does, loads every listed library the way the library would, and says per
// line what happened. It also lists every local port and every discovered
// port of the usable libraries, offline ones included, for the console's
// walk. Nothing here is part of the deliverable.
#ifndef CXSNIAHBA_DOCTOR_H
#define CXSNIAHBA_DOCTOR_H

#include <string>
#include <vector>

#include "trust_checks.h"

namespace doctor {

// How one line (or one 511-character piece of a longer line) fared.
enum class LineResult {
    Blank,       // comment or empty line: passed over silently by the library
    PassedOver,  // not a library line, or one the library passes over (problem says why)
    Unusable,    // takes a slot, but gives no usable library (problem says why)
    Usable,      // loaded, registered, initialised
};

struct Adapter {
    unsigned index;    // the adapter index the library gives it (row number)
    std::string name;  // as the vendor reported it, non-printable bytes escaped
};

struct LineReport {
    unsigned line = 0;   // 1-based line number in the list
    unsigned piece = 1;  // > 1 for the later pieces of a line longer than 511 characters
    LineResult result = LineResult::Blank;
    std::string name;     // registration name (escaped), empty when none
    std::string path;     // library path (escaped), empty when none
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
    std::vector<LineReport> lines;

    unsigned usableCount() const;
    // Lines passed over, unusable, or naming a library a second time.
    unsigned problemCount() const;
    unsigned adapterCount() const;
    // True when the list was read, names at least one library, and every
    // library line gives a usable library.
    bool healthy() const;
};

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
};

// Reads and loads the list at listPath. With ports non-null it also lists
// every port of every usable library before the libraries are freed.
ListReport checkList(const std::string &listPath, bool systemList, std::vector<PortRecord> *ports = nullptr);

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
// One tab-separated line per port: "port" or "remote", then the fields.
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

// Checks the list line by line, then who can change what it loads (the list
// and the path of every library line as written, through fs), and formats both.
DoctorRun runDoctor(const std::string &listPath, bool systemList, bool json, bool verbose, const FsView &fs);

// Printable form of an outside text: control and non-ASCII bytes as \r, \t, \xNN.
std::string escaped(const std::string &text);

}  // namespace doctor

#endif
