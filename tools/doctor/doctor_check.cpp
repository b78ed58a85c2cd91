// Reading the list and the loading diagnosis. The lines are read and split
// by the core's own reader and parser; the libraries are loaded, their
// adapters named and the libraries released by the common layer's own
// steps, whose outcomes become the report's texts.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "doctor.h"
#include "cxsniahba_session.h"
#include "snia_util_codes.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

namespace doctor {
namespace {

// A line's library in a slot of its own, loaded by the common layer's rules.
struct LoadedLibrary {
    LibrarySlot slot{};
    bool usable = false;
    // An index, since the line is looked up again after the whole list is loaded. checkList sets
    // it; loadOneLine has a single line and leaves it 0.
    size_t report = 0;  // index of its line in the report
};

// Called for files that are not regular. The mode comes from stat, which follows symbolic links,
// so a link is described by its target.
std::string fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

std::string loaderSays(const SlotLoadResult &load, const char *fallback) {
    return escaped(load.loaderMessage[0] != '\0' ? load.loaderMessage : fallback);
}

// Before the loader is asked: what the file system says about the path.
void statPath(LineReport &r) {
    if (r.rawPath.find('\r') != std::string::npos)
        r.notes.push_back("the path holds a carriage return (a list saved with CR LF line ends?)");
    // A bare name must not reach stat, which would look in the working directory while the loader
    // searches its own folders.
    if (r.rawPath.find('/') == std::string::npos) {
        r.notes.push_back("no '/' in the path: the loader searches its library folders for it");
        return;
    }
    struct stat st;
    if (stat(r.rawPath.c_str(), &st) != 0) return;  // the loader's message says it better
    // This doesn't stop the load: loadLine still asks the loader and uses the text set here
    // afterwards.
    if (!S_ISREG(st.st_mode)) r.problem = "not a regular file (" + fileKind(st.st_mode) + ")";
}

std::string statusText(HBA_STATUS status) { return std::to_string(status) + " " + StatusToStr(status); }

using Step = std::function<void(const char *)>;

// The doctor's words for each call the common layer is about to make.
const char *stepText(SlotStep step) {
    switch (step) {
    case SlotStep::Open: return "the loader's dlopen (its initialisers)";
    case SlotStep::Register: return "its HBA_RegisterLibrary";
    case SlotStep::GetVersion: return "its GetVersion entry";
    case SlotStep::LoadLibrary: return "its LoadLibrary entry";
    case SlotStep::GetNumberOfAdapters: return "its GetNumberOfAdapters entry";
    case SlotStep::GetAdapterName: return "its GetAdapterName entry";
    case SlotStep::Free: return "its FreeLibrary entry";
    case SlotStep::Close: return "the loader's dlclose (its finalisers)";
    }
    return "its loading";
}

// Tells step of each call the common layer makes.
class StepTeller {
public:
    // Bridges a std::function to the common layer's plain function pointer: steps_ pairs the
    // static tell with this object as its context. The teller must therefore stay in place while
    // its steps are in use, and the function behind step_ must outlive it.
    explicit StepTeller(const Step &step) : step_(step), steps_{tell, this} {}
    const SlotSteps *steps() const { return &steps_; }

private:
    static void tell(SlotStep s, void *context) { static_cast<StepTeller *>(context)->step_(stepText(s)); }
    const Step &step_;
    SlotSteps steps_;
};

// The line's name and path as the common layer's load takes them.
ConfLine confLineOf(const LineReport &r) {
    ConfLine line;
    // The zero fill ends both texts, as the copies below leave the last byte of each array
    // untouched. The other fields, such as the lengths, stay 0.
    memset(&line, 0, sizeof line);
    memcpy(line.name, r.rawName.data(), std::min(r.rawName.size(), sizeof line.name - 1));
    memcpy(line.path, r.rawPath.data(), std::min(r.rawPath.size(), sizeof line.path - 1));
    return line;
}

// The common layer's load of one line that takes a slot, and what it says
// about the line.
void loadLine(LineReport &r, LoadedLibrary &lib, const Step &step) {
    statPath(r);
    // Has to be taken before the load, while a non-empty problem can only come from statPath.
    const bool notRegular = !r.problem.empty();
    const StepTeller teller(step);
    const SlotLoadResult load = sniawrapLoadSlot(lib.slot, confLineOf(r), teller.steps());
    if (load.outcome == SlotLoad::OpenFailed) {
        std::string why = "the loader says: " + loaderSays(load, "dlopen failed");
        // Keeps both findings when there are two: "not a regular file (a directory); the loader
        // says: ...".
        r.problem = r.problem.empty() ? why : r.problem + "; " + why;
        return;
    }
    // lib.usable stays false here, so the line ends as Unusable even if the library registered and
    // loaded. Its slot can still be open, which is why the callers look at the slot's status as
    // well as at usable.
    if (notRegular) return;  // loaded although not a regular file: keep the finding
    if (load.versionRead) {
        r.version = static_cast<int>(load.version);
        // A higher version is a note and not a problem, so the line can still become usable.
        if (r.version > 1) r.notes.push_back("version " + std::to_string(r.version) + ": taken, used as version 1");
    }
    switch (load.outcome) {
    // Already answered above; the case is there so that the switch names the outcome.
    case SlotLoad::OpenFailed:
        break;
    case SlotLoad::NoRegisterEntry:
        r.problem = "no HBA_RegisterLibrary (the loader says: " + loaderSays(load, "symbol not found") + ")";
        break;
    case SlotLoad::RegistrationRefused:
        r.problem = "HBA_RegisterLibrary refused the registration (status " + statusText(load.status) + ")";
        break;
    case SlotLoad::NoVersionEntry:
        r.problem = "registered without a GetVersion entry";
        break;
    case SlotLoad::WrongVersion:
        r.problem = "version 0 is refused (version 1 or higher is taken)";
        break;
    case SlotLoad::NoLoadEntry:
        r.problem = "registered without a LoadLibrary entry";
        break;
    case SlotLoad::LoadRefused:
        r.problem = "its LoadLibrary failed (status " + statusText(load.status) + ")";
        break;
    case SlotLoad::Loaded:
        // The one place where a line becomes usable; the other outcomes leave a problem text
        // instead.
        lib.usable = true;
        break;
    }
}

// The adapter rows the common layer makes of one usable library, from row
// `rows` of table on; what it says about them goes to the line's report.
void nameAdapters(LineReport &r, const LoadedLibrary &lib, AdapterRow (&table)[ADAPTER_ROWS], int &rows,
                  const Step &step) {
    // The first row of this library, kept from before the naming: with first at 3, its second
    // adapter (j = 1) is row 4.
    const int first = rows;
    const StepTeller teller(step);
    const SlotAdapters named = sniawrapNameSlotAdapters(lib.slot, r.slot, table, rows, teller.steps());
    if (named.outcome == SlotNaming::NoCountEntry) {
        r.notes.push_back("no GetNumberOfAdapters entry: it gives no adapters");
        return;
    }
    // Tested before the remaining outcomes, so the texts below can rely on a count of 0 or more.
    if (named.count < 0) {
        r.notes.push_back("reports a negative adapter count (" + std::to_string(named.count) +
                          "): it gives no adapters");
        return;
    }
    if (named.outcome == SlotNaming::NoNameEntry) {
        // A library with no adapters loses nothing by lacking the entry, so a count of 0 brings no
        // note.
        if (named.count > 0)
            r.notes.push_back("no GetAdapterName entry: its " + std::to_string(named.count) + " adapters are not listed");
        return;
    }
    // Runs to the number of rows made, not to the count the vendor reported, which can be higher
    // when the table is full. An adapter whose name call failed gets a note but is still listed,
    // which keeps r.adapters in step with the rows.
    for (int j = 0; j < named.named; ++j) {
        if (named.nameStatus[j] != HBA_STATUS_OK)
            r.notes.push_back("GetAdapterName " + std::to_string(j) + " answered status " +
                              statusText(named.nameStatus[j]));
        r.adapters.push_back(Adapter{static_cast<unsigned>(first + j), escaped(table[first + j].name)});
    }
    if (named.outcome == SlotNaming::TableFull)
        r.notes.push_back("all " + std::to_string(ADAPTER_ROWS) + " adapter rows in use: " +
                          std::to_string(named.count - named.named) + " of its adapters are passed over");
}

std::string wwnText(const HBA_WWN &wwn) {
    // Sixteen hex digits and the terminating zero.
    char text[17];
    makeWWN(text, wwn, "doctor");
    return text;
}

// localWwn is the local port's WWN even when pa describes a discovered port, so that a remote
// record still tells which port saw it. d is -1 for the local port itself.
PortRecord portRecord(const Adapter &a, unsigned p, const std::string &localWwn, int d, const HBA_PORTATTRIBUTES &pa) {
    PortRecord rec;
    rec.adapter = a.index;
    rec.adapterName = a.name;
    rec.port = p;
    rec.portWwn = localWwn;
    rec.discovered = d;
    rec.wwn = wwnText(pa.PortWWN);
    rec.nodeWwn = wwnText(pa.NodeWWN);
    rec.state = pa.PortState;
    rec.fcId = pa.PortFcId;
    return rec;
}

// Every port and discovered port of one adapter, opened by its name.
void listAdapterPorts(const LoadedLibrary &lib, const Adapter &a, const AdapterRow &row, std::vector<PortRecord> &out,
                      bool statistics) {
    const HBA_ENTRYPOINTS &e = lib.slot.entrypoints;
    // Without these three entries there is no way to walk the ports, so the adapter adds no
    // records. The statistics, discovered port and close entries are optional and tested where
    // they are used.
    if (e.OpenAdapterHandler == nullptr || e.GetAdapterAttributesHandler == nullptr ||
        e.GetAdapterPortAttributesHandler == nullptr)
        return;
    // The vendor gets a copy of the row's whole name, as the common layer's open gives it.
    char name[VENDOR_NAME_BUFFER];
    // Copies the full buffer size and not just up to the terminator, so row.name must hold at
    // least VENDOR_NAME_BUFFER bytes.
    memcpy(name, row.name, sizeof name);
    HBA_HANDLE h = e.OpenAdapterHandler(name);
    // A handle of 0 means the open failed, so there is nothing to close either.
    if (h == 0) return;
    HBA_ADAPTERATTRIBUTES attrs;
    // Zeroed before the call, so a field the vendor leaves unwritten reads as 0; an unset port
    // count then gives no ports.
    memset(&attrs, 0, sizeof attrs);
    if (e.GetAdapterAttributesHandler(h, &attrs) == HBA_STATUS_OK) {
        // The count comes from the vendor library, so MAX_PORTS_WALKED bounds the loop whatever it
        // says. A port whose attributes fail is skipped and the walk goes on with the next index.
        for (unsigned p = 0; p < attrs.NumberOfPorts && p < MAX_PORTS_WALKED; ++p) {
            HBA_PORTATTRIBUTES pa;
            memset(&pa, 0, sizeof pa);
            if (e.GetAdapterPortAttributesHandler(h, p, &pa) != HBA_STATUS_OK) continue;
            const std::string local = wwnText(pa.PortWWN);
            out.push_back(portRecord(a, p, local, -1, pa));
            if (statistics) {
                // Refers into the vector and is valid only until the next push_back, so the
                // statistics must be finished before the discovered ports are added.
                PortRecord &rec = out.back();
                rec.statisticsAsked = true;
                if (e.GetPortStatisticsHandler != nullptr)
                    rec.statisticsStatus = static_cast<long>(e.GetPortStatisticsHandler(h, p, &rec.statistics));
                // Drops whatever a failing call may have written, so counters are kept only with
                // status 0. A missing entry leaves the status at -1 and ends here too.
                if (rec.statisticsStatus != HBA_STATUS_OK) rec.statistics = HBA_PORTSTATISTICS{};
            }
            if (e.GetDiscoveredPortAttributesHandler == nullptr) continue;
            for (unsigned d = 0; d < pa.NumberofDiscoveredPorts && d < MAX_DISCOVERED_WALKED; ++d) {
                HBA_PORTATTRIBUTES da;
                memset(&da, 0, sizeof da);
                if (e.GetDiscoveredPortAttributesHandler(h, p, d, &da) != HBA_STATUS_OK) continue;
                out.push_back(portRecord(a, p, local, static_cast<int>(d), da));
            }
        }
    }
    // Outside the attributes test, so the handle is also closed when the attributes could not be
    // read.
    if (e.CloseAdapterHandler != nullptr) e.CloseAdapterHandler(h);
}

// A line the load passes over (the common layer's kind of it), with the
// reason the library has.
void passOver(LineReport &r, ListLine kind, const ConfLine &parsed, const char *line) {
    // The default for what follows; comments and empty lines change it to Blank further down.
    r.result = LineResult::PassedOver;
    switch (kind) {
    case ListLine::Overlong:
        r.problem = "longer than " + std::to_string(CONF_LINE_BUFFER - 1) + " characters: the library passes it over";
        return;
    case ListLine::NameTooLong:
        r.problem = "name of " + std::to_string(parsed.nameLength) + " characters: longer than " +
                    std::to_string(LIBRARY_NAME_SIZE - 1);
        return;
    case ListLine::PathTooLong:
        // The name was parsed before the path proved too long, so the report can still show it.
        // For SlotsFull, readList has already filled in both name and path.
        r.name = escaped(parsed.name);
        r.problem = "path of " + std::to_string(parsed.pathLength) + " characters: longer than " +
                    std::to_string(LIBRARY_PATH_SIZE - 1);
        return;
    case ListLine::SlotsFull:
        r.problem = "all " + std::to_string(LIBRARY_SLOTS) + " library slots are in use";
        return;
    case ListLine::Skipped:
    case ListLine::TakesSlot:
        break;
    }
    // What remains is a line the parser skipped, and parsed.skip holds the reason.
    switch (parsed.skip) {
    case CONF_SKIP_NONE:  // an overlong comment
    case CONF_SKIP_COMMENT:
        r.result = LineResult::Blank;
        r.problem = "comment";
        return;
    case CONF_SKIP_EMPTY:
        r.result = LineResult::Blank;
        r.problem = "empty line";
        return;
    case CONF_SKIP_NO_SEPARATOR:
        r.problem = "no TAB or blank between a name and a path";
        // No separator means that the whole line, up to its line end, is shown as the name.
        r.name = escaped(std::string(line, strcspn(line, "\n")));
        return;
    case CONF_SKIP_NO_NAME:
        r.problem = parsed.separator == '\t' ? "starts with a TAB: no name" : "starts with a blank: no name";
        return;
    case CONF_SKIP_NO_PATH:
        r.problem = "a name but no path";
        // The name is taken from the start of the line by its parsed length.
        r.name = escaped(std::string(line, parsed.nameLength));
        return;
    }
}

// For checkList, which loads in this process and has no one to tell of the steps.
void noStep(const char *) {}

}  // namespace

// The result is settled by loadLine; naming adapters afterwards adds notes and adapters but can't
// make the line unusable. Adapters are named only for a usable library, while the release also
// covers one that is open but not usable, such as a file that was not regular.
void loadOneLine(LineReport &r, unsigned rows, const Step &step) {
    LoadedLibrary lib;
    loadLine(r, lib, step);
    r.result = lib.usable ? LineResult::Usable : LineResult::Unusable;
    // A library that proved unusable is closed by the load itself.
    if (lib.slot.status != SLOT_LOADED) return;
    if (lib.usable) {
        AdapterRow table[ADAPTER_ROWS] = {};
        // The table is new, but the numbering goes on from the earlier lines: with rows at 5 the
        // first adapter lands in table[5] and gets index 5. The clamp keeps a larger number within
        // the table, where it means that no row is left.
        int row = rows < static_cast<unsigned>(ADAPTER_ROWS) ? static_cast<int>(rows) : ADAPTER_ROWS;
        nameAdapters(r, lib, table, row, step);
    }
    const StepTeller teller(step);
    sniawrapReleaseSlot(lib.slot, teller.steps());
}

// A backslash is doubled, so a literal "\t" in the text can't be taken for an escaped TAB. Bytes
// are treated one by one: a line feed becomes \x0A, and a two-byte UTF-8 character becomes two
// \xNN groups.
std::string escaped(const std::string &text) {
    std::string out;
    // unsigned char keeps the value within 0 to 255, so %02X writes two digits and the text fits
    // hex with its terminator.
    for (unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

unsigned ListReport::usableCount() const {
    unsigned n = 0;
    for (const LineReport &l : lines) n += l.result == LineResult::Usable ? 1 : 0;
    return n;
}

// A line counts once at most, whatever is wrong with it. A usable line that is a duplicate counts
// too, so usableCount and problemCount can overlap.
unsigned ListReport::problemCount() const {
    unsigned n = 0;
    for (const LineReport &l : lines)
        n += l.result == LineResult::PassedOver || l.result == LineResult::Unusable ||
                     l.result == LineResult::NotLoaded || l.duplicate
                 ? 1
                 : 0;
    return n;
}

unsigned ListReport::adapterCount() const {
    unsigned n = 0;
    for (const LineReport &l : lines) n += static_cast<unsigned>(l.adapters.size());
    return n;
}

// False doesn't prove that a library is named: a list that could not be read also gives false, and
// so does one with nothing but malformed lines, since those are PassedOver and not Blank.
bool ListReport::namesNoLibrary() const {
    if (!opened || !openError.empty()) return false;
    for (const LineReport &l : lines)
        if (l.result != LineResult::Blank) return false;
    return true;
}

// Meaningful after loading only: readList marks lines that take a slot as Unusable, so a list that
// has just been read is not healthy yet.
bool ListReport::healthy() const {
    if (!opened || !openError.empty()) return false;
    unsigned libraries = 0;
    for (const LineReport &l : lines) {
        if (l.result == LineResult::Blank) continue;
        if (l.result != LineResult::Usable || l.duplicate) return false;
        ++libraries;
    }
    return libraries > 0;
}

ListReport readList(const std::string &listPath, bool systemList) {
    ListReport report;
    report.listPath = listPath;
    report.systemList = systemList;
    FILE *file = fopen(listPath.c_str(), "r");
    if (file == nullptr) {
        report.openError = strerror(errno);
        return report;
    }
    report.opened = true;

    // Both map a text to an index in report.lines. The index is the vector's size just before the
    // line is pushed, so the push must stay at the end of the loop body.
    std::map<std::string, size_t> firstByPath, firstByName;
    char buffer[CONF_LINE_BUFFER];
    unsigned line = 0;
    int slots = 0;
    bool overlong = false;
    // The library's own reader: a line past the buffer is still one line.
    while (sniawrapReadConfLine(file, buffer, &overlong)) {
        LineReport r;
        r.line = ++line;
        ConfLine parsed;
        // Gets the number of slots taken so far, which lets it answer SlotsFull for a library line
        // that comes too late.
        const ListLine kind = sniawrapListLine(buffer, overlong, slots, &parsed);
        if (kind == ListLine::SlotsFull || kind == ListLine::TakesSlot) {
            r.name = escaped(parsed.name);
            r.rawName = parsed.name;
            r.rawPath = parsed.path;
            r.path = escaped(parsed.path);
        }
        if (kind != ListLine::TakesSlot) {
            passOver(r, kind, parsed, buffer);
            report.lines.push_back(r);
            continue;
        }
        r.slot = slots++;
        r.result = LineResult::Unusable;  // until it is loaded
        // Paths are compared as written, so "/v/a.so" and "/v//a.so" count as different. A
        // duplicate keeps its slot and is still loaded.
        auto seenPath = firstByPath.find(r.rawPath);
        if (seenPath != firstByPath.end()) {
            r.duplicate = true;
            r.notes.push_back("same path as line " + std::to_string(report.lines[seenPath->second].line) +
                              ": its adapters are listed twice");
        } else {
            firstByPath[r.rawPath] = report.lines.size();
        }
        // A repeated name is just a note; unlike a repeated path it doesn't set duplicate, so the
        // list can still be healthy.
        auto seenName = firstByName.find(parsed.name);
        if (seenName != firstByName.end())
            r.notes.push_back("same name as line " + std::to_string(report.lines[seenName->second].line));
        else
            firstByName[parsed.name] = report.lines.size();
        report.lines.push_back(r);
    }
    // Has to come before fclose, which ends the stream. The lines read so far stay in the report,
    // with opened true and openError set, and healthy then says false.
    if (ferror(file)) report.openError = strerror(errno);
    fclose(file);
    return report;
}

// Works in three passes: load the lines that take a slot, name the adapters and list their ports,
// then release. Libraries stay loaded together until the end, and ports that are wanted must be
// listed before the release because the walk calls the vendor's entry points.
ListReport checkList(const std::string &listPath, bool systemList, std::vector<PortRecord> *ports, bool statistics) {
    ListReport report = readList(listPath, systemList);
    std::vector<LoadedLibrary> loaded;
    for (size_t i = 0; i < report.lines.size(); ++i) {
        LineReport &r = report.lines[i];
        if (r.slot < 0) continue;
        LoadedLibrary lib;
        lib.report = i;
        loadLine(r, lib, noStep);
        r.result = lib.usable ? LineResult::Usable : LineResult::Unusable;
        if (lib.slot.status != SLOT_LOADED) continue;  // closed again by the load
        // Still open though not usable: it is released at once and never reaches the adapter pass.
        if (!lib.usable) {
            sniawrapReleaseSlot(lib.slot);
            continue;
        }
        loaded.push_back(lib);
    }

    // Adapter rows are made after the whole list is loaded, slot by slot,
    // until the rows run out.
    AdapterRow table[ADAPTER_ROWS] = {};
    int rows = 0;
    for (const LoadedLibrary &lib : loaded) {
        LineReport &r = report.lines[lib.report];
        // Ties the report to the table: r.adapters[j] was made from row first + j, which holds the
        // name the port walk opens.
        const int first = rows;
        nameAdapters(r, lib, table, rows, noStep);
        if (ports == nullptr) continue;
        for (size_t j = 0; j < r.adapters.size(); ++j)
            listAdapterPorts(lib, r.adapters[j], table[first + static_cast<int>(j)], *ports, statistics);
    }
    for (LoadedLibrary &lib : loaded) sniawrapReleaseSlot(lib.slot);
    return report;
}

}  // namespace doctor
