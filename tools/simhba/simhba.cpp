// Core of the simulated vendor library: registration, the entry points,
// adapters, ports and discovered ports. The description, its model and the
// journal are simhba_model.cpp's; SCSI, FCP mappings and CT requests are
// answered by simhba_scsi.cpp and simhba_ct.cpp.
#include "simhba.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

namespace simhba {

namespace {

// Null stands for a null list, a value that is not an array and an index past the end alike, so
// callers can chain look-ups and test once. The result points into the array itself; nothing is
// copied.
const json *element(const json *array, size_t index) {
    if (array == nullptr || !array->is_array() || index >= array->size()) return nullptr;
    return &(*array)[index];
}

// Writes the high half of a byte first. The digit table chooses the case: with lower-case digits
// the byte 0x2f becomes digits[2] and digits[15], "2f".
std::string hexText(const unsigned char *bytes, size_t size, const char *digits) {
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Takes both cases. Callers test for a negative result, so -1 must stay outside the values 0 to
// 15.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- per-call helpers ----

// Journals the call (its arguments formatted only then) and sleeps for its
// delay.
template <typename Args>
void begin(Op op, Args &&args) {
    // The call is journaled before the delay, so a slow call is on record while it still sleeps.
    // args is passed on as a callable and is not run here; with the journal off no text is built
    // at all.
    const Settings &now = settings();
    if (now.journal) journalCall(op, args);
    delay(now, op);
}

// For operations without arguments: the journal line is the operation's name alone.
void begin(Op op) {
    const Settings &now = settings();
    if (now.journal) journal(opName(op));
    delay(now, op);
}

// A null object forces nothing, so callers may pass one. The status is written only when the
// result is true.
bool ownStatus(const json *obj, Op op, HBA_STATUS *status) {
    return obj != nullptr && statusIn(objectOrNull(*obj, "status"), opName(op), status);
}

// The adapter's forced status, then the description's top level.
bool forcedAbove(const AdapterModel *adapter, Op op, HBA_STATUS *status) {
    // The order of the two operands is the precedence: once the adapter forces a status, the top
    // level is not asked. A null adapter leaves just the top level.
    return (adapter != nullptr && adapter->status.forced(op, status)) || settings().status.forced(op, status);
}

// The innermost object that forces a status wins: the objects given (ports,
// discovered ports), then the adapter, then the description's top level.
bool forcedChain(std::initializer_list<const json *> objects, const AdapterModel *adapter, Op op,
                 HBA_STATUS *status) {
    // The order of the list decides, so callers must name the innermost object first: a discovered
    // port before the port that sees it.
    for (const json *obj : objects)
        if (ownStatus(obj, op, status)) return true;
    return forcedAbove(adapter, op, status);
}

// Null when the description has no such array; element and arraySize both accept that, so callers
// need no check of their own.
const json *adapterList() { return arrayMember(description(), "adapters"); }

// Null for an index past the end as well as for an adapter without a port list.
const json *portOf(const json &adapter, HBA_UINT32 port) { return element(arrayMember(adapter, "ports"), port); }

std::string num(uint64_t value) { return std::to_string(value); }

// ---- record filling ----

enum FieldKind { TEXT, WWN, U32, FC4 };
// Ties a key of the description to the place of its value in a C record, so that one loop,
// fillRecord, can fill records of different types.
struct Field {
    const char *key;
    FieldKind kind;
    size_t offset;
    size_t size;
};

// The member's name is also turned into the key, so the description must spell keys exactly as the
// C structure does, with its capitals: NumberOfPorts, but NumberofDiscoveredPorts.
#define SIM_FIELD(rec, name, kind) {#name, kind, offsetof(rec, name), sizeof(rec::name)}
// NumberOfPorts is listed although the caller counts the ports itself: a value in the description
// then replaces the count.
const Field kAdapterFields[] = {
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, Manufacturer, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, SerialNumber, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, Model, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, ModelDescription, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, NodeWWN, WWN),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, NodeSymbolicName, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, HardwareVersion, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, DriverVersion, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, OptionROMVersion, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, FirmwareVersion, TEXT),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, VendorSpecificID, U32),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, NumberOfPorts, U32),
    SIM_FIELD(HBA_ADAPTERATTRIBUTES, DriverName, TEXT),
};
// PortType, PortState and the speeds are plain numbers in the description, not names, since they
// are read as U32.
const Field kPortFields[] = {
    SIM_FIELD(HBA_PORTATTRIBUTES, NodeWWN, WWN),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortWWN, WWN),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortFcId, U32),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortType, U32),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortState, U32),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortSupportedClassofService, U32),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortSupportedFc4Types, FC4),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortActiveFc4Types, FC4),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortSymbolicName, TEXT),
    SIM_FIELD(HBA_PORTATTRIBUTES, OSDeviceName, TEXT),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortSupportedSpeed, U32),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortSpeed, U32),
    SIM_FIELD(HBA_PORTATTRIBUTES, PortMaxFrameSize, U32),
    SIM_FIELD(HBA_PORTATTRIBUTES, FabricName, WWN),
    SIM_FIELD(HBA_PORTATTRIBUTES, NumberofDiscoveredPorts, U32),
};
#undef SIM_FIELD

// The names must stand in the order of the members of HBA_PORTSTATISTICS: simGetPortStatistics
// fills an array in this order and copies it over the record as one block.
const char *const kStatisticNames[] = {
    "SecondsSinceLastReset", "TxFrames",         "TxWords",           "RxFrames",
    "RxWords",               "LIPCount",         "NOSCount",          "ErrorFrames",
    "DumpedFrames",          "LinkFailureCount", "LossOfSyncCount",   "LossOfSignalCount",
    "PrimitiveSeqProtocolErrCount",              "InvalidTxWordCount", "InvalidCRCCount",
};
// Catches a missing or surplus name, as the sizes then differ. It cannot notice two names that
// changed places.
static_assert(sizeof kStatisticNames / sizeof kStatisticNames[0] * sizeof(HBA_INT64) == sizeof(HBA_PORTSTATISTICS),
              "one name per counter");

// FC-4 TYPE code t sets bit t mod 32 of word t / 32; a word's first byte is
// its most significant.
void fillFc4(const json *codes, HBA_FC4TYPES *types) {
    // Codes are added with OR, so a duplicate changes nothing, and an entry that is no integer or
    // out of range is skipped without spoiling the others. A null or non-array value gives no
    // codes.
    for (size_t i = 0; i < arraySize(codes); ++i) {
        const json &code = (*codes)[i];
        if (!code.is_number_integer()) continue;
        int64_t t = code.get<int64_t>();
        // Keeps the index below inside the 32 bytes: code 255 is in word 7, and code 224, bit 0 of
        // that word, lands in byte 31, the last one.
        if (t < 0 || t > 255) continue;
        int word = static_cast<int>(t / 32), bit = static_cast<int>(t % 32);
        // The 3 - bit / 8 turns the byte order within the word. Code 8 is word 0, bit 8, so byte 3
        // - 1 = 2 gets 0x01; code 32 is word 1, bit 0, so byte 7 gets 0x01.
        types->bits[word * 4 + 3 - bit / 8] |= static_cast<HBA_UINT8>(1u << (bit % 8));
    }
}

// Goes through the table, not through the description, so unknown keys are ignored. The record
// must be of the type the table was made for, because only offsets link the two. N comes from the
// table, so a new row needs no other change.
template <size_t N>
void fillRecord(const json &attrs, void *record, const Field (&fields)[N]) {
    unsigned char *base = static_cast<unsigned char *>(record);
    for (const Field &f : fields) {
        const json *value = member(attrs, f.key);
        // A key that is absent leaves the member as the caller set it. That is how the counts
        // stored before this call survive when the description does not name them.
        if (value == nullptr) continue;
        unsigned char *dst = base + f.offset;
        switch (f.kind) {
        case TEXT: {
            // A value that is not a string reads as empty text and so clears the member.
            std::string text = textField(attrs, f.key);
            // One byte is kept for the terminator: a member of 64 bytes takes at most 63 bytes of
            // text, and the rest is cut off without an error.
            size_t n = std::min(text.size(), f.size - 1);
            memcpy(dst, text.data(), n);
            dst[n] = '\0';
            break;
        }
        case WWN: {
            // Text that is not a valid WWN leaves the member unchanged, which means zero after the
            // callers' memset.
            HBA_WWN wwn{};
            if (parseWwn(textField(attrs, f.key), &wwn)) memcpy(dst, &wwn, sizeof wwn);
            break;
        }
        case U32: {
            // Only the low 32 bits are kept, so -1 in the description arrives as 0xffffffff.
            HBA_UINT32 v = static_cast<HBA_UINT32>(numberField(attrs, f.key));
            memcpy(dst, &v, sizeof v);
            break;
        }
        case FC4: {
            // Built from zero and copied whole, so the member holds exactly the codes listed; a
            // value that is not an array yields an empty set.
            HBA_FC4TYPES types{};
            fillFc4(value, &types);
            memcpy(dst, &types, sizeof types);
            break;
        }
        }
    }
}

}  // namespace

// The order matters: clear everything, store the real number of discovered ports, then apply the
// description. A NumberofDiscoveredPorts in "attributes" therefore wins over the real number, and
// a port can announce more or fewer than it has.
void fillPortAttributes(const json &port, HBA_PORTATTRIBUTES *attrs) {
    memset(attrs, 0, sizeof *attrs);
    attrs->NumberofDiscoveredPorts = static_cast<HBA_UINT32>(discoveredCount(port));
    fillRecord(objectMember(port, "attributes"), attrs, kPortFields);
}

namespace {

// ---- guards: no exception ever leaves an entry point ----

template <typename F>
void guardedVoid(F &&body) {
    // An entry point that returns void has no way to report a failure, so the exception is dropped
    // here and the caller sees a normal return.
    try {
        body();
    } catch (...) {
    }
}

// ---- the 24 entry points ----

HBA_UINT32 simGetVersion() {
    // Reports version 1 unless the description gives another number. No forced status is looked
    // up, as the result is a version and not a status.
    return guarded<HBA_UINT32>(0, [] {
        begin(Op::GetVersion);
        return static_cast<HBA_UINT32>(numberField(description(), "version", 1));
    });
}

HBA_STATUS simLoadLibrary() {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [] {
        // The description is refreshed first, so that the "load_status" read below comes from the
        // refreshed one.
        refreshDescription();
        begin(Op::LoadLibrary);
        return static_cast<HBA_STATUS>(numberField(description(), "load_status", 0));
    });
}

// Succeeds whatever the description says; the call is only journaled and delayed.
HBA_STATUS simFreeLibrary() {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [] {
        begin(Op::FreeLibrary);
        return HBA_STATUS_OK;
    });
}

// "adapter_count" takes precedence over the length of the list, so the two can disagree: with a
// count of 5 and two adapters described, index 2 is announced but simGetAdapterName answers
// "illegal index" for it, unless a status is forced.
HBA_UINT32 simGetNumberOfAdapters() {
    return guarded<HBA_UINT32>(0, [] {
        begin(Op::GetNumberOfAdapters);
        // Negative counts wrap, as a faulty vendor's would.
        return static_cast<HBA_UINT32>(numberField(description(), "adapter_count", arraySize(adapterList())));
    });
}

HBA_STATUS simGetAdapterName(HBA_UINT32 index, char *name) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        begin(Op::GetAdapterName, [&] { return num(index); });
        const json *adapter = element(adapterList(), index);
        HBA_STATUS forced;
        // Asked before the index is checked, so a status forced at the top level also answers for
        // an index that has no adapter.
        if (forcedAbove(adapterAt(index), Op::GetAdapterName, &forced)) return forced;
        if (adapter == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ILLEGAL_INDEX);
        if (name == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ARG);
        std::string text = textField(*adapter, "name");
        const json *fill = member(*adapter, "name_fill");
        // Only a JSON true turns this on; a number such as 1 does not.
        if (fill != nullptr && fill->is_boolean() && fill->get<bool>()) {
            // Every byte of the buffer, no terminator: a faulty vendor.
            if (text.empty()) text = "X";
            // The text is repeated through all 256 bytes, so "ab" puts a at even and b at odd
            // positions. Its length is the divisor, which is why an empty name had to be replaced
            // first.
            for (size_t i = 0; i < 256; ++i) name[i] = text[i % text.size()];
        } else {
            // At most 255 bytes plus the terminator, the same 256-byte buffer as above.
            size_t n = std::min<size_t>(text.size(), 255);
            memcpy(name, text.data(), n);
            name[n] = '\0';
        }
        return static_cast<HBA_STATUS>(HBA_STATUS_OK);
    });
}

// Zero is the answer for failure: a null name, an unknown name or a forced error. There is no
// status to tell them apart.
HBA_HANDLE simOpenAdapter(char *name) {
    return guarded<HBA_HANDLE>(0, [&] {
        HBA_HANDLE handle = 0;
        const json *list = adapterList();
        for (size_t i = 0; name != nullptr && i < arraySize(list); ++i) {
            // The first adapter with the name decides. The break below is reached even if opening
            // it is refused, so a later adapter with the same name is not tried.
            if (textField((*list)[i], "name") != name) continue;
            HBA_STATUS forced;
            // A forced HBA_STATUS_OK does not refuse. As the adapter is asked before the top
            // level, an adapter that forces OK can be opened while the top level forces an error
            // for the others.
            if (!forcedAbove(adapterAt(i), Op::OpenAdapter, &forced) || forced == HBA_STATUS_OK)
                handle = adapterHandle((*list)[i], i);
            break;
        }
        // Unlike in the other entry points this comes after the look-up, because the journal line
        // includes the handle that was given out, or 0.
        begin(Op::OpenAdapter, [&] { return std::string(name != nullptr ? name : "(null)") + " -> " + num(handle); });
        return handle;
    });
}

// Nothing is released and the handle is not checked; the call leaves only its journal line and its
// delay.
void simCloseAdapter(HBA_HANDLE handle) {
    guardedVoid([&] { begin(Op::CloseAdapter, [&] { return num(handle); }); });
}

HBA_STATUS simGetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *attrs) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        begin(Op::GetAdapterAttributes, [&] { return num(handle); });
        const AdapterModel *adapter = adapterByHandle(handle);
        // The checks run in a fixed order: handle, forced status, null buffer. A forced status
        // thus answers even when the buffer is null.
        if (adapter == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_INVALID_HANDLE);
        HBA_STATUS forced;
        if (forcedAbove(adapter, Op::GetAdapterAttributes, &forced)) return forced;
        if (attrs == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ARG);
        memset(attrs, 0, sizeof *attrs);
        // The length of the port list is only the starting value; a NumberOfPorts in the
        // description's "attributes" replaces it in the next step.
        attrs->NumberOfPorts = static_cast<HBA_UINT32>(arraySize(arrayMember(*adapter->obj, "ports")));
        fillRecord(objectMember(*adapter->obj, "attributes"), attrs, kAdapterFields);
        return static_cast<HBA_STATUS>(HBA_STATUS_OK);
    });
}

// Resolves handle and port index for the per-port operations: 3 for an
// unknown handle, 6 for an unknown port, else the forced status if any.
bool resolvePort(HBA_HANDLE handle, HBA_UINT32 portIndex, Op op, const json **port, HBA_STATUS *status) {
    // True means that the caller goes on and *port is set; false means that *status holds the
    // answer to return. With an unknown handle *port is not written.
    const AdapterModel *adapter = adapterByHandle(handle);
    if (adapter == nullptr) {
        *status = HBA_STATUS_ERROR_INVALID_HANDLE;
        return false;
    }
    *port = portOf(*adapter->obj, portIndex);
    if (*port == nullptr) {
        *status = HBA_STATUS_ERROR_ILLEGAL_INDEX;
        return false;
    }
    // Reached only for a port that exists, so a forced status cannot hide a wrong handle or index
    // here.
    return !forcedChain({*port}, adapter, op, status);
}

HBA_STATUS simGetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTATTRIBUTES *attrs) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        begin(Op::GetAdapterPortAttributes, [&] { return num(handle) + " " + num(portIndex); });
        // Both may start without a value: resolvePort sets the status whenever it returns false
        // and the port whenever it returns true.
        const json *port;
        HBA_STATUS status;
        if (!resolvePort(handle, portIndex, Op::GetAdapterPortAttributes, &port, &status)) return status;
        if (attrs == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ARG);
        fillPortAttributes(*port, attrs);
        return static_cast<HBA_STATUS>(HBA_STATUS_OK);
    });
}

HBA_STATUS simGetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTSTATISTICS *stats) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        begin(Op::GetPortStatistics, [&] { return num(handle) + " " + num(portIndex); });
        const json *port;
        HBA_STATUS status;
        if (!resolvePort(handle, portIndex, Op::GetPortStatistics, &port, &status)) return status;
        if (stats == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ARG);
        // A port without "statistics" gives the shared empty object, so the loop below needs no
        // special case.
        const json &values = objectMember(*port, "statistics");
        HBA_INT64 counters[sizeof kStatisticNames / sizeof kStatisticNames[0]];
        // A negative number survives the trip: -1 wraps to all ones in numberField and becomes -1
        // again as a signed counter.
        for (size_t i = 0; i < sizeof counters / sizeof counters[0]; ++i)
            counters[i] = static_cast<HBA_INT64>(numberField(values, kStatisticNames[i]));
        // The static_assert at the names guarantees that the array and the record have the same
        // size.
        memcpy(stats, counters, sizeof *stats);
        return static_cast<HBA_STATUS>(HBA_STATUS_OK);
    });
}

HBA_STATUS simGetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_UINT32 discoveredIndex,
                                          HBA_PORTATTRIBUTES *attrs) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        begin(Op::GetDiscoveredPortAttributes,
              [&] { return num(handle) + " " + num(portIndex) + " " + num(discoveredIndex); });
        // resolvePort does not fit here: the discovered port has to be found before the forced
        // status is looked up, as it comes first in the chain.
        const AdapterModel *adapter = adapterByHandle(handle);
        if (adapter == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_INVALID_HANDLE);
        const json *port = portOf(*adapter->obj, portIndex);
        Discovered discovered;
        if (port == nullptr || !discoveredAt(*port, discoveredIndex, &discovered))
            return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ILLEGAL_INDEX);
        HBA_STATUS forced;
        if (forcedChain({discovered.obj, port}, adapter, Op::GetDiscoveredPortAttributes, &forced)) return forced;
        if (attrs == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ARG);
        fillDiscoveredAttributes(discovered, attrs);
        return static_cast<HBA_STATUS>(HBA_STATUS_OK);
    });
}

// Compares the parsed bytes and not the text, so the case of the digits in the description does
// not matter. A port whose PortWWN is missing or malformed matches nothing.
bool hasPortWwn(const json &obj, const HBA_WWN &wwn) {
    HBA_WWN own{};
    return parseWwn(textField(objectMember(obj, "attributes"), "PortWWN"), &own) &&
           memcmp(own.wwn, wwn.wwn, sizeof own.wwn) == 0;
}

HBA_STATUS simGetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN wwn, HBA_PORTATTRIBUTES *attrs) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        begin(Op::GetPortAttributesByWWN, [&] { return num(handle) + " " + wwnText(wwn); });
        const AdapterModel *adapter = adapterByHandle(handle);
        if (adapter == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_INVALID_HANDLE);
        // The adapter's own ports first, then what they discovered.
        const json *ports = arrayMember(*adapter->obj, "ports");
        // found is the object whose attributes are returned, foundPort the adapter's port it
        // belongs to. For the adapter's own port both are the same object.
        const json *found = nullptr, *foundPort = nullptr;
        for (size_t p = 0; found == nullptr && p < arraySize(ports); ++p)
            if (hasPortWwn((*ports)[p], wwn)) found = foundPort = &(*ports)[p];
        // Asked only when no own port matched, so a WWN that occurs in both places is answered
        // with the adapter's own port.
        const Discovered *discovered = found == nullptr ? findDiscovered(*adapter, wwn) : nullptr;
        if (discovered != nullptr) {
            found = discovered->obj;
            foundPort = discovered->port;
        }
        // An unknown WWN is reported before any forced status, since without the object the chain
        // would have no innermost member to ask.
        if (found == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ILLEGAL_WWN);
        HBA_STATUS forced;
        if (forcedChain({found, foundPort}, adapter, Op::GetPortAttributesByWWN, &forced)) return forced;
        if (attrs == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ARG);
        // The pointer doubles as the mark of where the match came from and so picks the way the
        // record is filled.
        if (discovered != nullptr)
            fillDiscoveredAttributes(*discovered, attrs);
        else
            fillPortAttributes(*found, attrs);
        return static_cast<HBA_STATUS>(HBA_STATUS_OK);
    });
}

// Resolves the adapter of a handle for the adapter-wide operations: false
// with 3 or the forced status.
bool resolveAdapter(HBA_HANDLE handle, Op op, const AdapterModel **adapter, HBA_STATUS *status) {
    *adapter = adapterByHandle(handle);
    if (*adapter == nullptr) {
        *status = HBA_STATUS_ERROR_INVALID_HANDLE;
        return false;
    }
    return !forcedAbove(*adapter, op, status);
}

HBA_STATUS simSendCTPassThru(HBA_HANDLE handle, void *req, HBA_UINT32 reqSize, void *rsp, HBA_UINT32 rspSize) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        // The whole request goes into the journal, two digits per byte, so reqSize must not exceed
        // the caller's buffer. A null request is written as its size and an empty text.
        begin(Op::SendCTPassThru, [&] {
            std::string bytes = req != nullptr
                                    ? hexText(static_cast<const unsigned char *>(req), reqSize, "0123456789abcdef")
                                    : std::string();
            return num(handle) + " " + num(reqSize) + " " + bytes;
        });
        const AdapterModel *adapter;
        HBA_STATUS status;
        // Only the handle and the forced status are settled here. The buffers and sizes go on to
        // ctPassThru as they came, null pointers included.
        if (!resolveAdapter(handle, Op::SendCTPassThru, &adapter, &status)) return status;
        return ctPassThru(*adapter->obj, req, reqSize, rsp, rspSize);
    });
}

// Only journaled and delayed: the description is not read again here, and an unknown handle goes
// unreported because there is no status to return.
void simRefreshInformation(HBA_HANDLE handle) {
    guardedVoid([&] { begin(Op::RefreshInformation, [&] { return num(handle); }); });
}

// The counters come from the description and are not touched, so simGetPortStatistics returns the
// same values after a reset.
void simResetStatistics(HBA_HANDLE handle, HBA_UINT32 portIndex) {
    guardedVoid([&] { begin(Op::ResetStatistics, [&] { return num(handle) + " " + num(portIndex); }); });
}

HBA_STATUS simGetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING *mapping) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        // Journals the room the caller offers. It has to be read before fcpTargetMapping gets the
        // structure.
        begin(Op::GetFcpTargetMapping,
              [&] { return num(handle) + " " + num(mapping != nullptr ? mapping->NumberOfEntries : 0); });
        const AdapterModel *adapter;
        HBA_STATUS status;
        if (!resolveAdapter(handle, Op::GetFcpTargetMapping, &adapter, &status)) return status;
        if (mapping == nullptr) return static_cast<HBA_STATUS>(HBA_STATUS_ERROR_ARG);
        return fcpTargetMapping(*adapter->obj, mapping);
    });
}

// The operations this simulation has nothing for: known handle, then the
// forced status or "not supported".
template <typename Args>
HBA_STATUS notSupported(HBA_HANDLE handle, Op op, Args &&args) {
    // The call is journaled even if the handle then proves unknown. The callers leave their
    // structure parameters unnamed: those buffers are neither read nor written.
    begin(op, args);
    const AdapterModel *adapter;
    HBA_STATUS status;
    if (!resolveAdapter(handle, op, &adapter, &status)) return status;
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

HBA_STATUS simGetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING *) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR,
                               [&] { return notSupported(handle, Op::GetFcpPersistentBinding, [&] { return num(handle); }); });
}

HBA_STATUS simGetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO *, HBA_UINT32 *count) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        begin(Op::GetEventBuffer, [&] { return num(handle); });
        const AdapterModel *adapter;
        HBA_STATUS status;
        // On an unknown handle or a forced status the caller's count stays as it was; it is set to
        // 0 only on success.
        if (!resolveAdapter(handle, Op::GetEventBuffer, &adapter, &status)) return status;
        // No events ever happen here.
        if (count != nullptr) *count = 0;
        return static_cast<HBA_STATUS>(HBA_STATUS_OK);
    });
}

HBA_STATUS simSetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] { return notSupported(handle, Op::SetRNIDMgmtInfo, [&] { return num(handle); }); });
}

HBA_STATUS simGetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] { return notSupported(handle, Op::GetRNIDMgmtInfo, [&] { return num(handle); }); });
}

// The WWN and its type are only journaled; neither is checked against the ports of the adapter.
HBA_STATUS simSendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE type, void *, HBA_UINT32 *) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&] {
        return notSupported(handle, Op::SendRNID, [&] { return num(handle) + " " + wwnText(wwn) + " " + num(type); });
    });
}

// Where each entry point sits in the table, for the description's "missing"
// list (which names them as the operations).
struct EntryField {
    // The operation supplies the name to compare, the offset tells which pointer of the table to
    // clear.
    Op op;
    size_t offset;
};
// Takes both names because they do not always match: SendScsiInquiry sits in ScsiInquiryHandler.
#define SIM_ENTRY(op, field) {Op::op, offsetof(HBA_ENTRYPOINTS, field)}
// The order of the rows is free, since each one carries its own offset.
const EntryField kEntryFields[] = {
    SIM_ENTRY(GetVersion, GetVersionHandler),
    SIM_ENTRY(LoadLibrary, LoadLibraryHandler),
    SIM_ENTRY(FreeLibrary, FreeLibraryHandler),
    SIM_ENTRY(GetNumberOfAdapters, GetNumberOfAdaptersHandler),
    SIM_ENTRY(GetAdapterName, GetAdapterNameHandler),
    SIM_ENTRY(OpenAdapter, OpenAdapterHandler),
    SIM_ENTRY(CloseAdapter, CloseAdapterHandler),
    SIM_ENTRY(GetAdapterAttributes, GetAdapterAttributesHandler),
    SIM_ENTRY(GetAdapterPortAttributes, GetAdapterPortAttributesHandler),
    SIM_ENTRY(GetPortStatistics, GetPortStatisticsHandler),
    SIM_ENTRY(GetDiscoveredPortAttributes, GetDiscoveredPortAttributesHandler),
    SIM_ENTRY(GetPortAttributesByWWN, GetPortAttributesByWWNHandler),
    SIM_ENTRY(SendCTPassThru, SendCTPassThruHandler),
    SIM_ENTRY(RefreshInformation, RefreshInformationHandler),
    SIM_ENTRY(ResetStatistics, ResetStatisticsHandler),
    SIM_ENTRY(GetFcpTargetMapping, GetFcpTargetMappingHandler),
    SIM_ENTRY(GetFcpPersistentBinding, GetFcpPersistentBindingHandler),
    SIM_ENTRY(GetEventBuffer, GetEventBufferHandler),
    SIM_ENTRY(SetRNIDMgmtInfo, SetRNIDMgmtInfoHandler),
    SIM_ENTRY(GetRNIDMgmtInfo, GetRNIDMgmtInfoHandler),
    SIM_ENTRY(SendRNID, SendRNIDHandler),
    SIM_ENTRY(SendScsiInquiry, ScsiInquiryHandler),
    SIM_ENTRY(SendReportLUNs, ReportLUNsHandler),
    SIM_ENTRY(SendReadCapacity, ReadCapacityHandler),
};
#undef SIM_ENTRY
// Fails to compile when a row is missing. A row entered twice in place of another would still
// pass.
static_assert(sizeof kEntryFields / sizeof kEntryFields[0] == kEntryCount, "every version-1 entry has its place");

// Filled by position, so the order must be that of the members of HBA_ENTRYPOINTS. The compiler
// does not catch every swap: simSetRNIDMgmtInfo and simGetRNIDMgmtInfo, for one, have the same
// signature.
const HBA_ENTRYPOINTS kEntries = {
    simGetVersion,
    simLoadLibrary,
    simFreeLibrary,
    simGetNumberOfAdapters,
    simGetAdapterName,
    simOpenAdapter,
    simCloseAdapter,
    simGetAdapterAttributes,
    simGetAdapterPortAttributes,
    simGetPortStatistics,
    simGetDiscoveredPortAttributes,
    simGetPortAttributesByWWN,
    simSendCTPassThru,
    simRefreshInformation,
    simResetStatistics,
    simGetFcpTargetMapping,
    simGetFcpPersistentBinding,
    simGetEventBuffer,
    simSetRNIDMgmtInfo,
    simGetRNIDMgmtInfo,
    simSendRNID,
    simSendScsiInquiry,
    simSendReportLUNs,
    simSendReadCapacity,
};

// The description is refreshed before its "register_status" and "missing" are read. A refusal or
// an exception leaves the caller's table untouched, because the table is written in one assignment
// at the very end.
HBA_STATUS registerLibrary(HBA_ENTRYPOINTS *table) {
    refreshDescription();
    begin(Op::RegisterLibrary);
    HBA_STATUS refused = static_cast<HBA_STATUS>(numberField(description(), "register_status", 0));
    if (refused != HBA_STATUS_OK) return refused;
    if (table == nullptr) return HBA_STATUS_ERROR_ARG;
    // Works on a copy: kEntries is constant and must serve the next registration in full.
    HBA_ENTRYPOINTS filled = kEntries;
    const json *missing = arrayMember(description(), "missing");
    for (size_t i = 0; i < arraySize(missing); ++i) {
        // Entries that are not strings are skipped, and a name that matches no operation has no
        // effect.
        if (!(*missing)[i].is_string()) continue;
        const std::string &name = (*missing)[i].get_ref<const std::string &>();
        // The handlers have different function types, so the pointer is cleared as bytes through
        // its offset. A caller finds a null pointer there, as with a library that lacks the
        // function.
        for (const EntryField &entry : kEntryFields)
            if (name == opName(entry.op))
                memset(reinterpret_cast<unsigned char *>(&filled) + entry.offset, 0, sizeof(void *));
    }
    *table = filled;
    return HBA_STATUS_OK;
}

}  // namespace

// ---- helpers shared with the other parts ----

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The names are made from the operation list itself, so a new operation gets its text without a
// change here. The result is a string literal that the caller must not free.
const char *opName(Op op) {
    static const char *const kNames[] = {
#define SIMHBA_OPERATION_NAME(name) #name,
        SIMHBA_OPERATIONS(SIMHBA_OPERATION_NAME)
#undef SIMHBA_OPERATION_NAME
    };
    static_assert(sizeof kNames / sizeof kNames[0] == opIndex(Op::Count), "a name per operation");
    // Op::Count and anything beyond it give an empty text instead of a read past the table.
    return opIndex(op) < opIndex(Op::Count) ? kNames[opIndex(op)] : "";
}

// Sixteen upper-case digits without separators, the form that parseWwn reads back.
std::string wwnText(const HBA_WWN &wwn) { return hexText(wwn.wwn, sizeof wwn.wwn, "0123456789ABCDEF"); }

// Accepts exactly 16 hex digits, so a form with colons is refused. The result is written only
// after all digits have proved valid; on failure *wwn keeps its old value.
bool parseWwn(const std::string &text, HBA_WWN *wwn) {
    if (text.size() != 16 || wwn == nullptr) return false;
    HBA_WWN parsed;
    for (size_t i = 0; i < 8; ++i) {
        int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // Two digits make a byte: "C9" gives 12 * 16 + 9 = 201.
        parsed.wwn[i] = static_cast<HBA_UINT8>(hi * 16 + lo);
    }
    *wwn = parsed;
    return true;
}

// Shows the bytes in the order they have in memory, not the number: on a little-endian machine the
// value 1 reads "0100000000000000".
std::string lunText(HBA_UINT64 lun) {
    unsigned char bytes[sizeof lun];
    memcpy(bytes, &lun, sizeof lun);
    return hexText(bytes, sizeof bytes, "0123456789ABCDEF");
}

// Collects into a local vector, so *bytes is replaced only on success. A null bytes just checks
// the text, and an empty text is valid and gives no bytes.
bool parseHex(const std::string &text, std::vector<unsigned char> *bytes) {
    std::vector<unsigned char> out;
    // Holds the first digit of a pair while the second is awaited; -1 means that none is waiting.
    int high = -1;
    for (char c : text) {
        // White space is skipped anywhere, even between the two digits of one byte: "1 2" gives
        // 0x12.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        int v = hexDigit(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<unsigned char>(high * 16 + v));
            high = -1;
        }
    }
    // A digit is left over, so the number of digits was odd.
    if (high >= 0) return false;
    if (bytes != nullptr) *bytes = std::move(out);
    return true;
}

bool statusIn(const json *statuses, const char *op, HBA_STATUS *status) {
    const json *value = statuses != nullptr ? member(*statuses, op) : nullptr;
    // Only numbers count as a status. A boolean is refused here although numberField would turn it
    // into 0 or 1.
    if (value == nullptr || !value->is_number()) return false;
    *status = static_cast<HBA_STATUS>(numberField(*statuses, op));
    return true;
}

// Type-checked look-ups: a description of the wrong shape reads as missing.
const json *member(const json &obj, const char *key) {
    // The result points into obj and is good only as long as obj is neither changed nor destroyed.
    if (!obj.is_object()) return nullptr;
    // Most objects asked on every command (statuses, failures) are small: a
    // scan compares in place, where find would first copy the key.
    const json::object_t &members = obj.get_ref<const json::object_t &>();
    if (members.size() <= 8) {
        // strcmp stops at the first zero byte, so the lengths are compared as well: a longer key
        // with a zero byte inside must not pass for its beginning.
        for (const auto &m : members)
            if (strcmp(m.first.c_str(), key) == 0 && m.first.size() == strlen(key)) return &m.second;
        return nullptr;
    }
    auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

const json *arrayMember(const json &obj, const char *key) {
    const json *m = member(obj, key);
    return m != nullptr && m->is_array() ? m : nullptr;
}

// One object for the whole process, so that objectMember can return a reference that stays valid.
const json &emptyObject() {
    static const json empty = json::object();
    return empty;
}

// Unlike objectOrNull this always gives an object to read from, so look-ups can be nested without
// a check at each level.
const json &objectMember(const json &obj, const char *key) {
    const json *m = objectOrNull(obj, key);
    return m != nullptr ? *m : emptyObject();
}

const json *objectOrNull(const json &obj, const char *key) {
    const json *m = member(obj, key);
    return m != nullptr && m->is_object() ? m : nullptr;
}

// Zero for null lets callers loop over a missing list without testing it first.
size_t arraySize(const json *array) { return array != nullptr && array->is_array() ? array->size() : 0; }

// An empty result can mean missing, not a string, or really empty; callers that must tell these
// apart ask member first.
std::string textField(const json &obj, const char *key) {
    const json *value = member(obj, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

uint64_t numberField(const json &obj, const char *key, uint64_t dflt) {
    const json *value = member(obj, key);
    if (value == nullptr) return dflt;
    // Comes first because is_number_integer is true for unsigned values too; the next test then
    // sees only signed ones.
    if (value->is_number_unsigned()) return value->get<uint64_t>();
    // Negative values wrap, so -1 reads as all ones.
    if (value->is_number_integer()) return static_cast<uint64_t>(value->get<int64_t>());
    if (value->is_number_float()) {
        double d = value->get<double>();
        // Stays inside the range of int64_t, about 9.22e18 either way, as converting a larger
        // double is undefined. The condition is negated so that NaN, which fails both comparisons,
        // also takes the default.
        if (!(d > -9.2e18 && d < 9.2e18)) return dflt;
        // Drops the fraction and then wraps like an integer: -1.5 becomes -1 and so all ones.
        return static_cast<uint64_t>(static_cast<int64_t>(d));
    }
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    return dflt;
}

}  // namespace simhba

// The symbol that a loader looks up by name, hence C linkage and default visibility, which holds
// even if the build hides symbols by default.
extern "C" __attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS *table) {
    try {
        return simhba::registerLibrary(table);
    } catch (...) {
        // An exception must not pass into a caller that may be plain C, so it becomes a status.
        return HBA_STATUS_ERROR;
    }
}
