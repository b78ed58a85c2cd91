// Reading the list and the loading diagnosis. The lines are read and split
// by the core's own reader and parser; the loading steps are the common
// layer's, each one reported instead of traced.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "doctor.h"
#include "snia_util_codes.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

namespace doctor {
namespace {

// Bounds on what a vendor may claim, so that a faulty count never makes the
// doctor loop for hours.
const unsigned kMaxPorts = 256;
const unsigned kMaxDiscovered = 65536;

struct LoadedLibrary {
    void *handle = nullptr;
    HBA_ENTRYPOINTS entry{};
    bool usable = false;
    size_t report = 0;  // index of its line in the report
};

std::string fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

std::string loaderError(const char *fallback) {
    const char *e = dlerror();
    return escaped(e != nullptr ? e : fallback);
}

// Before the loader is asked: what the file system says about the path.
void statPath(LineReport &r) {
    if (r.rawPath.find('\r') != std::string::npos)
        r.notes.push_back("the path holds a carriage return (a list saved with CR LF line ends?)");
    if (r.rawPath.find('/') == std::string::npos) {
        r.notes.push_back("no '/' in the path: the loader searches its library folders for it");
        return;
    }
    struct stat st;
    if (stat(r.rawPath.c_str(), &st) != 0) return;  // the loader's message says it better
    if (!S_ISREG(st.st_mode)) r.problem = "not a regular file (" + fileKind(st.st_mode) + ")";
}

std::string statusText(HBA_STATUS status) { return std::to_string(status) + " " + StatusToStr(status); }

using Step = std::function<void(const char *)>;

// Steps of the common layer's load, for one line that takes a slot.
void loadLine(LineReport &r, LoadedLibrary &lib, const Step &step) {
    statPath(r);
    dlerror();
    step("the loader's dlopen (its initialisers)");
    lib.handle = dlopen(r.rawPath.c_str(), RTLD_LAZY);
    if (lib.handle == nullptr) {
        std::string why = "the loader says: " + loaderError("dlopen failed");
        r.problem = r.problem.empty() ? why : r.problem + "; " + why;
        return;
    }
    if (!r.problem.empty()) return;  // loaded although not a regular file: keep the finding
    dlerror();
    void *symbol = dlsym(lib.handle, "HBA_RegisterLibrary");
    if (symbol == nullptr) {
        r.problem = "no HBA_RegisterLibrary (the loader says: " + loaderError("symbol not found") + ")";
        return;
    }
    HBARegisterLibraryFunc registerLibrary;
    static_assert(sizeof registerLibrary == sizeof symbol, "function and object pointers have one size");
    memcpy(&registerLibrary, &symbol, sizeof registerLibrary);
    step("its HBA_RegisterLibrary");
    HBA_STATUS registered = registerLibrary(&lib.entry);
    if (registered != HBA_STATUS_OK) {
        r.problem = "HBA_RegisterLibrary refused the registration (status " + statusText(registered) + ")";
        return;
    }
    if (lib.entry.GetVersionHandler == nullptr) {
        r.problem = "registered without a GetVersion entry";
        return;
    }
    step("its GetVersion entry");
    r.version = static_cast<int>(lib.entry.GetVersionHandler());
    if (r.version == 0) {
        r.problem = "version 0 is refused (version 1 or higher is taken)";
        return;
    }
    if (r.version > 1) r.notes.push_back("version " + std::to_string(r.version) + ": taken, used as version 1");
    if (lib.entry.LoadLibraryHandler == nullptr) {
        r.problem = "registered without a LoadLibrary entry";
        return;
    }
    step("its LoadLibrary entry");
    HBA_STATUS loaded = lib.entry.LoadLibraryHandler();
    if (loaded != HBA_STATUS_OK) {
        r.problem = "its LoadLibrary failed (status " + statusText(loaded) + ")";
        return;
    }
    lib.usable = true;
}

// The adapter rows the common layer would make of one usable library; the
// names as the vendor gave them go to rawNames (to open the adapters by).
void nameAdapters(LineReport &r, const LoadedLibrary &lib, unsigned &rows, std::vector<std::string> &rawNames,
                  const Step &step) {
    if (lib.entry.GetNumberOfAdaptersHandler == nullptr) {
        r.notes.push_back("no GetNumberOfAdapters entry: it gives no adapters");
        return;
    }
    step("its GetNumberOfAdapters entry");
    int count = static_cast<int>(lib.entry.GetNumberOfAdaptersHandler());
    if (count < 0) {
        r.notes.push_back("reports a negative adapter count (" + std::to_string(count) + "): it gives no adapters");
        return;
    }
    if (count > 0 && lib.entry.GetAdapterNameHandler == nullptr) {
        r.notes.push_back("no GetAdapterName entry: its " + std::to_string(count) + " adapters are not listed");
        return;
    }
    for (int j = 0; j < count; ++j) {
        if (rows >= ADAPTER_ROWS) {
            r.notes.push_back("all " + std::to_string(ADAPTER_ROWS) + " adapter rows in use: " +
                              std::to_string(count - j) + " of its adapters are passed over");
            return;
        }
        char name[VENDOR_NAME_BUFFER] = {};
        step("its GetAdapterName entry");
        HBA_STATUS status = lib.entry.GetAdapterNameHandler(static_cast<HBA_UINT32>(j), name);
        size_t n = 0;
        while (n < ADAPTER_NAME_SIZE - 1 && name[n] != '\0') ++n;
        if (status != HBA_STATUS_OK)
            r.notes.push_back("GetAdapterName " + std::to_string(j) + " answered status " + statusText(status));
        rawNames.emplace_back(name, n);
        r.adapters.push_back(Adapter{rows++, escaped(rawNames.back())});
    }
}

std::string wwnText(const HBA_WWN &wwn) {
    char text[17];
    makeWWN(text, wwn, "doctor");
    return text;
}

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
void listAdapterPorts(const LoadedLibrary &lib, const Adapter &a, const std::string &rawName,
                      std::vector<PortRecord> &out, bool statistics) {
    const HBA_ENTRYPOINTS &e = lib.entry;
    if (e.OpenAdapterHandler == nullptr || e.GetAdapterAttributesHandler == nullptr ||
        e.GetAdapterPortAttributesHandler == nullptr)
        return;
    std::vector<char> name(rawName.begin(), rawName.end());
    name.push_back('\0');
    HBA_HANDLE h = e.OpenAdapterHandler(name.data());
    if (h == 0) return;
    HBA_ADAPTERATTRIBUTES attrs;
    memset(&attrs, 0, sizeof attrs);
    if (e.GetAdapterAttributesHandler(h, &attrs) == HBA_STATUS_OK) {
        for (unsigned p = 0; p < attrs.NumberOfPorts && p < kMaxPorts; ++p) {
            HBA_PORTATTRIBUTES pa;
            memset(&pa, 0, sizeof pa);
            if (e.GetAdapterPortAttributesHandler(h, p, &pa) != HBA_STATUS_OK) continue;
            const std::string local = wwnText(pa.PortWWN);
            out.push_back(portRecord(a, p, local, -1, pa));
            if (statistics) {
                PortRecord &rec = out.back();
                rec.statisticsAsked = true;
                if (e.GetPortStatisticsHandler != nullptr)
                    rec.statisticsStatus = static_cast<long>(e.GetPortStatisticsHandler(h, p, &rec.statistics));
                if (rec.statisticsStatus != HBA_STATUS_OK) rec.statistics = HBA_PORTSTATISTICS{};
            }
            if (e.GetDiscoveredPortAttributesHandler == nullptr) continue;
            for (unsigned d = 0; d < pa.NumberofDiscoveredPorts && d < kMaxDiscovered; ++d) {
                HBA_PORTATTRIBUTES da;
                memset(&da, 0, sizeof da);
                if (e.GetDiscoveredPortAttributesHandler(h, p, d, &da) != HBA_STATUS_OK) continue;
                out.push_back(portRecord(a, p, local, static_cast<int>(d), da));
            }
        }
    }
    if (e.CloseAdapterHandler != nullptr) e.CloseAdapterHandler(h);
}

// A line the parser does not take, with the reason the library has.
void passOver(LineReport &r, ConfLineResult result, const ConfLine &parsed, const char *line) {
    r.result = LineResult::PassedOver;
    switch (result) {
    case CONF_LINE_NAME_TOO_LONG:
        r.problem = "name of " + std::to_string(parsed.nameLength) + " characters: longer than " +
                    std::to_string(LIBRARY_NAME_SIZE - 1);
        return;
    case CONF_LINE_PATH_TOO_LONG:
        r.name = escaped(parsed.name);
        r.problem = "path of " + std::to_string(parsed.pathLength) + " characters: longer than " +
                    std::to_string(LIBRARY_PATH_SIZE - 1);
        return;
    default:
        break;
    }
    if (line[0] == '#' || line[0] == '\n') {
        r.result = LineResult::Blank;
        r.problem = line[0] == '#' ? "comment" : "empty line";
        return;
    }
    size_t length = strcspn(line, "\n");
    const char *tab = static_cast<const char *>(memchr(line, '\t', length));
    const char *sep = tab != nullptr ? tab : static_cast<const char *>(memchr(line, ' ', length));
    if (sep == nullptr)
        r.problem = "no TAB or blank between a name and a path";
    else if (sep == line)
        r.problem = tab != nullptr ? "starts with a TAB: no name" : "starts with a blank: no name";
    else
        r.problem = "a name but no path";
    r.name = escaped(std::string(line, sep != nullptr ? static_cast<size_t>(sep - line) : length));
}

void noStep(const char *) {}

}  // namespace

void loadOneLine(LineReport &r, unsigned rows, const Step &step) {
    LoadedLibrary lib;
    loadLine(r, lib, step);
    r.result = lib.usable ? LineResult::Usable : LineResult::Unusable;
    if (lib.usable) {
        std::vector<std::string> names;
        nameAdapters(r, lib, rows, names, step);
        if (lib.entry.FreeLibraryHandler != nullptr) {
            step("its FreeLibrary entry");
            lib.entry.FreeLibraryHandler();
        }
    }
    if (lib.handle != nullptr) {
        step("the loader's dlclose (its finalisers)");
        dlclose(lib.handle);
    }
}

std::string escaped(const std::string &text) {
    std::string out;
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

bool ListReport::namesNoLibrary() const {
    if (!opened || !openError.empty()) return false;
    for (const LineReport &l : lines)
        if (l.result != LineResult::Blank) return false;
    return true;
}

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

    std::map<std::string, size_t> firstByPath, firstByName;
    char buffer[CONF_LINE_BUFFER];
    unsigned line = 0;
    int slots = 0;
    bool overlong = false;
    // The library's own reader: a line past the buffer is still one line.
    while (sniawrapReadConfLine(file, buffer, &overlong)) {
        LineReport r;
        r.line = ++line;
        if (overlong) {
            if (buffer[0] == '#') {
                r.result = LineResult::Blank;
                r.problem = "comment";
            } else {
                r.result = LineResult::PassedOver;
                r.problem = "longer than " + std::to_string(CONF_LINE_BUFFER - 1) +
                            " characters: the library passes it over";
            }
            report.lines.push_back(r);
            continue;
        }
        ConfLine parsed;
        ConfLineResult result = sniawrapParseConfLine(buffer, &parsed);
        if (result != CONF_LINE_USABLE) {
            passOver(r, result, parsed, buffer);
            report.lines.push_back(r);
            continue;
        }
        r.name = escaped(parsed.name);
        r.rawPath = parsed.path;
        r.path = escaped(parsed.path);
        if (slots >= LIBRARY_SLOTS) {
            r.result = LineResult::PassedOver;
            r.problem = "all " + std::to_string(LIBRARY_SLOTS) + " library slots are in use";
            report.lines.push_back(r);
            continue;
        }
        r.slot = slots++;
        r.result = LineResult::Unusable;  // until it is loaded
        auto seenPath = firstByPath.find(r.rawPath);
        if (seenPath != firstByPath.end()) {
            r.duplicate = true;
            r.notes.push_back("same path as line " + std::to_string(report.lines[seenPath->second].line) +
                              ": its adapters are listed twice");
        } else {
            firstByPath[r.rawPath] = report.lines.size();
        }
        auto seenName = firstByName.find(parsed.name);
        if (seenName != firstByName.end())
            r.notes.push_back("same name as line " + std::to_string(report.lines[seenName->second].line));
        else
            firstByName[parsed.name] = report.lines.size();
        report.lines.push_back(r);
    }
    if (ferror(file)) report.openError = strerror(errno);
    fclose(file);
    return report;
}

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
        if (lib.handle == nullptr) continue;
        if (!lib.usable) {
            // The common layer closes an unusable library again at once.
            dlclose(lib.handle);
            continue;
        }
        loaded.push_back(lib);
    }

    // Adapter rows are made after the whole list is loaded, slot by slot.
    unsigned rows = 0;
    for (const LoadedLibrary &lib : loaded) {
        LineReport &r = report.lines[lib.report];
        std::vector<std::string> names;
        nameAdapters(r, lib, rows, names, noStep);
        if (ports == nullptr) continue;
        for (size_t j = 0; j < r.adapters.size(); ++j) listAdapterPorts(lib, r.adapters[j], names[j], *ports, statistics);
    }
    for (LoadedLibrary &lib : loaded) {
        if (lib.entry.FreeLibraryHandler != nullptr) lib.entry.FreeLibraryHandler();
        dlclose(lib.handle);
    }
    return report;
}

}  // namespace doctor
