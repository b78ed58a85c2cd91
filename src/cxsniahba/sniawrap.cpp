// The HBA API common layer: vendor library registry, adapter list and
// handle dispatch.
#include "sniawrap.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "snia_util_trace.h"
#include "sniawrap_forward.h"

extern "C" const char *cxsniahbaHbaConfPath() __attribute__((weak));

namespace {

const HBA_UINT32 kCommonLayerVersion = 1;
const char *g_confPathForTest = nullptr;

const char *loaderError() { return dlerror(); }
const LibraryLoaderOps kRealLoader = {dlopen, dlsym, dlclose, loaderError};
const LibraryLoaderOps *g_loader = &kRealLoader;

const char *confPath() {
    if (g_confPathForTest != nullptr) return g_confPathForTest;
    // Test binaries link the core archive after the one that defines the
    // path, so the reference is weak there; the deliverables always define it.
    return cxsniahbaHbaConfPath != nullptr ? cxsniahbaHbaConfPath() : "/etc/hba.conf";
}

void announce(const SlotSteps *steps, SlotStep step) {
    if (steps != nullptr && steps->before != nullptr) steps->before(step, steps->context);
}

// What the loader says about its last failure, cut to fit.
void keepLoaderMessage(SlotLoadResult &result) {
    const char *why = g_loader->error();
    if (why == nullptr) return;
    const size_t n = strnlen(why, sizeof result.loaderMessage - 1);
    memcpy(result.loaderMessage, why, n);
    result.loaderMessage[n] = '\0';
}

// A library that was opened but proved unusable is closed again at once, so
// that no request leaves a loader reference behind. Its status stays what
// the load rules made it (never SLOT_LOADED). Nothing is traced: the load
// traces only its own steps (why a library is unusable is the doctor's to
// tell, from the outcome).
SlotLoadResult closeUnusable(LibrarySlot &slot, SlotLoadResult result, const SlotSteps *steps) {
    announce(steps, SlotStep::Close);
    g_loader->close(slot.handle);
    slot.handle = nullptr;
    memset(&slot.entrypoints, 0, sizeof slot.entrypoints);
    return result;
}

// Bounded copy of a name into a buffer of `size` bytes: reads at most
// size - 1 characters of src and terminates.
void copyName(char *dst, size_t size, const char *src) {
    const size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

bool rowListed(HBA_UINT32 index) {
    return process.number_of_total_adapters >= 0 && index < static_cast<HBA_UINT32>(process.number_of_total_adapters) &&
           index < ADAPTER_ROWS;
}

// Opens row i through its own library under `name`.
HBA_HANDLE openRow(int i, char *name) {
    const int library = process.adaptertable[i].libraryIndex;
    if (library < 0 || library >= LIBRARY_SLOTS) return 0;
    HBAOpenAdapterFunc open = process.librarytable[library].entrypoints.OpenAdapterHandler;
    if (open == nullptr) return 0;
    const HBA_HANDLE vendorHandle = open(name);
    return static_cast<HBA_HANDLE>(library) * 65536u + (vendorHandle % 65536u);
}

// The forwarding rule shared by every per-adapter operation
// (sniawrap_forward.h).
template <typename Entry, typename... Args>
HBA_STATUS forward(HBA_HANDLE handle, Entry HBA_ENTRYPOINTS::*entry, Args... args) {
    return forwardToVendor(handle, entry, args...);
}

template <typename Entry, typename... Args>
void forwardVoid(HBA_HANDLE handle, Entry HBA_ENTRYPOINTS::*entry, Args... args) {
    int library = 0;
    HBA_UINT32 vendorHandle = 0;
    if (HBA_CheckLibrary(handle, &library, &vendorHandle) != HBA_STATUS_OK) return;
    Entry fn = process.librarytable[library].entrypoints.*entry;
    if (fn != nullptr) fn(vendorHandle, args...);
}

}  // namespace

void sniawrapSetConfPathForTest(const char *path) { g_confPathForTest = path; }

const LibraryLoaderOps *sniawrapRealLoader() { return &kRealLoader; }

void sniawrapSetLoaderForTest(const LibraryLoaderOps *ops) { g_loader = ops != nullptr ? ops : &kRealLoader; }

// Calls the vendor's free entry and closes the loader handle of a slot that
// was loaded. The entry points are cleared with it: the adapter rows
// outlive the free, and an open by name must not call into an unloaded library.
void sniawrapReleaseSlot(LibrarySlot &slot, const SlotSteps *steps) {
    if (slot.entrypoints.FreeLibraryHandler != nullptr) {
        announce(steps, SlotStep::Free);
        slot.entrypoints.FreeLibraryHandler();
    }
    if (slot.handle != nullptr) {
        announce(steps, SlotStep::Close);
        g_loader->close(slot.handle);
    }
    slot.handle = nullptr;
    memset(&slot.entrypoints, 0, sizeof slot.entrypoints);
    dpout(1, "\n %s\n", slot.name);
    slot.status = SLOT_FAILED;
}

SlotLoadResult sniawrapLoadSlot(LibrarySlot &slot, const ConfLine &line, const SlotSteps *steps) {
    SlotLoadResult result;
    memset(&result, 0, sizeof result);
    // A slot still loaded by an earlier load without a free is released
    // before it is rewritten: otherwise its handle is lost and its entry
    // points would outlive the library they point into.
    if (slot.status == SLOT_LOADED) sniawrapReleaseSlot(slot, steps);

    memcpy(slot.name, line.name, sizeof slot.name);
    memcpy(slot.path, line.path, sizeof slot.path);
    dpout(3, "\n\tSNIA Commonlib: dlopen(librarypath):\n\t\t%s\n", slot.path);
    // Local binding only: a vendor's symbols never replace ours, and ours
    // never satisfy the vendor's own look-ups.
    g_loader->error();  // a stale message must not pass for this load's
    announce(steps, SlotStep::Open);
    slot.handle = g_loader->open(slot.path, RTLD_LAZY);
    if (slot.handle == nullptr) {
        dpout(1, "\t\t\tFAILED!\n");
        result.outcome = SlotLoad::OpenFailed;
        keepLoaderMessage(result);
        return result;
    }
    dpout(3, "\t\t\tLOADED!\n");

    g_loader->error();
    void *symbol = g_loader->sym(slot.handle, "HBA_RegisterLibrary");
    if (symbol == nullptr) {
        result.outcome = SlotLoad::NoRegisterEntry;
        keepLoaderMessage(result);
        return closeUnusable(slot, result, steps);
    }
    HBARegisterLibraryFunc registerLibrary;
    static_assert(sizeof registerLibrary == sizeof symbol, "function and object pointers have one size");
    memcpy(&registerLibrary, &symbol, sizeof registerLibrary);

    // Entries the vendor does not fill must not keep pointers of a library
    // that this slot held before.
    memset(&slot.entrypoints, 0, sizeof slot.entrypoints);
    announce(steps, SlotStep::Register);
    result.status = registerLibrary(&slot.entrypoints);
    if (result.status != HBA_STATUS_OK) {
        slot.status = SLOT_FAILED;
        result.outcome = SlotLoad::RegistrationRefused;
        return closeUnusable(slot, result, steps);
    }

    if (slot.entrypoints.GetVersionHandler == nullptr) {
        result.outcome = SlotLoad::NoVersionEntry;
        return closeUnusable(slot, result, steps);
    }
    announce(steps, SlotStep::GetVersion);
    result.version = slot.entrypoints.GetVersionHandler();
    result.versionRead = true;
    dpout(3, "\t\tVendor's SNIA Library Version: %d\n", static_cast<int>(result.version));
    if (result.version == 0) {
        slot.status = SLOT_FAILED;
        dpout(1, "\n\tSNIA Commonlib: Library version mismatch. Got %d expected %d.\n", static_cast<int>(result.version),
              static_cast<int>(kCommonLayerVersion));
        result.outcome = SlotLoad::WrongVersion;
        return closeUnusable(slot, result, steps);
    }

    if (slot.entrypoints.LoadLibraryHandler == nullptr) {
        result.outcome = SlotLoad::NoLoadEntry;
        return closeUnusable(slot, result, steps);
    }
    announce(steps, SlotStep::LoadLibrary);
    result.status = slot.entrypoints.LoadLibraryHandler();
    if (result.status != HBA_STATUS_OK) {
        slot.status = SLOT_FAILED;
        result.outcome = SlotLoad::LoadRefused;
        return closeUnusable(slot, result, steps);
    }
    slot.status = SLOT_LOADED;
    result.outcome = SlotLoad::Loaded;
    return result;
}

ConfLineResult sniawrapParseConfLine(const char *line, ConfLine *out) {
    if (line == nullptr || out == nullptr) return CONF_LINE_SKIPPED;
    memset(out, 0, sizeof *out);
    if (line[0] == '#' || line[0] == '\n') {
        out->skip = line[0] == '#' ? CONF_SKIP_COMMENT : CONF_SKIP_EMPTY;
        return CONF_LINE_SKIPPED;
    }

    // Only the first line end ends the text; a carriage return stays.
    size_t length = 0;
    while (line[length] != '\0' && line[length] != '\n') ++length;

    // The first TAB wins over any blank; only without a TAB is the first
    // blank the separator.
    const char *sep = static_cast<const char *>(memchr(line, '\t', length));
    if (sep == nullptr) sep = static_cast<const char *>(memchr(line, ' ', length));
    if (sep == nullptr) {
        out->skip = CONF_SKIP_NO_SEPARATOR;
        return CONF_LINE_SKIPPED;
    }
    out->separator = *sep;

    const char *end = line + length;
    const char *path = sep + 1;
    while (path < end && (*path == ' ' || *path == '\t')) ++path;

    out->nameLength = static_cast<size_t>(sep - line);
    out->pathLength = static_cast<size_t>(end - path);
    if (out->nameLength == 0 || out->pathLength == 0) {
        out->skip = out->nameLength == 0 ? CONF_SKIP_NO_NAME : CONF_SKIP_NO_PATH;
        return CONF_LINE_SKIPPED;
    }
    // A field that does not fit is never cut: a cut path would load another file.
    if (out->nameLength >= LIBRARY_NAME_SIZE) return CONF_LINE_NAME_TOO_LONG;
    memcpy(out->name, line, out->nameLength);
    if (out->pathLength >= LIBRARY_PATH_SIZE) return CONF_LINE_PATH_TOO_LONG;
    memcpy(out->path, path, out->pathLength);
    return CONF_LINE_USABLE;
}

bool sniawrapReadConfLine(FILE *file, char (&buffer)[CONF_LINE_BUFFER], bool *overlong) {
    *overlong = false;
    // Cleared first: a line end is looked for in all that fgets may have
    // written, also past a zero byte inside the line.
    memset(buffer, 0, sizeof buffer);
    if (fgets(buffer, sizeof buffer, file) == nullptr) return false;
    if (memchr(buffer, '\n', sizeof buffer - 1) != nullptr) return true;
    // A full buffer without a line end: the line ends here only when its
    // line end or the end of the file comes next.
    int c = fgetc(file);
    if (c == '\n' || c == EOF) return true;
    *overlong = true;
    while (c != '\n' && c != EOF) c = fgetc(file);
    return true;
}

ListLine sniawrapListLine(const char (&buffer)[CONF_LINE_BUFFER], bool overlong, int slotsUsed, ConfLine *out) {
    // A line longer than the buffer is one line all the same: a comment
    // stays one, any other is passed over, since its fields may be cut.
    if (overlong) {
        memset(out, 0, sizeof *out);
        return buffer[0] == '#' ? ListLine::Skipped : ListLine::Overlong;
    }
    switch (sniawrapParseConfLine(buffer, out)) {
    case CONF_LINE_SKIPPED:
        return ListLine::Skipped;
    case CONF_LINE_NAME_TOO_LONG:
        return ListLine::NameTooLong;
    case CONF_LINE_PATH_TOO_LONG:
        return ListLine::PathTooLong;
    case CONF_LINE_USABLE:
        break;
    }
    // Lines past the table are passed over; they take no slot.
    return slotsUsed >= LIBRARY_SLOTS ? ListLine::SlotsFull : ListLine::TakesSlot;
}

void sniawrapTraceListLine(ListLine kind, const ConfLine &line) {
    switch (kind) {
    case ListLine::Skipped:
    case ListLine::TakesSlot:
        return;
    case ListLine::Overlong:
        dpout(1, "\n\tSNIA Commonlib: line longer than %d characters skipped\n", CONF_LINE_BUFFER - 1);
        return;
    case ListLine::NameTooLong:
        dpout(1, "\n\tSNIA Commonlib: library name of %zu characters is too long (at most %d), line skipped\n",
              line.nameLength, LIBRARY_NAME_SIZE - 1);
        return;
    case ListLine::PathTooLong:
        dpout(1, "\n\tSNIA Commonlib: library path of %zu characters is too long (at most %d), line skipped: %s\n",
              line.pathLength, LIBRARY_PATH_SIZE - 1, line.name);
        return;
    case ListLine::SlotsFull:
        dpout(1, "\n\tSNIA Commonlib: all %d library slots in use, line skipped: %s\n", LIBRARY_SLOTS, line.name);
        return;
    }
}

HBA_UINT32 HBA_GetVersion(void) { return kCommonLayerVersion; }

HBA_STATUS HBA_LoadLibrary(void) {
    const char *path = confPath();
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        dpout(1, "\n\tSNIA Commonlib: Cannot open %s\n", path);
        return HBA_STATUS_ERROR;
    }

    int slot = 0;
    char buffer[CONF_LINE_BUFFER];
    bool overlong = false;
    while (sniawrapReadConfLine(file, buffer, &overlong)) {
        ConfLine line;
        const ListLine kind = sniawrapListLine(buffer, overlong, slot, &line);
        sniawrapTraceListLine(kind, line);
        if (kind != ListLine::TakesSlot) continue;
        sniawrapLoadSlot(process.librarytable[slot], line);
        ++slot;
    }

    // A list that cannot be read counts as one that cannot be opened.
    HBA_STATUS result = HBA_STATUS_OK;
    if (ferror(file)) {
        dpout(1, "\n\tSNIA Commonlib: Cannot read %s\n", path);
        result = HBA_STATUS_ERROR;
    }
    dpout(1, "\nClose %s\n", path);
    if (fclose(file) != 0) dpout(1, "\nFailed to close %s\n", path);
    return result;
}

HBA_STATUS HBA_FreeLibrary(void) {
    for (LibrarySlot &slot : process.librarytable)
        if (slot.status == SLOT_LOADED) sniawrapReleaseSlot(slot);
    return HBA_STATUS_OK;
}

int OpenAndValidateLibrary() {
    dpout(2, "\n** HBA_LoadLibrary(using SNIA Common library)...");
    HBA_STATUS status = HBA_LoadLibrary();
    dpout(2, "[%s]\n", StatusToStr(status));
    if (status != HBA_STATUS_OK) {
        dperr(1, "** ERROR: Could Not Load SNIA HBA Library or No HBA Vendor Libraries are Installed. **\n");
        return 0;
    }
    HBA_UINT32 version = HBA_GetVersion();
    dpout(2, "\tSupport: SNIA FC HBA API Library Version %u\n", kCommonLayerVersion);
    dpout(2, "\tLoaded : SNIA FC HBA API Library Version %u\n", version);
    if (version == kCommonLayerVersion) return 1;
    dperr(2, "%s:Error: Version mismatch, Support Version %u, but got %d\n", "OpenAndValidateLibrary",
          kCommonLayerVersion, static_cast<int>(version));
    return 0;
}

SlotAdapters sniawrapNameSlotAdapters(const LibrarySlot &slot, int library, AdapterRow (&table)[ADAPTER_ROWS],
                                      int &rows, const SlotSteps *steps) {
    SlotAdapters result;
    memset(&result, 0, sizeof result);
    result.outcome = SlotNaming::NoCountEntry;
    if (slot.entrypoints.GetNumberOfAdaptersHandler == nullptr) return result;
    announce(steps, SlotStep::GetNumberOfAdapters);
    // Taken as signed: a negative count lists nothing.
    result.count = static_cast<int>(slot.entrypoints.GetNumberOfAdaptersHandler());
    result.outcome = SlotNaming::NoNameEntry;
    if (slot.entrypoints.GetAdapterNameHandler == nullptr) return result;
    result.outcome = SlotNaming::Named;
    for (int j = 0; j < result.count; ++j) {
        // The table keeps its 64 rows: later adapters are not listed, and
        // a huge vendor count does not keep us calling.
        if (rows < 0 || rows >= ADAPTER_ROWS) {
            dpout(1, "\n\tSNIA Commonlib: adapter table full (%d rows), lib: %d adapter: %d and later not listed\n",
                  ADAPTER_ROWS, library, j);
            result.outcome = SlotNaming::TableFull;
            return result;
        }
        // Cleared, so a vendor that fails or writes nothing leaves an
        // empty name; an unterminated name is cut inside the buffer.
        char vendorName[VENDOR_NAME_BUFFER];
        memset(vendorName, 0, sizeof vendorName);
        announce(steps, SlotStep::GetAdapterName);
        result.nameStatus[result.named] = slot.entrypoints.GetAdapterNameHandler(static_cast<HBA_UINT32>(j), vendorName);
        AdapterRow &row = table[rows];
        copyName(row.name, sizeof row.name, vendorName);
        dpout(3, "\n\tSNIA Commonlib: lib: %d adapter: %d name: %s\n", library, j, row.name);
        row.libraryIndex = library;
        ++rows;
        ++result.named;
    }
    return result;
}

HBA_UINT32 HBA_GetNumberOfAdapters(void) {
    process.number_of_total_adapters = 0;
    for (int library = 0; library < LIBRARY_SLOTS; ++library) {
        const LibrarySlot &slot = process.librarytable[library];
        if (slot.status != SLOT_LOADED) continue;
        const SlotAdapters named =
            sniawrapNameSlotAdapters(slot, library, process.adaptertable, process.number_of_total_adapters);
        if (named.outcome == SlotNaming::TableFull) break;
    }
    return static_cast<HBA_UINT32>(process.number_of_total_adapters);
}

HBA_STATUS HBA_GetAdapterName(HBA_UINT32 adapterindex, char *adaptername) {
    if (!rowListed(adapterindex)) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    if (adaptername == nullptr) return HBA_STATUS_ERROR_ARG;
    // An outside caller's buffer is taken to hold 63 characters and the zero byte.
    copyName(adaptername, ADAPTER_NAME_SIZE, process.adaptertable[adapterindex].name);
    return HBA_STATUS_OK;
}

HBA_STATUS sniawrapAdapterRowName(HBA_UINT32 index, char (&name)[VENDOR_NAME_BUFFER]) {
    if (!rowListed(index)) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    copyName(name, sizeof name, process.adaptertable[index].name);
    return HBA_STATUS_OK;
}

HBA_HANDLE sniawrapOpenAdapterRow(HBA_UINT32 index) {
    if (!rowListed(index)) return 0;
    // The vendor gets a copy: its open takes a name it may not change ours through.
    char name[VENDOR_NAME_BUFFER];
    copyName(name, sizeof name, process.adaptertable[index].name);
    return openRow(static_cast<int>(index), name);
}

HBA_HANDLE HBA_OpenAdapter(char *adaptername) {
    if (adaptername == nullptr) return 0;
    for (int i = 0; i < process.number_of_total_adapters && i < ADAPTER_ROWS; ++i)
        if (strcmp(process.adaptertable[i].name, adaptername) == 0) return openRow(i, adaptername);
    return 0;
}

HBA_STATUS HBA_CheckLibrary(HBA_HANDLE handle, int *libraryIndex, HBA_UINT32 *vendorHandle) {
    return checkHandle(handle, libraryIndex, vendorHandle);
}

void HBA_CloseAdapter(HBA_HANDLE handle) { forwardVoid(handle, &HBA_ENTRYPOINTS::CloseAdapterHandler); }

HBA_STATUS HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *hbaattributes) {
    return forward(handle, &HBA_ENTRYPOINTS::GetAdapterAttributesHandler, hbaattributes);
}

HBA_STATUS HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portindex, HBA_PORTATTRIBUTES *portattributes) {
    return forward(handle, &HBA_ENTRYPOINTS::GetAdapterPortAttributesHandler, portindex, portattributes);
}

HBA_STATUS HBA_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 portindex, HBA_PORTSTATISTICS *portstatistics) {
    return forward(handle, &HBA_ENTRYPOINTS::GetPortStatisticsHandler, portindex, portstatistics);
}

HBA_STATUS HBA_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portindex, HBA_UINT32 discoveredportindex,
                                           HBA_PORTATTRIBUTES *portattributes) {
    return forward(handle, &HBA_ENTRYPOINTS::GetDiscoveredPortAttributesHandler, portindex, discoveredportindex,
                   portattributes);
}

HBA_STATUS HBA_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN PortWWN, HBA_PORTATTRIBUTES *portattributes) {
    return forward(handle, &HBA_ENTRYPOINTS::GetPortAttributesByWWNHandler, PortWWN, portattributes);
}

HBA_STATUS HBA_SendCTPassThru(HBA_HANDLE handle, void *pReqBuffer, HBA_UINT32 ReqBufferSize, void *pRspBuffer,
                              HBA_UINT32 RspBufferSize) {
    return forward(handle, &HBA_ENTRYPOINTS::SendCTPassThruHandler, pReqBuffer, ReqBufferSize, pRspBuffer,
                   RspBufferSize);
}

void HBA_RefreshInformation(HBA_HANDLE handle) { forwardVoid(handle, &HBA_ENTRYPOINTS::RefreshInformationHandler); }

void HBA_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 portindex) {
    forwardVoid(handle, &HBA_ENTRYPOINTS::ResetStatisticsHandler, portindex);
}

HBA_STATUS HBA_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING *mapping) {
    return forward(handle, &HBA_ENTRYPOINTS::GetFcpTargetMappingHandler, mapping);
}

HBA_STATUS HBA_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING *binding) {
    return forward(handle, &HBA_ENTRYPOINTS::GetFcpPersistentBindingHandler, binding);
}

HBA_STATUS HBA_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO *EventBuffer, HBA_UINT32 *EventCount) {
    return forward(handle, &HBA_ENTRYPOINTS::GetEventBufferHandler, EventBuffer, EventCount);
}

HBA_STATUS HBA_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *pInfo) {
    return forward(handle, &HBA_ENTRYPOINTS::SetRNIDMgmtInfoHandler, pInfo);
}

HBA_STATUS HBA_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *pInfo) {
    return forward(handle, &HBA_ENTRYPOINTS::GetRNIDMgmtInfoHandler, pInfo);
}

HBA_STATUS HBA_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwntype, void *pRspBuffer,
                        HBA_UINT32 *RspBufferSize) {
    return forward(handle, &HBA_ENTRYPOINTS::SendRNIDHandler, wwn, wwntype, pRspBuffer, RspBufferSize);
}

HBA_STATUS HBA_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN PortWWN, HBA_UINT64 fcLUN, HBA_UINT8 EVPD,
                               HBA_UINT32 PageCode, void *pRspBuffer, HBA_UINT32 RspBufferSize, void *pSenseBuffer,
                               HBA_UINT32 SenseBufferSize) {
    return forward(handle, &HBA_ENTRYPOINTS::ScsiInquiryHandler, PortWWN, fcLUN, EVPD, PageCode, pRspBuffer,
                   RspBufferSize, pSenseBuffer, SenseBufferSize);
}

HBA_STATUS HBA_SendReportLUNs(HBA_HANDLE handle, HBA_WWN portWWN, void *pRspBuffer, HBA_UINT32 RspBufferSize,
                              void *pSenseBuffer, HBA_UINT32 SenseBufferSize) {
    return forward(handle, &HBA_ENTRYPOINTS::ReportLUNsHandler, portWWN, pRspBuffer, RspBufferSize, pSenseBuffer,
                   SenseBufferSize);
}

HBA_STATUS HBA_SendReadCapacity(HBA_HANDLE handle, HBA_WWN portWWN, HBA_UINT64 fcLUN, void *pRspBuffer,
                                HBA_UINT32 RspBufferSize, void *pSenseBuffer, HBA_UINT32 SenseBufferSize) {
    return forward(handle, &HBA_ENTRYPOINTS::ReadCapacityHandler, portWWN, fcLUN, pRspBuffer, RspBufferSize,
                   pSenseBuffer, SenseBufferSize);
}
