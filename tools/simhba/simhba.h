// Internal interface between the parts of the simulated vendor library.
// Everything here is local to the library file (hidden visibility).
#ifndef SIMHBA_H
#define SIMHBA_H

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <bitset>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "snia/hbaapi.h"
#include "wire_bytes.h"

namespace simhba {

using json = nlohmann::json;
using Bytes = std::vector<unsigned char>;

// The description of this copy: its file is read at registration and at
// every LoadLibrary, and parsed again only when its bytes changed. An empty
// object when the file is missing or not JSON.
const json &description();
// Reads the description file; parses it and rebuilds the model when it is
// not the text parsed last.
void refreshDescription();
// Path of this library file (from dladdr); descriptions, journal and state
// live beside it: PATH.json, PATH.journal, PATH.state.json.
const std::string &libraryPath();

// The operations, by the names the description gives them ("status",
// "delay_ms", "missing" and the journal): the 24 entry points in the order
// of the entry table, then the registration.
#define SIMHBA_OPERATIONS(X)                                                                                 \
    X(GetVersion) X(LoadLibrary) X(FreeLibrary) X(GetNumberOfAdapters) X(GetAdapterName) X(OpenAdapter)        \
    X(CloseAdapter) X(GetAdapterAttributes) X(GetAdapterPortAttributes) X(GetPortStatistics)                   \
    X(GetDiscoveredPortAttributes) X(GetPortAttributesByWWN) X(SendCTPassThru) X(RefreshInformation)           \
    X(ResetStatistics) X(GetFcpTargetMapping) X(GetFcpPersistentBinding) X(GetEventBuffer) X(SetRNIDMgmtInfo)  \
    X(GetRNIDMgmtInfo) X(SendRNID) X(SendScsiInquiry) X(SendReportLUNs) X(SendReadCapacity) X(RegisterLibrary)
enum class Op : uint8_t {
#define SIMHBA_OPERATION(name) name,
    SIMHBA_OPERATIONS(SIMHBA_OPERATION)
#undef SIMHBA_OPERATION
    Count
};
constexpr size_t opIndex(Op op) { return static_cast<size_t>(op); }
constexpr size_t kEntryCount = opIndex(Op::RegisterLibrary);
const char *opName(Op op);

// The forced status of op in a "status" object; false when statuses is null
// or does not force op with a number.
bool statusIn(const json *statuses, const char *op, HBA_STATUS *status);

// What a "status" object forces for the operations First to Last, read once
// per parse, so that a call tests a bit instead of searching the object.
template <Op First, Op Last>
class StatusTable {
public:
    StatusTable() = default;
    explicit StatusTable(const json *statuses) {
        for (size_t i = 0; statuses != nullptr && i < kSize; ++i)
            if (statusIn(statuses, opName(static_cast<Op>(opIndex(First) + i)), &value_[i])) forced_ |= 1u << i;
    }
    bool forced(Op op, HBA_STATUS *status) const {
        const size_t i = opIndex(op) - opIndex(First);  // wraps for an operation before First
        if (i >= kSize || (forced_ >> i & 1) == 0) return false;
        *status = value_[i];
        return true;
    }

private:
    static constexpr size_t kSize = opIndex(Last) - opIndex(First) + 1;
    static_assert(opIndex(First) <= opIndex(Last) && kSize <= 32, "one bit per operation");
    uint32_t forced_ = 0;
    std::array<HBA_STATUS, kSize> value_{};
};
using OpStatuses = StatusTable<Op::GetVersion, Op::RegisterLibrary>;
using ScsiStatuses = StatusTable<Op::SendScsiInquiry, Op::SendReadCapacity>;

// What the description's top level sets for every call, read once per
// parse: its forced statuses, its delays and the journal switch ("journal":
// true; anything else, a missing key or a value that is not a boolean,
// means no journal).
struct Settings {
    OpStatuses status;
    uint32_t delayed = 0;  // a bit per operation that "delay_ms" names
    std::array<uint32_t, opIndex(Op::Count)> delayMs{};
    bool journal = false;
    bool delay(Op op, uint32_t *ms) const {
        if ((delayed >> opIndex(op) & 1) == 0) return false;
        *ms = delayMs[opIndex(op)];
        return true;
    }
};
static_assert(opIndex(Op::Count) <= 32, "a bit per operation");
// The settings of the description (read first when it was not yet).
inline const Settings &settings();
// Appends one line to the journal (kept open; reopened when the file was
// removed). Callers check settings().journal before formatting a line.
void journal(const std::string &line);

// ---- what every entry point does ----

// No exception ever leaves an entry point.
template <typename R, typename F>
R guarded(R failure, F &&body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// The sleep and the journal line are out of line, so that a call that does
// neither keeps its few instructions to itself.
void sleepMs(uint32_t ms);
template <typename Args>
__attribute__((noinline, cold)) void journalCall(Op op, Args &&args) {
    journal(std::string(opName(op)) + " " + args());
}

// Sleeps for the operation's delay, if the description asks.
inline void delay(const Settings &settings, Op op) {
    uint32_t ms;
    if (settings.delay(op, &ms)) sleepMs(ms);
}

// "%02X" x 8 of a WWN; parse accepts either case, false on bad text.
std::string wwnText(const HBA_WWN &wwn);
bool parseWwn(const std::string &text, HBA_WWN *wwn);
// The 8 bytes of a 64-bit FC LUN in memory order, as 16 upper-case digits.
std::string lunText(HBA_UINT64 lun);
// Hex text (blanks ignored) to bytes; false on an odd digit count or a bad digit.
bool parseHex(const std::string &text, std::vector<unsigned char> *bytes);

// Helpers to read optional fields.
std::string textField(const json &obj, const char *key);
uint64_t numberField(const json &obj, const char *key, uint64_t dflt = 0);
const json *member(const json &obj, const char *key);
const json *arrayMember(const json &obj, const char *key);
// The member when it is an object, else an empty object (or null).
const json &objectMember(const json &obj, const char *key);
const json *objectOrNull(const json &obj, const char *key);
const json &emptyObject();
size_t arraySize(const json *array);

// ---- the model: the description indexed once per parse (simhba_model.cpp) ----

// Replies of a generated unit's template, rendered once: every generated
// unit answers the same bytes.
struct Rendered {
    Bytes standard;
    std::bitset<256> offered;  // VPD pages it answers
    std::array<Bytes, 256> pages;
    bool hasCapacity = false;
    Bytes capacity;
};

// The last answer of a look-up, kept beside what it looks in: a unit's
// commands and a port's units come one after another, so most look-ups ask
// again what the one before asked. The answer carries its own key, so one
// atomic load gives a consistent pair from any thread; a copy starts empty.
template <typename T>
class LastAnswer {
public:
    LastAnswer() = default;
    LastAnswer(const LastAnswer &) {}
    LastAnswer &operator=(const LastAnswer &) {
        last_.store(nullptr, std::memory_order_relaxed);
        return *this;
    }
    const T *get(uint64_t key) const {
        const T *last = last_.load(std::memory_order_acquire);
        return last != nullptr && last->key == key ? last : nullptr;
    }
    const T *peek() const { return last_.load(std::memory_order_acquire); }
    const T *keep(const T *found) const {
        if (found != nullptr) last_.store(found, std::memory_order_release);
        return found;
    }

private:
    mutable std::atomic<const T *> last_{nullptr};
};

// A logical unit: its description (a generated unit's is its template), its
// replies when they were rendered once, and what its "status" and "fail"
// objects name, read once per parse; the "fail" object itself is read only
// for a command it names.
struct Unit {
    const json *obj = nullptr;
    const Rendered *rendered = nullptr;
    const json *fail = nullptr;
    const std::bitset<256> *failedPages = nullptr;  // the VPD pages "fail" names; null when none
    ScsiStatuses status;
    bool failsInquiry = false;
    bool failsCapacity = false;
    uint64_t key = 0;  // the 8 bytes of its entry, as the look-up takes them
    bool firstOfKey = false;  // no unit before it has its entry
};

// The units behind a discovered port, in REPORT LUNS order, and by the 8
// bytes of their entry (the first unit with an entry wins); the REPORT LUNS
// reply of their entries, made once.
struct UnitSet {
    std::vector<Unit> units;
    std::unordered_map<uint64_t, size_t> byLun;
    Bytes reportLuns;
    LastAnswer<Unit> last;
    // The unit whose entry is these 8 bytes (as the FC LUN holds them), or null.
    const Unit *find(HBA_UINT64 fcLun) const {
        uint64_t key;
        memcpy(&key, &fcLun, sizeof key);
        if (const Unit *kept = last.get(key)) return kept;
        return search(key);
    }

private:
    const Unit *search(uint64_t key) const;
};

// A discovered port: its description (a generated port's is its template),
// the adapter port that discovered it, and for a generated one its ordinal
// among the generated ports (its WWNs are the template's plus the ordinal).
// What its "status", "fail" and "report_luns" say is read once per parse.
struct Discovered {
    const json *obj = nullptr;
    const json *port = nullptr;
    bool generated = false;
    uint64_t ordinal = 0;
    const UnitSet *units = nullptr;
    const json *fail = nullptr;        // its "fail" object
    const json *reportLuns = nullptr;  // its "report_luns" (a raw reply); null when none
    // Its attributes as its description fills them (a generated port's before
    // the offset), filled once per parse: a walk asks them once per unit.
    const HBA_PORTATTRIBUTES *attributes = nullptr;
    ScsiStatuses status;
    bool failsReportLuns = false;
    uint64_t key = 0;  // its port WWN as a number, once indexed
};

// An adapter: its description, the statuses its "status" object forces, its
// discovered ports by port WWN and its vendor handle.
struct AdapterModel {
    const json *obj = nullptr;
    OpStatuses status;
    std::unordered_map<uint64_t, Discovered> byWwn;
    LastAnswer<Discovered> last;
    uint64_t key = 0;  // its vendor handle (the name the last-answer look-up reads)
};

// Number of discovered ports an object describes: listed, then generated.
size_t discoveredCount(const json &port);
// The discovered port at index d of an adapter port, or false.
bool discoveredAt(const json &port, size_t d, Discovered *out);
// The discovered port with this port WWN on any port of the adapter (the
// first in port order, then in discovered order), or null. The last answer
// is asked first, here, so that a unit's commands make no further call.
const Discovered *searchDiscovered(const AdapterModel &adapter, uint64_t key);
inline const Discovered *findDiscovered(const AdapterModel &adapter, const HBA_WWN &wwn) {
    const uint64_t key = getBe64(wwn.wwn);
    if (const Discovered *kept = adapter.last.get(key)) return kept;
    return searchDiscovered(adapter, key);
}
// Fills attrs from a discovered port (cleared first; generated WWNs offset).
void fillDiscoveredAttributes(const Discovered &disc, HBA_PORTATTRIBUTES *attrs);
// What every call reads of the parsed description, kept where the calls
// can read it without a call of their own (simhba_model.cpp owns it).
struct CallState {
    bool described = false;  // the description file was read once
    Settings settings;
    LastAnswer<AdapterModel> lastAdapter;  // of the last handle asked for; forgotten with the model
};
extern CallState g_call;

inline const Settings &settings() {
    if (!g_call.described) refreshDescription();
    return g_call.settings;
}

// The adapter with this vendor handle (the first that has it), or null;
// handle 0 is never found. Every call of an open adapter asks this: the
// last answer is kept.
const AdapterModel *searchAdapter(HBA_HANDLE handle);
inline const AdapterModel *adapterByHandle(HBA_HANDLE handle) {
    if (!g_call.described) refreshDescription();
    if (const AdapterModel *kept = g_call.lastAdapter.get(handle)) return kept;
    return searchAdapter(handle);
}
// The adapter at this index of the description's list, or null.
const AdapterModel *adapterAt(size_t index);
HBA_UINT32 adapterHandle(const json &adapter, size_t index);
void fillPortAttributes(const json &port, HBA_PORTATTRIBUTES *attrs);

// ---- SCSI (simhba_scsi.cpp) ----
// The 8 bytes of the REPORT LUNS entry of a described unit at index.
std::array<unsigned char, 8> lunEntry(const json &lun, size_t index);
// Renders a template's replies once.
void renderUnit(const json &lun, Rendered *out);
// The VPD pages an object names by their "vpdXX" keys (XX: two lower-case
// hex digits).
std::bitset<256> namedPages(const json &obj);
// The SCSI entry points: beside the answers, so that a command is one call.
HBA_STATUS simSendScsiInquiry(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 lun, HBA_UINT8 evpd, HBA_UINT32 page,
                              void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize);
HBA_STATUS simSendReportLUNs(HBA_HANDLE handle, HBA_WWN wwn, void *rsp, HBA_UINT32 rspSize, void *sense,
                             HBA_UINT32 senseSize);
HBA_STATUS simSendReadCapacity(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 lun, void *rsp, HBA_UINT32 rspSize,
                               void *sense, HBA_UINT32 senseSize);
// The caller's NumberOfEntries on entry is the room of its block.
HBA_STATUS fcpTargetMapping(const json &adapter, HBA_FCPTARGETMAPPING *mapping);

// ---- fabric services (simhba_ct.cpp) ----
HBA_STATUS ctPassThru(const json &adapter, const void *req, HBA_UINT32 reqSize, void *rsp, HBA_UINT32 rspSize);

}  // namespace simhba

#endif
