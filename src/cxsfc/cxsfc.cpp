// The 24 entry points of libcxsfc and its adapter handles.
//
// Adapters are listed afresh at HBA_LoadLibrary and HBA_GetNumberOfAdapters.
// A handle keeps its adapter's ports and each port's remote ports as they
// were at HBA_OpenAdapter (or the last HBA_RefreshInformation), so indices
// stay put between calls; every attribute is read from sysfs at the call,
// and a port that has gone since then answers HBA_STATUS_ERROR. Handles stay
// valid until closed, HBA_FreeLibrary included.
//
// One lock guards the state below; it is never held across sysfs reads or
// device commands, so a slow SCSI command on one thread holds up no other.
#include "cxsfc.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "cxsfc_io.h"
#include "cxsfc_records.h"

namespace cxsfc {
namespace {

struct OpenAdapterState {
    Adapter adapter;
    std::vector<std::vector<RemotePort>> remotePorts;  // per port of adapter
};

struct State {
    std::mutex lock;
    bool rootsSet = false;
    Roots roots;
    std::vector<Adapter> listed;
    std::map<HBA_HANDLE, OpenAdapterState> open;
    HBA_HANDLE lastHandle = 0;
};

// Destroyed when the library is unloaded: the common layer loads and frees
// it around every call, so nothing may stay behind.
State &state() {
    static State s;
    return s;
}

Roots currentRoots() {
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.roots;
}

// Runs fn; an allocation failure (the only exception here) gives fallback.
template <typename R, typename F>
R guarded(R fallback, F &&fn) {
    try {
        return fn();
    } catch (...) {
        return fallback;
    }
}

std::vector<std::vector<RemotePort>> remotePortsOf(const Roots &roots, const Adapter &adapter) {
    std::vector<std::vector<RemotePort>> all;
    for (const HostPort &port : adapter.ports) all.push_back(listRemotePorts(roots, port.hostNo));
    return all;
}

// A copy of an open handle's state; false for a handle not open.
bool openState(HBA_HANDLE handle, OpenAdapterState *out) {
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.open.find(handle);
    if (it == s.open.end()) return false;
    *out = it->second;
    return true;
}

HBA_STATUS relist() {
    const Roots roots = currentRoots();
    std::vector<Adapter> adapters = listAdapters(roots);
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.listed = std::move(adapters);
    return HBA_STATUS_OK;
}

// The remote port with this WWN behind any port of the adapter, now.
bool findRemotePort(const Roots &roots, const Adapter &adapter, const HBA_WWN &wwn, RemotePort *out) {
    for (const HostPort &port : adapter.ports)
        for (const RemotePort &r : listRemotePorts(roots, port.hostNo))
            if (sameWwn(r.portWwn, wwn)) {
                *out = r;
                return true;
            }
    return false;
}

enum class Unit { kLun, kReportLuns };

// Sends cdb to the unit of a remote port: the LUN, or the unit that takes
// REPORT LUNS.
HBA_STATUS scsiToUnit(HBA_HANDLE handle, const HBA_WWN &wwn, Unit unit, uint64_t lun, const unsigned char *cdb,
                      unsigned char cdbLen, void *rsp, uint32_t rspSize, void *sense, uint32_t senseSize) {
    if (sense == nullptr) senseSize = 0;
    memset(rsp, 0, rspSize);  // nothing found, whatever ends the call
    if (senseSize != 0) memset(sense, 0, senseSize);
    OpenAdapterState st;
    if (!openState(handle, &st)) return HBA_STATUS_ERROR_INVALID_HANDLE;
    const Roots roots = currentRoots();
    RemotePort rport;
    if (!findRemotePort(roots, st.adapter, wwn, &rport)) return HBA_STATUS_ERROR_ILLEGAL_WWN;
    const std::vector<ScsiDevice> devices = listScsiDevices(rport);
    const ScsiDevice *chosen = unit == Unit::kLun ? deviceForLun(devices, lun) : deviceForReportLuns(devices);
    // A unit the kernel has not scanned (or that has no sg node) has no
    // answer to give.
    if (chosen == nullptr) return HBA_STATUS_ERROR;
    // Nor has one behind a blocked remote port, or that is not running: the
    // kernel would hold the command, untimed, until the port came back or
    // its loss timeout ran out.
    if (parsePortState(attribute(rport.classDir + "/port_state")) != HBA_PORTSTATE_ONLINE) return HBA_STATUS_ERROR;
    const std::string deviceState = trimmed(attribute(chosen->folder + "/state"));
    if (!deviceState.empty() && deviceState != "running") return HBA_STATUS_ERROR;
    return scsiCommand(roots.dev + "/" + chosen->sg, chosen->hctl, cdb, cdbLen, rsp, rspSize, sense, senseSize);
}

uint64_t linuxLun(HBA_UINT64 fcLun) {
    unsigned char bytes[8];
    memcpy(bytes, &fcLun, sizeof bytes);  // the FC LUN's bytes as they are in memory
    return fcLunToLun(bytes);
}

// Runs fn(state) for an open handle; INVALID_HANDLE otherwise.
template <typename F>
HBA_STATUS onAdapter(HBA_HANDLE handle, F &&fn) {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&]() -> HBA_STATUS {
        OpenAdapterState st;
        if (!openState(handle, &st)) return HBA_STATUS_ERROR_INVALID_HANDLE;
        return fn(st);
    });
}

// Runs fn(state) for a port of an open handle; ILLEGAL_INDEX for a port it
// does not have.
template <typename F>
HBA_STATUS onPort(HBA_HANDLE handle, HBA_UINT32 port, F &&fn) {
    return onAdapter(handle, [&](const OpenAdapterState &st) -> HBA_STATUS {
        if (port >= st.adapter.ports.size()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
        return fn(st);
    });
}

// ---- entry points ----

HBA_UINT32 cxsGetVersion() { return 1; }

HBA_STATUS cxsLoadLibrary() {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, []() -> HBA_STATUS { return relist(); });
}

HBA_STATUS cxsFreeLibrary() {
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, []() -> HBA_STATUS {
        State &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        s.listed.clear();
        return HBA_STATUS_OK;
    });
}

HBA_UINT32 cxsGetNumberOfAdapters() {
    return guarded<HBA_UINT32>(0, [] {
        relist();
        State &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        return static_cast<HBA_UINT32>(s.listed.size());
    });
}

HBA_STATUS cxsGetAdapterName(HBA_UINT32 index, char *name) {
    if (name == nullptr) return HBA_STATUS_ERROR_ARG;
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&]() -> HBA_STATUS {
        State &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (index >= s.listed.size()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
        const std::string &n = s.listed[index].name;  // below 64 characters
        memcpy(name, n.c_str(), n.size() + 1);
        return HBA_STATUS_OK;
    });
}

HBA_HANDLE cxsOpenAdapter(char *name) {
    if (name == nullptr) return 0;
    return guarded<HBA_HANDLE>(0, [&]() -> HBA_HANDLE {
        const std::string wanted(name, strnlen(name, 256));
        const Roots roots = currentRoots();
        OpenAdapterState st;
        bool found = false;
        for (const Adapter &a : listAdapters(roots))
            if (a.name == wanted) {
                st.adapter = a;
                found = true;
            }
        if (!found) return 0;
        st.remotePorts = remotePortsOf(roots, st.adapter);
        State &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.open.size() >= kMaxOpenHandles) return 0;
        // Handles run 1 to 0xFFFF and skip those still open.
        do {
            s.lastHandle = s.lastHandle >= 0xFFFF ? 1 : s.lastHandle + 1;
        } while (s.open.count(s.lastHandle) != 0);
        s.open[s.lastHandle] = std::move(st);
        return s.lastHandle;
    });
}

void cxsCloseAdapter(HBA_HANDLE handle) {
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.open.erase(handle);
}

HBA_STATUS cxsGetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *out) {
    if (out == nullptr) return HBA_STATUS_ERROR_ARG;
    return onAdapter(handle, [&](const OpenAdapterState &st) { return fillAdapterAttributes(st.adapter, out); });
}

HBA_STATUS cxsGetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES *out) {
    if (out == nullptr) return HBA_STATUS_ERROR_ARG;
    return onPort(handle, port, [&](const OpenAdapterState &st) {
        return fillPortAttributes(st.adapter.ports[port], static_cast<HBA_UINT32>(st.remotePorts[port].size()), out);
    });
}

HBA_STATUS cxsGetPortStatistics(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTSTATISTICS *out) {
    if (out == nullptr) return HBA_STATUS_ERROR_ARG;
    return onPort(handle, port,
                  [&](const OpenAdapterState &st) { return fillPortStatistics(st.adapter.ports[port], out); });
}

HBA_STATUS cxsGetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_UINT32 discovered,
                                          HBA_PORTATTRIBUTES *out) {
    if (out == nullptr) return HBA_STATUS_ERROR_ARG;
    return onPort(handle, port, [&](const OpenAdapterState &st) -> HBA_STATUS {
        if (discovered >= st.remotePorts[port].size()) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
        return fillRemotePortAttributes(st.adapter.ports[port], st.remotePorts[port][discovered], out);
    });
}

HBA_STATUS cxsGetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN wwn, HBA_PORTATTRIBUTES *out) {
    if (out == nullptr) return HBA_STATUS_ERROR_ARG;
    return onAdapter(handle, [&](const OpenAdapterState &st) -> HBA_STATUS {
        for (size_t p = 0; p < st.adapter.ports.size(); ++p)
            if (sameWwn(st.adapter.ports[p].portWwn, wwn))
                return fillPortAttributes(st.adapter.ports[p], static_cast<HBA_UINT32>(st.remotePorts[p].size()),
                                          out);
        for (size_t p = 0; p < st.adapter.ports.size(); ++p)
            for (const RemotePort &r : st.remotePorts[p])
                if (sameWwn(r.portWwn, wwn)) return fillRemotePortAttributes(st.adapter.ports[p], r, out);
        memset(out, 0, sizeof *out);
        return HBA_STATUS_ERROR_ILLEGAL_WWN;
    });
}

HBA_STATUS cxsSendCTPassThru(HBA_HANDLE handle, void *req, HBA_UINT32 reqSize, void *rsp, HBA_UINT32 rspSize) {
    return onAdapter(handle, [&](const OpenAdapterState &st) -> HBA_STATUS {
        if (st.adapter.ports.empty()) return HBA_STATUS_ERROR;
        // Version 1 names no port: the first online one carries the request
        // (the first port when none is online).
        const HostPort *via = &st.adapter.ports.front();
        for (const HostPort &p : st.adapter.ports)
            if (parsePortState(attribute(p.fcHost + "/port_state")) == HBA_PORTSTATE_ONLINE) {
                via = &p;
                break;
            }
        if (!portStillThere(*via)) return HBA_STATUS_ERROR;
        const std::string node = currentRoots().dev + "/bsg/fc_host" + std::to_string(via->hostNo);
        return ctPassThru(node, req, reqSize, rsp, rspSize);
    });
}

void cxsRefreshInformation(HBA_HANDLE handle) {
    guarded<int>(0, [&] {
        OpenAdapterState st;
        if (!openState(handle, &st)) return 0;
        const Roots roots = currentRoots();
        // An adapter that has gone keeps its old ports, which now answer
        // HBA_STATUS_ERROR.
        for (const Adapter &a : listAdapters(roots))
            if (a.name == st.adapter.name) st.adapter = a;
        st.remotePorts = remotePortsOf(roots, st.adapter);
        State &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.open.find(handle);
        if (it != s.open.end()) it->second = std::move(st);
        return 0;
    });
}

void cxsResetStatistics(HBA_HANDLE handle, HBA_UINT32 port) {
    guarded<int>(0, [&] {
        OpenAdapterState st;
        if (openState(handle, &st) && port < st.adapter.ports.size()) resetPortStatistics(st.adapter.ports[port]);
        return 0;
    });
}

HBA_STATUS cxsGetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING *mapping) {
    if (mapping == nullptr) return HBA_STATUS_ERROR_ARG;
    return onAdapter(handle, [&](const OpenAdapterState &st) -> HBA_STATUS {
        const std::vector<HBA_FCPSCSIENTRY> entries = listMappings(currentRoots(), st.adapter);
        // The caller's block has room for the count it set.
        const size_t room = mapping->NumberOfEntries;
        for (size_t i = 0; i < entries.size() && i < room; ++i) mapping->entry[i] = entries[i];
        mapping->NumberOfEntries = static_cast<HBA_UINT32>(entries.size());
        return entries.size() > room ? HBA_STATUS_ERROR_MORE_DATA : HBA_STATUS_OK;
    });
}

HBA_STATUS cxsGetFcpPersistentBinding(HBA_HANDLE, HBA_FCPBINDING *) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }

HBA_STATUS cxsGetEventBuffer(HBA_HANDLE, HBA_EVENTINFO *, HBA_UINT32 *count) {
    if (count != nullptr) *count = 0;
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

HBA_STATUS cxsSetRNIDMgmtInfo(HBA_HANDLE, HBA_MGMTINFO *) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }
HBA_STATUS cxsGetRNIDMgmtInfo(HBA_HANDLE, HBA_MGMTINFO *) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }
HBA_STATUS cxsSendRNID(HBA_HANDLE, HBA_WWN, HBA_WWNTYPE, void *, HBA_UINT32 *) {
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

HBA_STATUS cxsSendScsiInquiry(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 fcLun, HBA_UINT8 evpd, HBA_UINT32 page,
                              void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize) {
    if (rsp == nullptr || rspSize == 0 || page > 0xff || (evpd == 0 && page != 0)) return HBA_STATUS_ERROR_ARG;
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&]() -> HBA_STATUS {
        const uint32_t length = rspSize > 0xffff ? 0xffff : rspSize;  // the allocation length has 16 bits
        const unsigned char cdb[6] = {0x12,
                                      static_cast<unsigned char>(evpd != 0 ? 1 : 0),
                                      static_cast<unsigned char>(page),
                                      static_cast<unsigned char>(length >> 8),
                                      static_cast<unsigned char>(length),
                                      0};
        return scsiToUnit(handle, wwn, Unit::kLun, linuxLun(fcLun), cdb, sizeof cdb, rsp, length, sense, senseSize);
    });
}

HBA_STATUS cxsSendReportLUNs(HBA_HANDLE handle, HBA_WWN wwn, void *rsp, HBA_UINT32 rspSize, void *sense,
                             HBA_UINT32 senseSize) {
    // The command needs room for its 8-byte header and one entry.
    if (rsp == nullptr || rspSize < 16) return HBA_STATUS_ERROR_ARG;
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&]() -> HBA_STATUS {
        constexpr uint32_t kMaxList = 1u << 20;
        const uint32_t length = rspSize > kMaxList ? kMaxList : rspSize;
        const unsigned char cdb[12] = {0xA0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       static_cast<unsigned char>(length >> 24),
                                       static_cast<unsigned char>(length >> 16),
                                       static_cast<unsigned char>(length >> 8),
                                       static_cast<unsigned char>(length),
                                       0,
                                       0};
        return scsiToUnit(handle, wwn, Unit::kReportLuns, 0, cdb, sizeof cdb, rsp, length, sense, senseSize);
    });
}

HBA_STATUS cxsSendReadCapacity(HBA_HANDLE handle, HBA_WWN wwn, HBA_UINT64 fcLun, void *rsp, HBA_UINT32 rspSize,
                               void *sense, HBA_UINT32 senseSize) {
    if (rsp == nullptr || rspSize < 8) return HBA_STATUS_ERROR_ARG;
    return guarded<HBA_STATUS>(HBA_STATUS_ERROR, [&]() -> HBA_STATUS {
        const unsigned char cdb[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        return scsiToUnit(handle, wwn, Unit::kLun, linuxLun(fcLun), cdb, sizeof cdb, rsp, 8, sense, senseSize);
    });
}

}  // namespace

void setRootsForTest(const Roots &roots) {
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.roots = roots;
    s.rootsSet = true;
}

HBA_STATUS registerLibrary(HBA_ENTRYPOINTS *table) {
    if (table == nullptr) return HBA_STATUS_ERROR_ARG;
    State &s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.rootsSet) {
            s.roots = initialRoots();
            s.rootsSet = true;
        }
    }
    *table = HBA_ENTRYPOINTS{cxsGetVersion,
                             cxsLoadLibrary,
                             cxsFreeLibrary,
                             cxsGetNumberOfAdapters,
                             cxsGetAdapterName,
                             cxsOpenAdapter,
                             cxsCloseAdapter,
                             cxsGetAdapterAttributes,
                             cxsGetAdapterPortAttributes,
                             cxsGetPortStatistics,
                             cxsGetDiscoveredPortAttributes,
                             cxsGetPortAttributesByWWN,
                             cxsSendCTPassThru,
                             cxsRefreshInformation,
                             cxsResetStatistics,
                             cxsGetFcpTargetMapping,
                             cxsGetFcpPersistentBinding,
                             cxsGetEventBuffer,
                             cxsSetRNIDMgmtInfo,
                             cxsGetRNIDMgmtInfo,
                             cxsSendRNID,
                             cxsSendScsiInquiry,
                             cxsSendReportLUNs,
                             cxsSendReadCapacity};
    return HBA_STATUS_OK;
}

}  // namespace cxsfc

extern "C" __attribute__((visibility("default"))) HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS *table) {
    try {
        return cxsfc::registerLibrary(table);
    } catch (...) {
        return HBA_STATUS_ERROR;
    }
}
