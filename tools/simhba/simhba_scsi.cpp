// SCSI commands and FCP target mappings of the simulated vendor library,
// answered from the DISCOVERED, LUN and MAPPING parts of the description.
// The SCSI entry points are here too, so that a command is one call: each
// journals the call and applies the adapter's and the description's forced
// statuses, then the discovered port's and the LUN's own statuses and
// failures apply. Nothing is written past the sizes the caller gave.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "simhba.h"

namespace simhba {

namespace {

// Sense keys and additional sense codes of the answers made up here.
constexpr unsigned char kIllegalRequest = 0x05;
constexpr unsigned char kInvalidOpcode = 0x20;
constexpr unsigned char kInvalidFieldInCdb = 0x24;
constexpr unsigned char kLunNotSupported = 0x25;

uint64_t number(const json &obj, const char *key, uint64_t dflt = 0) {
    const json *v = member(obj, key);
    if (v == nullptr) return dflt;
    if (v->is_number_unsigned()) return v->get<uint64_t>();
    if (v->is_number_integer()) return static_cast<uint64_t>(v->get<int64_t>());
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    return dflt;
}

std::string text(const json &obj, const char *key) {
    const json *v = member(obj, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

bool flag(const json &obj, const char *key) { return number(obj, key) != 0; }

// {"raw": "hex"} as bytes; false when obj is no such object or the hex is bad.
bool rawBytes(const json &obj, Bytes *out) {
    const json *raw = member(obj, "raw");
    if (raw == nullptr || !raw->is_string()) return false;
    return parseHex(raw->get<std::string>(), out);
}

void copyOut(void *dst, HBA_UINT32 size, const unsigned char *data, size_t length) {
    // An empty reply (a failure without sense bytes) may have no storage at
    // all, and memcpy must not be given a null source even for no bytes.
    if (dst == nullptr || length == 0) return;
    memcpy(dst, data, std::min<size_t>(size, length));
}

void copyOut(void *dst, HBA_UINT32 size, const Bytes &data) { copyOut(dst, size, data.data(), data.size()); }

// Fixed-format sense data with a key, an additional sense code and qualifier.
Bytes senseData(unsigned char key, unsigned char asc, unsigned char ascq) {
    Bytes s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    s[7] = 10;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

HBA_STATUS illegalRequest(void *sense, HBA_UINT32 senseSize, unsigned char asc) {
    copyOut(sense, senseSize, senseData(kIllegalRequest, asc, 0));
    return HBA_STATUS_ERROR;
}

// A described failure of one command in an object's "fail" object (null:
// none): {"status": N, "sense": "hex"}.
bool described(const json *fail, const char *command, void *sense, HBA_UINT32 senseSize, HBA_STATUS *status) {
    const json *entry = fail != nullptr ? member(*fail, command) : nullptr;
    if (entry == nullptr) return false;
    *status = static_cast<HBA_STATUS>(number(*entry, "status", HBA_STATUS_ERROR));
    Bytes bytes;
    if (parseHex(text(*entry, "sense"), &bytes)) copyOut(sense, senseSize, bytes);
    return true;
}

// A forced status of the discovered port, then of the unit.
bool forced(const Discovered &disc, const Unit *unit, Op op, HBA_STATUS *status) {
    return disc.status.forced(op, status) || (unit != nullptr && unit->status.forced(op, status));
}

void putText(Bytes &b, size_t at, size_t width, const std::string &s) {
    for (size_t k = 0; k < width; ++k) b[at + k] = k < s.size() ? static_cast<unsigned char>(s[k]) : ' ';
}

Bytes standardInquiry(const json &lun) {
    const json *inq = member(lun, "inquiry");
    Bytes raw;
    if (inq != nullptr && rawBytes(*inq, &raw)) return raw;
    const json empty = json::object();
    const json &f = inq != nullptr ? *inq : empty;
    Bytes b(36, 0);
    b[0] = static_cast<unsigned char>(((number(f, "qualifier") & 7) << 5) | (number(f, "type") & 0x1F));
    b[2] = 0x05;  // SPC-3
    b[3] = 0x02;  // response data format
    b[4] = 36 - 5;
    putText(b, 8, 8, text(f, "vendor"));
    putText(b, 16, 16, text(f, "product"));
    putText(b, 32, 4, text(f, "revision"));
    return b;
}

unsigned char peripheralByte(const json &lun) {
    Bytes std = standardInquiry(lun);
    return std.empty() ? 0 : std[0];
}

const char kPageDigits[] = "0123456789abcdef";

int lowerHexDigit(char c) {
    const char *at = c != '\0' ? strchr(kPageDigits, c) : nullptr;
    return at != nullptr ? static_cast<int>(at - kPageDigits) : -1;
}

std::string pageKey(HBA_UINT32 page) {
    const char *digits = kPageDigits;
    std::string key = "vpd";
    key += digits[(page >> 4) & 15];
    key += digits[page & 15];
    return key;
}

Bytes pageHeader(unsigned char periph, HBA_UINT32 page, size_t length) {
    Bytes b(4, 0);
    b[0] = periph;
    b[1] = static_cast<unsigned char>(page);
    b[2] = static_cast<unsigned char>((length >> 8) & 0xFF);
    b[3] = static_cast<unsigned char>(length & 0xFF);
    return b;
}

// Code sets 2 (ASCII) and 3 (UTF-8) carry their identifier as text,
// every other one as hex digits.
Bytes identifier(const json &desc) {
    unsigned int codeSet = static_cast<unsigned int>(number(desc, "codeset", 1)) & 0x0F;
    std::string id = text(desc, "id");
    if (codeSet == 2 || codeSet == 3) return Bytes(id.begin(), id.end());
    Bytes b;
    parseHex(id, &b);
    return b;
}

Bytes deviceIdentification(unsigned char periph, const json &vpd83) {
    Bytes body;
    if (vpd83.is_array()) {
        for (const json &desc : vpd83) {
            Bytes id = identifier(desc);
            if (id.size() > 255) id.resize(255);
            body.push_back(static_cast<unsigned char>(((number(desc, "protocol") & 15) << 4) |
                                                      (number(desc, "codeset", 1) & 15)));
            body.push_back(static_cast<unsigned char>(((number(desc, "association") & 3) << 4) |
                                                      (number(desc, "type") & 15)));
            body.push_back(0);
            body.push_back(static_cast<unsigned char>(id.size()));
            body.insert(body.end(), id.begin(), id.end());
        }
    }
    Bytes page = pageHeader(periph, 0x83, body.size());
    page.insert(page.end(), body.begin(), body.end());
    return page;
}

// The page's bytes; false when the LUN does not offer it. periph is its
// peripheral byte and named the pages its "vpdXX" keys name, worked out
// once by the caller: a rendering asks for every page.
bool describedPage(const json &lun, unsigned char periph, const std::bitset<256> &named, HBA_UINT32 page,
                   Bytes *out) {
    const json *given = page < 256 && named[page] ? member(lun, pageKey(page).c_str()) : nullptr;
    if (given != nullptr && rawBytes(*given, out)) return true;
    if (page == 0x80 && given != nullptr && given->is_string()) {
        std::string serial = given->get<std::string>();
        if (serial.size() > 255) serial.resize(255);
        *out = pageHeader(periph, 0x80, serial.size());
        out->insert(out->end(), serial.begin(), serial.end());
        return true;
    }
    if (page == 0x83 && given != nullptr) {
        *out = deviceIdentification(periph, *given);
        return true;
    }
    if (page == 0x00) {
        // The pages this LUN offers, in ascending order.
        Bytes list{0x00};
        for (HBA_UINT32 p = 1; p < 256; ++p)
            if (named[p]) list.push_back(static_cast<unsigned char>(p));
        *out = pageHeader(periph, 0x00, list.size());
        out->insert(out->end(), list.begin(), list.end());
        return true;
    }
    return false;
}

Bytes capacityData(const json &cap) {
    Bytes raw;
    if (rawBytes(cap, &raw)) return raw;
    const uint64_t lba = number(cap, "last_lba");
    const uint64_t bs = number(cap, "block_size");
    Bytes b(8, 0);
    for (int k = 0; k < 4; ++k) {
        b[k] = static_cast<unsigned char>(lba >> (24 - 8 * k));
        b[4 + k] = static_cast<unsigned char>(bs >> (24 - 8 * k));
    }
    return b;
}


}  // namespace

// The 8 bytes of the LUN's REPORT LUNS entry: its "lun" field, else its
// index in REPORT LUNS form (peripheral 00 ii below 256, flat 4h ii above).
std::array<unsigned char, 8> lunEntry(const json &lun, size_t index) {
    std::array<unsigned char, 8> entry{};
    Bytes b;
    if (parseHex(text(lun, "lun"), &b) && b.size() == 8) {
        std::copy(b.begin(), b.end(), entry.begin());
    } else if (index < 256) {
        entry[1] = static_cast<unsigned char>(index);
    } else {
        entry[0] = static_cast<unsigned char>(0x40 | ((index >> 8) & 0x3F));
        entry[1] = static_cast<unsigned char>(index & 0xFF);
    }
    return entry;
}

void renderUnit(const json &lun, Rendered *out) {
    out->standard = standardInquiry(lun);
    const unsigned char periph = out->standard.empty() ? 0 : out->standard[0];
    const std::bitset<256> named = namedPages(lun);
    for (HBA_UINT32 page = 0; page < 256; ++page)
        out->offered[page] = describedPage(lun, periph, named, page, &out->pages[page]);
    const json *cap = member(lun, "capacity");
    out->hasCapacity = cap != nullptr;
    if (cap != nullptr) out->capacity = capacityData(*cap);
}

std::bitset<256> namedPages(const json &obj) {
    std::bitset<256> pages;
    if (!obj.is_object()) return pages;
    for (const auto &m : obj.get_ref<const json::object_t &>()) {
        const std::string &key = m.first;
        if (key.size() != 5 || key.compare(0, 3, "vpd") != 0) continue;
        const int hi = lowerHexDigit(key[3]), lo = lowerHexDigit(key[4]);
        if (hi >= 0 && lo >= 0) pages[static_cast<size_t>(hi * 16 + lo)] = true;
    }
    return pages;
}

namespace {

HBA_STATUS scsiInquiry(const AdapterModel &adapter, HBA_WWN port, HBA_UINT64 lun, HBA_UINT8 evpd, HBA_UINT32 page,
                       void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize) {
    if (rsp == nullptr && rspSize > 0) return HBA_STATUS_ERROR_ARG;
    const Discovered *disc = findDiscovered(adapter, port);
    if (disc == nullptr) return HBA_STATUS_ERROR_ILLEGAL_WWN;
    const Unit *unit = disc->units->find(lun);
    HBA_STATUS status;
    if (forced(*disc, unit, Op::SendScsiInquiry, &status)) return status;

    if (unit == nullptr) {
        if (evpd) return illegalRequest(sense, senseSize, kLunNotSupported);
        // What a target answers for a position without a unit: qualifier
        // 011b, device type 1Fh.
        static constexpr unsigned char kNone[36] = {0x7F};
        copyOut(rsp, rspSize, kNone, sizeof kNone);
        return HBA_STATUS_OK;
    }
    if (!evpd) {
        if (page != 0) return illegalRequest(sense, senseSize, kInvalidFieldInCdb);
        if (unit->failsInquiry && described(unit->fail, "inquiry", sense, senseSize, &status)) return status;
        if (unit->rendered != nullptr) {
            copyOut(rsp, rspSize, unit->rendered->standard);
            return HBA_STATUS_OK;
        }
        // A described unit's replies are made from its description each time.
        copyOut(rsp, rspSize, standardInquiry(*unit->obj));
        return HBA_STATUS_OK;
    }
    if (page > 0xFF) return illegalRequest(sense, senseSize, kInvalidFieldInCdb);
    if (unit->failedPages != nullptr && unit->failedPages->test(page) &&
        described(unit->fail, pageKey(page).c_str(), sense, senseSize, &status))
        return status;
    if (unit->rendered != nullptr) {
        if (!unit->rendered->offered[page]) return illegalRequest(sense, senseSize, kInvalidFieldInCdb);
        copyOut(rsp, rspSize, unit->rendered->pages[page]);
        return HBA_STATUS_OK;
    }
    const json &obj = *unit->obj;
    Bytes data;
    if (!describedPage(obj, peripheralByte(obj), namedPages(obj), page, &data))
        return illegalRequest(sense, senseSize, kInvalidFieldInCdb);
    copyOut(rsp, rspSize, data);
    return HBA_STATUS_OK;
}

HBA_STATUS scsiReportLuns(const AdapterModel &adapter, HBA_WWN port, void *rsp, HBA_UINT32 rspSize, void *sense,
                          HBA_UINT32 senseSize) {
    if (rsp == nullptr && rspSize > 0) return HBA_STATUS_ERROR_ARG;
    const Discovered *disc = findDiscovered(adapter, port);
    if (disc == nullptr) return HBA_STATUS_ERROR_ILLEGAL_WWN;
    HBA_STATUS status;
    if (forced(*disc, nullptr, Op::SendReportLUNs, &status)) return status;
    if (disc->failsReportLuns && described(disc->fail, "report_luns", sense, senseSize, &status)) return status;

    // A raw reply that is no valid hex answers the list of the units.
    Bytes raw;
    const bool given = disc->reportLuns != nullptr && rawBytes(*disc->reportLuns, &raw);
    copyOut(rsp, rspSize, given ? raw : disc->units->reportLuns);
    return HBA_STATUS_OK;
}

HBA_STATUS scsiReadCapacity(const AdapterModel &adapter, HBA_WWN port, HBA_UINT64 lun, void *rsp, HBA_UINT32 rspSize,
                            void *sense, HBA_UINT32 senseSize) {
    if (rsp == nullptr && rspSize > 0) return HBA_STATUS_ERROR_ARG;
    const Discovered *disc = findDiscovered(adapter, port);
    if (disc == nullptr) return HBA_STATUS_ERROR_ILLEGAL_WWN;
    const Unit *unit = disc->units->find(lun);
    HBA_STATUS status;
    if (forced(*disc, unit, Op::SendReadCapacity, &status)) return status;
    if (unit == nullptr) return illegalRequest(sense, senseSize, kLunNotSupported);
    if (unit->failsCapacity && described(unit->fail, "capacity", sense, senseSize, &status)) return status;
    if (unit->rendered != nullptr) {
        if (!unit->rendered->hasCapacity) return illegalRequest(sense, senseSize, kInvalidOpcode);
        copyOut(rsp, rspSize, unit->rendered->capacity);
        return HBA_STATUS_OK;
    }
    const json *cap = member(*unit->obj, "capacity");
    if (cap == nullptr) return illegalRequest(sense, senseSize, kInvalidOpcode);
    copyOut(rsp, rspSize, capacityData(*cap));
    return HBA_STATUS_OK;
}

// The SCSI commands come once or more per unit, so their start is kept
// lean: the journal line is made out of line, only when the journal is on,
// and the operation is known when compiled. Then as every call: the delay,
// the adapter, its forced status, then the description's.
template <Op op>
bool startScsi(HBA_HANDLE handle, const AdapterModel **adapter, HBA_STATUS *status) {
    const Settings &now = settings();
    delay(now, op);
    *adapter = adapterByHandle(handle);
    if (*adapter == nullptr) {
        *status = HBA_STATUS_ERROR_INVALID_HANDLE;
        return false;
    }
    return !((*adapter)->status.forced(op, status) || now.status.forced(op, status));
}

std::string num(uint64_t value) { return std::to_string(value); }

__attribute__((noinline, cold)) void journalInquiry(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 lun, HBA_UINT8 evpd,
                                                    HBA_UINT32 page) {
    journalCall(Op::SendScsiInquiry, [&] {
        return num(handle) + " " + wwnText(wwn) + " " + lunText(lun) + " " + num(evpd) + " " + num(page);
    });
}

__attribute__((noinline, cold)) void journalReportLuns(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT32 rspSize) {
    journalCall(Op::SendReportLUNs, [&] { return num(handle) + " " + wwnText(wwn) + " " + num(rspSize); });
}

__attribute__((noinline, cold)) void journalReadCapacity(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 lun) {
    journalCall(Op::SendReadCapacity, [&] { return num(handle) + " " + wwnText(wwn) + " " + lunText(lun); });
}

// One SCSI entry point: no exception leaves it; the journal line (when the
// journal is on), the call's start, then the answer of the adapter.
template <Op op, typename Journal, typename Answer>
HBA_STATUS scsiEntry(HBA_HANDLE handle, Journal &&journalLine, Answer &&answer) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        if (settings().journal) journalLine();
        const AdapterModel *adapter;
        HBA_STATUS status;
        if (!startScsi<op>(handle, &adapter, &status)) return status;
        return answer(*adapter);
    });
}

}  // namespace

HBA_STATUS simSendScsiInquiry(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 lun, HBA_UINT8 evpd, HBA_UINT32 page,
                              void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize) {
    return scsiEntry<Op::SendScsiInquiry>(
        handle, [&] { journalInquiry(handle, wwn, lun, evpd, page); },
        [&](const AdapterModel &adapter) {
            return scsiInquiry(adapter, wwn, lun, evpd, page, rsp, rspSize, sense, senseSize);
        });
}

HBA_STATUS simSendReportLUNs(HBA_HANDLE handle, HBA_WWN wwn, void *rsp, HBA_UINT32 rspSize, void *sense,
                             HBA_UINT32 senseSize) {
    return scsiEntry<Op::SendReportLUNs>(
        handle, [&] { journalReportLuns(handle, wwn, rspSize); },
        [&](const AdapterModel &adapter) { return scsiReportLuns(adapter, wwn, rsp, rspSize, sense, senseSize); });
}

HBA_STATUS simSendReadCapacity(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 lun, void *rsp, HBA_UINT32 rspSize,
                               void *sense, HBA_UINT32 senseSize) {
    return scsiEntry<Op::SendReadCapacity>(
        handle, [&] { journalReadCapacity(handle, wwn, lun); },
        [&](const AdapterModel &adapter) { return scsiReadCapacity(adapter, wwn, lun, rsp, rspSize, sense, senseSize); });
}

namespace {

void fillEntry(const json &m, HBA_FCPSCSIENTRY *e) {
    memset(e, 0, sizeof *e);
    const std::string name = text(m, "OSDeviceName");
    char *dst = e->ScsiId.OSDeviceName;
    const size_t room = sizeof e->ScsiId.OSDeviceName;
    if (flag(m, "name_fill") && !name.empty()) {
        // The whole field, the name repeated, no terminator.
        for (size_t k = 0; k < room; ++k) dst[k] = name[k % name.size()];
    } else {
        memcpy(dst, name.data(), std::min(name.size(), room - 1));
    }
    e->ScsiId.ScsiBusNumber = static_cast<HBA_UINT32>(number(m, "ScsiBusNumber"));
    e->ScsiId.ScsiTargetNumber = static_cast<HBA_UINT32>(number(m, "ScsiTargetNumber"));
    e->ScsiId.ScsiOSLun = static_cast<HBA_UINT32>(number(m, "ScsiOSLun"));
    e->FcpId.FcId = static_cast<HBA_UINT32>(number(m, "FcId"));
    parseWwn(text(m, "NodeWWN"), &e->FcpId.NodeWWN);
    parseWwn(text(m, "PortWWN"), &e->FcpId.PortWWN);
    Bytes lun;
    if (parseHex(text(m, "FcpLun"), &lun) && lun.size() == 8) memcpy(&e->FcpId.FcpLun, lun.data(), 8);
}

// Generated mappings: at most this many, far more than any caller accepts.
constexpr uint64_t kMaxGeneratedMappings = 1u << 20;

// visit(port index, discovered index, the discovered port) for every
// discovered port of the adapter's ports in order, until it returns false.
template <typename Visit>
void eachDiscovered(const json &adapter, Visit &&visit) {
    const json *ports = arrayMember(adapter, "ports");
    for (size_t p = 0; p < arraySize(ports); ++p) {
        const json &port = (*ports)[p];
        const size_t count = discoveredCount(port);
        for (size_t d = 0; d < count; ++d) {
            Discovered disc;
            if (discoveredAt(port, d, &disc) && !visit(p, d, disc)) return;
        }
    }
}

// "generate_mappings": {"os_prefix": TEXT}: one mapping per unit behind every
// discovered port of the adapter's ports; visit(port, discovered, unit
// index, the discovered port, its unit) in that order, until it returns
// false. Returns the number of units visited.
template <typename Visit>
uint64_t eachMappedUnit(const json &adapter, Visit &&visit) {
    uint64_t n = 0;
    eachDiscovered(adapter, [&](size_t p, size_t d, const Discovered &disc) {
        for (size_t k = 0; k < disc.units->units.size(); ++k, ++n)
            if (n >= kMaxGeneratedMappings || !visit(p, d, k, disc, disc.units->units[k])) return false;
        return true;
    });
    return n;
}

uint64_t generatedMappings(const json &adapter) {
    if (member(adapter, "generate_mappings") == nullptr) return 0;
    // As many as eachMappedUnit visits, counted a port at a time.
    uint64_t n = 0;
    eachDiscovered(adapter, [&](size_t, size_t, const Discovered &disc) {
        n += disc.units->units.size();
        if (n < kMaxGeneratedMappings) return true;
        n = kMaxGeneratedMappings;
        return false;
    });
    return n;
}

// The OS device name of the generated mapping n: the prefix and n in
// decimal. Counted up from one entry to the next, not divided out for each:
// a vendor library that dominated the walk would make the benchmark
// worthless. Every byte after the name is zero.
class DeviceName {
public:
    explicit DeviceName(const std::string &prefix) {
        // Room for 20 digits and the terminator.
        prefix_ = std::min(prefix.size(), sizeof text_ - 21);
        memcpy(text_, prefix.data(), prefix_);
        text_[prefix_] = '0';
        size_ = prefix_ + 1;
    }
    const char *data() const { return text_; }
    size_t size() const { return size_; }
    void next() {
        size_t i = size_;
        while (i > prefix_ && text_[i - 1] == '9') text_[--i] = '0';
        if (i > prefix_) {
            ++text_[i - 1];
        } else {
            // All nines: a one, the zeros, one digit more.
            text_[prefix_] = '1';
            text_[size_++] = '0';
        }
    }

private:
    char text_[sizeof(HBA_SCSIID::OSDeviceName)] = {};
    size_t prefix_ = 0;
    size_t size_ = 0;
};
static_assert(offsetof(HBA_FCPSCSIENTRY, ScsiId) == 0 && offsetof(HBA_SCSIID, OSDeviceName) == 0,
              "the name opens the entry");

// Fills entries[0..room) with the generated mappings, as far as they go;
// returns how many it filled.
uint64_t fillGenerated(const json &adapter, HBA_FCPSCSIENTRY *entries, uint64_t room) {
    const json &gen = objectMember(adapter, "generate_mappings");
    DeviceName name(member(gen, "os_prefix") != nullptr ? text(gen, "os_prefix") : "/dev/sg");
    uint64_t n = 0;
    HBA_PORTATTRIBUTES attrs;
    eachMappedUnit(adapter, [&](size_t p, size_t d, size_t k, const Discovered &disc, const Unit &unit) {
        if (n >= room) return false;
        HBA_FCPSCSIENTRY *e = &entries[n];
        // The name, then zeros to the end of the entry (its padding too);
        // every other field is set below.
        memcpy(e->ScsiId.OSDeviceName, name.data(), name.size());
        memset(reinterpret_cast<unsigned char *>(e) + name.size(), 0, sizeof *e - name.size());
        // The discovered port's attributes once per port, not per unit.
        if (k == 0) fillDiscoveredAttributes(disc, &attrs);
        e->ScsiId.ScsiBusNumber = static_cast<HBA_UINT32>(p);
        e->ScsiId.ScsiTargetNumber = static_cast<HBA_UINT32>(d);
        e->ScsiId.ScsiOSLun = static_cast<HBA_UINT32>(k);
        e->FcpId.FcId = attrs.PortFcId;
        e->FcpId.NodeWWN = attrs.NodeWWN;
        e->FcpId.PortWWN = attrs.PortWWN;
        memcpy(&e->FcpId.FcpLun, &unit.key, sizeof e->FcpId.FcpLun);
        ++n;
        name.next();
        return true;
    });
    return n;
}

}  // namespace

HBA_STATUS fcpTargetMapping(const json &adapter, HBA_FCPTARGETMAPPING *mapping) {
    if (mapping == nullptr) return HBA_STATUS_ERROR_ARG;
    const HBA_UINT32 room = mapping->NumberOfEntries;
    const json *list = member(adapter, "mappings");
    const size_t listed = list != nullptr && list->is_array() ? list->size() : 0;
    const uint64_t generated = generatedMappings(adapter);
    const HBA_UINT32 count = static_cast<HBA_UINT32>(number(adapter, "mapping_count", listed + generated));

    // A chosen answer: that status with the count set, no entry written.
    if (member(adapter, "mapping_status") != nullptr) {
        mapping->NumberOfEntries = count;
        return static_cast<HBA_STATUS>(number(adapter, "mapping_status"));
    }
    if (count > room) {
        mapping->NumberOfEntries = count;
        return HBA_STATUS_ERROR_MORE_DATA;
    }
    HBA_FCPSCSIENTRY *entries = mapping->entry;  // the caller sized the block for room entries
    HBA_UINT32 k = 0;
    for (; k < count && k < listed; ++k) fillEntry((*list)[k], &entries[k]);
    if (k < count && generated > 0) k += static_cast<HBA_UINT32>(fillGenerated(adapter, entries + k, count - k));
    for (; k < count; ++k) memset(&entries[k], 0, sizeof entries[k]);
    mapping->NumberOfEntries = count;
    return HBA_STATUS_OK;
}

}  // namespace simhba
