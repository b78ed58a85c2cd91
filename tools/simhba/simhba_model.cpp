// The description of the simulated vendor library and its model: the file
// is read at registration and at every LoadLibrary but parsed only when its
// bytes changed, and the parse is indexed once (adapters by handle,
// discovered ports by WWN, units by LUN), so that no call searches the
// description. Also the journal, kept open between calls.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "simhba.h"
#include "wire_bytes.h"

namespace simhba {

namespace {

// Generated copies per object: as many discovered ports per adapter port as
// 16-bit indices reach, as many units as the flat LUN form addresses.
constexpr uint64_t kMaxGeneratedPorts = 65536;
constexpr uint64_t kMaxGeneratedUnits = 16384;

// An adapter port's discovered ports: the listed ones, and the template of
// the generated ones (ordinal 0).
struct PortModel {
    std::vector<Discovered> listed;
    Discovered templ;
    size_t generated = 0;
};

struct Model {
    std::vector<AdapterModel> adapters;
    std::unordered_map<const json *, PortModel> ports;
    std::unordered_map<const json *, UnitSet> unitSets;  // by discovered port description or template
    std::vector<std::unique_ptr<Rendered>> rendered;
    std::vector<std::unique_ptr<std::bitset<256>>> failedPages;
    std::vector<std::unique_ptr<HBA_PORTATTRIBUTES>> attributes;
};

json g_description = json::object();
std::string g_text;  // the bytes g_description was parsed from
Model g_model;
int g_anchor;  // an object of this file, for dladdr

// "generate": {"count": N, "template": {...}}: the template and the count
// (capped), or 0 when the object generates nothing.
size_t generated(const json &obj, uint64_t cap, const json **templ) {
    const json *gen = member(obj, "generate");
    const json *t = gen != nullptr ? member(*gen, "template") : nullptr;
    const json *count = gen != nullptr ? member(*gen, "count") : nullptr;
    if (t == nullptr || !t->is_object() || count == nullptr || !count->is_number() || !(count->get<double>() >= 1))
        return 0;
    *templ = t;
    return static_cast<size_t>(std::min<uint64_t>(numberField(*gen, "count"), cap));
}

// A generated port's WWN: the template's (zero when it has none) plus the
// ordinal.
void offsetWwn(HBA_WWN *wwn, uint64_t ordinal) { putBe64(wwn->wwn, getBe64(wwn->wwn) + ordinal); }

uint64_t lunKey(const unsigned char *entry) {
    uint64_t key;
    memcpy(&key, entry, sizeof key);
    return key;
}

bool names(const json *obj, const char *key) { return obj != nullptr && member(*obj, key) != nullptr; }

Unit unitOf(const json &lun, const Rendered *rendered) {
    Unit unit;
    unit.obj = &lun;
    unit.rendered = rendered;
    unit.status = ScsiStatuses(objectOrNull(lun, "status"));
    unit.fail = objectOrNull(lun, "fail");
    unit.failsInquiry = names(unit.fail, "inquiry");
    unit.failsCapacity = names(unit.fail, "capacity");
    if (unit.fail != nullptr) {
        std::bitset<256> pages = namedPages(*unit.fail);
        if (pages.any()) {
            g_model.failedPages.push_back(std::make_unique<std::bitset<256>>(pages));
            unit.failedPages = g_model.failedPages.back().get();
        }
    }
    return unit;
}

// What REPORT LUNS answers for these entries: the list length (8 bytes an
// entry, its low 32 bits), four zero bytes, the entries.
Bytes reportLunsReply(const std::vector<std::array<unsigned char, 8>> &entries) {
    const uint64_t length = 8 * static_cast<uint64_t>(entries.size());
    Bytes reply(8, 0);
    for (int k = 0; k < 4; ++k) reply[k] = static_cast<unsigned char>(length >> (24 - 8 * k));
    reply.reserve(8 + length);
    for (const std::array<unsigned char, 8> &e : entries) reply.insert(reply.end(), e.begin(), e.end());
    return reply;
}

const UnitSet *unitsOf(const json &disc) {
    Model &model = g_model;
    auto found = model.unitSets.find(&disc);
    if (found != model.unitSets.end()) return &found->second;
    UnitSet &set = model.unitSets[&disc];
    std::vector<std::array<unsigned char, 8>> entries;
    const json *luns = arrayMember(disc, "luns");
    for (size_t i = 0; i < arraySize(luns); ++i) {
        entries.push_back(lunEntry((*luns)[i], i));
        set.units.push_back(unitOf((*luns)[i], nullptr));
    }
    const json *templ = nullptr;
    size_t count = generated(disc, kMaxGeneratedUnits, &templ);
    if (count > 0) {
        model.rendered.push_back(std::make_unique<Rendered>());
        const Unit unit = unitOf(*templ, model.rendered.back().get());
        renderUnit(*templ, model.rendered.back().get());
        for (size_t j = 0; j < count; ++j) {
            // Generated units take the default entry of their index.
            entries.push_back(lunEntry(emptyObject(), set.units.size()));
            set.units.push_back(unit);
        }
    }
    set.byLun.reserve(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        set.units[k].key = lunKey(entries[k].data());
        set.units[k].firstOfKey = set.byLun.emplace(set.units[k].key, k).second;
    }
    set.reportLuns = reportLunsReply(entries);
    return &set;
}

Discovered discoveredOf(const json &obj, const json &port, bool generated) {
    Discovered disc;
    disc.obj = &obj;
    disc.port = &port;
    disc.generated = generated;
    disc.units = unitsOf(obj);
    disc.status = ScsiStatuses(objectOrNull(obj, "status"));
    disc.fail = objectOrNull(obj, "fail");
    disc.failsReportLuns = names(disc.fail, "report_luns");
    disc.reportLuns = member(obj, "report_luns");
    g_model.attributes.push_back(std::make_unique<HBA_PORTATTRIBUTES>());
    fillPortAttributes(obj, g_model.attributes.back().get());
    disc.attributes = g_model.attributes.back().get();
    return disc;
}

void index(const json &adapter, size_t a) {
    Model &model = g_model;
    model.adapters.emplace_back();
    AdapterModel &am = model.adapters.back();
    am.obj = &adapter;
    am.status = OpStatuses(objectOrNull(adapter, "status"));
    am.key = adapterHandle(adapter, a);
    const json *ports = arrayMember(adapter, "ports");
    for (size_t p = 0; p < arraySize(ports); ++p) {
        const json &port = (*ports)[p];
        PortModel &pm = model.ports[&port];
        const json *list = arrayMember(port, "discovered");
        for (size_t d = 0; d < arraySize(list); ++d) pm.listed.push_back(discoveredOf((*list)[d], port, false));
        const json *templ = nullptr;
        pm.generated = generated(port, kMaxGeneratedPorts, &templ);
        if (pm.generated > 0) pm.templ = discoveredOf(*templ, port, true);
        const size_t total = pm.listed.size() + pm.generated;
        am.byWwn.reserve(am.byWwn.size() + total);
        for (size_t d = 0; d < total; ++d) {
            Discovered disc;
            discoveredAt(port, d, &disc);
            HBA_WWN wwn{};
            if (disc.generated) {
                // The template's (zero when it has none, as its attributes
                // were filled) plus the ordinal.
                wwn = disc.attributes->PortWWN;
                offsetWwn(&wwn, disc.ordinal);
            } else if (!parseWwn(textField(objectMember(*disc.obj, "attributes"), "PortWWN"), &wwn)) {
                continue;  // a listed port without a valid WWN is never addressed
            }
            disc.key = getBe64(wwn.wwn);
            am.byWwn.emplace(disc.key, disc);
        }
    }
}

void rebuildModel() {
    g_call.lastAdapter = LastAnswer<AdapterModel>();
    g_model = Model();
    // Off unless asked for: a line per call is a write on every call, which
    // a measurement should not carry, and most runs never read it.
    const json *journalFlag = member(g_description, "journal");
    g_call.settings = Settings();
    g_call.settings.journal = journalFlag != nullptr && journalFlag->is_boolean() && journalFlag->get<bool>();
    g_call.settings.status = OpStatuses(objectOrNull(g_description, "status"));
    if (const json *delays = objectOrNull(g_description, "delay_ms")) {
        for (size_t i = 0; i < opIndex(Op::Count); ++i) {
            const char *op = opName(static_cast<Op>(i));
            if (member(*delays, op) == nullptr) continue;
            g_call.settings.delayed |= 1u << i;
            // Bounded, so a description can never hang the host for good.
            g_call.settings.delayMs[i] = static_cast<uint32_t>(std::min<uint64_t>(numberField(*delays, op), 60000));
        }
    }
    const json *list = arrayMember(g_description, "adapters");
    g_model.adapters.reserve(arraySize(list));
    for (size_t a = 0; a < arraySize(list); ++a) index((*list)[a], a);
}

const PortModel *portModel(const json &port) {
    auto found = g_model.ports.find(&port);
    return found == g_model.ports.end() ? nullptr : &found->second;
}

class Journal {
public:
    ~Journal() {
        if (fd_ >= 0) close(fd_);
    }
    void write(const std::string &line) {
        std::lock_guard<std::mutex> guard(lock_);
        struct stat st;
        // A journal removed since the last line starts afresh.
        if (fd_ >= 0 && (fstat(fd_, &st) != 0 || st.st_nlink == 0)) {
            close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) fd_ = open((libraryPath() + ".journal").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        std::string text = line + "\n";
        // One write per line, so that lines of one process never interleave.
        ssize_t n = ::write(fd_, text.data(), text.size());
        (void)n;
    }

private:
    std::mutex lock_;  // calls may come from several threads
    int fd_ = -1;
};

Journal g_journal;

}  // namespace

CallState g_call;

void refreshDescription() {
    std::string text;
    std::ifstream in(libraryPath() + ".json", std::ios::binary);
    if (in) {
        std::stringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
    }
    if (g_call.described && text == g_text) return;
    g_call.described = true;
    g_text = std::move(text);
    json parsed = json::parse(g_text, nullptr, false);
    g_description = parsed.is_object() ? std::move(parsed) : json::object();
    rebuildModel();
}

const json &description() {
    if (!g_call.described) refreshDescription();
    return g_description;
}

const std::string &libraryPath() {
    static std::string path;
    if (path.empty()) {
        Dl_info info;
        if (dladdr(&g_anchor, &info) != 0 && info.dli_fname != nullptr) path = info.dli_fname;
    }
    return path;
}

void journal(const std::string &line) { g_journal.write(line); }

const Unit *UnitSet::search(uint64_t key) const {
    // A walk asks the units in REPORT LUNS order: the one after the last
    // answer is asked first.
    const Unit *previous = last.peek();
    if (previous != nullptr && previous + 1 < units.data() + units.size() && previous[1].key == key &&
        previous[1].firstOfKey)
        return last.keep(previous + 1);
    auto found = byLun.find(key);
    return last.keep(found == byLun.end() ? nullptr : &units[found->second]);
}

size_t discoveredCount(const json &port) {
    const json *templ = nullptr;
    return arraySize(arrayMember(port, "discovered")) + generated(port, kMaxGeneratedPorts, &templ);
}

bool discoveredAt(const json &port, size_t d, Discovered *out) {
    description();
    const PortModel *pm = portModel(port);
    if (pm == nullptr) return false;
    if (d < pm->listed.size()) {
        *out = pm->listed[d];
        return true;
    }
    if (d - pm->listed.size() >= pm->generated) return false;
    *out = pm->templ;
    out->ordinal = d - pm->listed.size();
    return true;
}

const Discovered *searchDiscovered(const AdapterModel &adapter, uint64_t key) {
    auto found = adapter.byWwn.find(key);
    return adapter.last.keep(found == adapter.byWwn.end() ? nullptr : &found->second);
}

void fillDiscoveredAttributes(const Discovered &disc, HBA_PORTATTRIBUTES *attrs) {
    // The whole record, padding too, as the fill made it.
    if (disc.attributes != nullptr)
        memcpy(attrs, disc.attributes, sizeof *attrs);
    else
        fillPortAttributes(*disc.obj, attrs);
    if (!disc.generated) return;
    offsetWwn(&attrs->NodeWWN, disc.ordinal);
    offsetWwn(&attrs->PortWWN, disc.ordinal);
}

const AdapterModel *searchAdapter(HBA_HANDLE handle) {
    const AdapterModel *found = nullptr;
    for (size_t i = 0; found == nullptr && handle != 0 && i < g_model.adapters.size(); ++i)
        if (g_model.adapters[i].key == handle) found = g_call.lastAdapter.keep(&g_model.adapters[i]);
    return found;
}

const AdapterModel *adapterAt(size_t index) {
    description();
    return index < g_model.adapters.size() ? &g_model.adapters[index] : nullptr;
}

HBA_UINT32 adapterHandle(const json &adapter, size_t index) {
    return static_cast<HBA_UINT32>(numberField(adapter, "handle", index + 1));
}

}  // namespace simhba
