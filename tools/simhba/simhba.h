// Internal interface between the parts of the simulated vendor library.
// Everything here is local to the library file (hidden visibility).
#ifndef SIMHBA_H
#define SIMHBA_H

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "snia/hbaapi.h"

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

// Whether the description asks for the journal ("journal": true; anything
// else, a missing key or a value that is not a boolean, means no journal).
bool journalling();
// What the description's top level sets for every call, looked up once per
// parse: its forced statuses and delays (null when it has none).
struct Settings {
    const json *status = nullptr;
    const json *delays = nullptr;
    bool journal = false;
};
const Settings &settings();
// Appends one line to the journal (kept open; reopened when the file was
// removed). Callers check journalling() before formatting a line.
void journal(const std::string &line);

// "%02X" x 8 of a WWN; parse accepts either case, false on bad text.
std::string wwnText(const HBA_WWN &wwn);
bool parseWwn(const std::string &text, HBA_WWN *wwn);
// The 8 bytes of a 64-bit FC LUN in memory order, as 16 upper-case digits.
std::string lunText(HBA_UINT64 lun);
// Hex text (blanks ignored) to bytes; false on an odd digit count or a bad digit.
bool parseHex(const std::string &text, std::vector<unsigned char> *bytes);

// The forced status of op in a "status" object; false when statuses is null
// or does not force op with a number.
bool statusIn(const json *statuses, const char *op, HBA_STATUS *status);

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
    const T *keep(const T *found) const {
        if (found != nullptr) last_.store(found, std::memory_order_release);
        return found;
    }

private:
    mutable std::atomic<const T *> last_{nullptr};
};

// A logical unit: its description (a generated unit's is its template) and
// its replies when they were rendered once.
struct Unit {
    const json *obj = nullptr;
    const Rendered *rendered = nullptr;
    const json *status = nullptr;  // its "status" and "fail" objects
    const json *fail = nullptr;
    uint64_t key = 0;  // the 8 bytes of its entry, as the look-up takes them
};

// The units behind a discovered port, in REPORT LUNS order, and by the 8
// bytes of their entry (the first unit with an entry wins).
struct UnitSet {
    std::vector<std::array<unsigned char, 8>> entries;
    std::vector<Unit> units;
    std::unordered_map<uint64_t, size_t> byLun;
    LastAnswer<Unit> last;
    const Unit *find(HBA_UINT64 fcLun) const;
};

// A discovered port: its description (a generated port's is its template),
// the adapter port that discovered it, and for a generated one its ordinal
// among the generated ports (its WWNs are the template's plus the ordinal).
struct Discovered {
    const json *obj = nullptr;
    const json *port = nullptr;
    bool generated = false;
    uint64_t ordinal = 0;
    const UnitSet *units = nullptr;
    const json *status = nullptr;  // its "status" and "fail" objects
    const json *fail = nullptr;
    uint64_t key = 0;  // its port WWN as a number, once indexed
};

// Number of discovered ports an object describes: listed, then generated.
size_t discoveredCount(const json &port);
// The discovered port at index d of an adapter port, or false.
bool discoveredAt(const json &port, size_t d, Discovered *out);
// The discovered port with this port WWN on any port of the adapter (the
// first in port order, then in discovered order), or null.
const Discovered *findDiscovered(const json &adapter, const HBA_WWN &wwn);
// Fills attrs from a discovered port (cleared first; generated WWNs offset).
void fillDiscoveredAttributes(const Discovered &disc, HBA_PORTATTRIBUTES *attrs);
// The adapter with this vendor handle (the first that has it), or null;
// handle 0 is never found. statuses, when given, gets its "status" object.
const json *adapterByHandle(HBA_HANDLE handle, const json **statuses = nullptr);
HBA_UINT32 adapterHandle(const json &adapter, size_t index);
void fillPortAttributes(const json &port, HBA_PORTATTRIBUTES *attrs);

// ---- SCSI (simhba_scsi.cpp); adapter is the adapter's description ----
// The 8 bytes of the REPORT LUNS entry of a described unit at index.
std::array<unsigned char, 8> lunEntry(const json &lun, size_t index);
// Renders a template's replies once.
void renderUnit(const json &lun, Rendered *out);
HBA_STATUS scsiInquiry(const json &adapter, HBA_WWN port, HBA_UINT64 lun, HBA_UINT8 evpd, HBA_UINT32 page,
                       void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize);
HBA_STATUS scsiReportLuns(const json &adapter, HBA_WWN port, void *rsp, HBA_UINT32 rspSize, void *sense,
                          HBA_UINT32 senseSize);
HBA_STATUS scsiReadCapacity(const json &adapter, HBA_WWN port, HBA_UINT64 lun, void *rsp, HBA_UINT32 rspSize,
                            void *sense, HBA_UINT32 senseSize);
// The caller's NumberOfEntries on entry is the room of its block.
HBA_STATUS fcpTargetMapping(const json &adapter, HBA_FCPTARGETMAPPING *mapping);

// ---- fabric services (simhba_ct.cpp) ----
HBA_STATUS ctPassThru(const json &adapter, const void *req, HBA_UINT32 reqSize, void *rsp, HBA_UINT32 rspSize);

}  // namespace simhba

#endif
