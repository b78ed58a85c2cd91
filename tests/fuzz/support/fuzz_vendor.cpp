/*
 * Plays a vendor HBA library inside the process, with one adapter and one port, whose answers to
 * CT, mapping and SCSI calls are cut from the fuzz input. openInProcessAdapter installs it once
 * through the fuzz loader and the ordinary HBA_LoadLibrary path. After that, scriptReplies names
 * the input to draw on, and the calls consume its replies strictly in the order they arrive. The
 * input is borrowed, not copied, so it must outlive every call made into the vendor. Each CT
 * request that passes the checks is recorded for ctRequests.
 */
#include "fuzz_vendor.h"

#include <cstring>
#include <string>

#include "fuzz_loader.h"
#include "gs3.h"

namespace cxsfuzz {

namespace {

const char kAdapterName[] = "FUZZ-QLogic-0";
// Must not be 0, which openAdapter returns for a failed opening and openInProcessAdapter rejects.
const HBA_HANDLE kVendorHandle = 1;
const HBA_WWN kPortWwn = {{0x21, 0x00, 0x00, 0xE0, 0x8B, 0x0A, 0x1B, 0x2C}};

Input *g_script = nullptr;
CtResponder g_responder = nullptr;
std::vector<std::vector<uint8_t>> g_requests;

void checkHandle(HBA_HANDLE handle) {
    FUZZ_CHECK(handle == kVendorHandle, "vendor called with a handle it never gave out");
}

// The next scripted reply; status 1 and no bytes past the input's end.
HBA_STATUS nextReply(const uint8_t **bytes, size_t *size) {
    *bytes = nullptr;
    *size = 0;
    // A reply is one status byte, two length bytes, then the data. The length is a wish: if it
    // asks for 8 bytes and 2 are left, size becomes 2. A status of 0 is HBA_STATUS_OK; any other
    // byte value is passed on as the error.
    if (g_script == nullptr || g_script->left() == 0) return HBA_STATUS_ERROR;
    const HBA_STATUS status = g_script->byte();
    const size_t length = g_script->u16();
    *bytes = g_script->take(length, size);
    return status;
}

void copyInto(void *to, uint32_t room, const uint8_t *bytes, size_t size) {
    if (to == nullptr || bytes == nullptr) return;
    // Data beyond the caller's room is dropped, and a short reply leaves the rest of the buffer as
    // the caller had it.
    memcpy(to, bytes, size < room ? size : room);
}

// One SCSI command: data to the response on success, else to the sense.
HBA_STATUS scsiReply(HBA_HANDLE handle, void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize) {
    checkHandle(handle);
    FUZZ_CHECK(rsp != nullptr && rspSize > 0, "SCSI command without a response buffer");
    FUZZ_CHECK(sense != nullptr && senseSize > 0, "SCSI command without a sense buffer");
    const uint8_t *bytes;
    size_t size;
    const HBA_STATUS status = nextReply(&bytes, &size);
    // Only one of the two buffers is written; the other keeps whatever the caller put there, as it
    // does on both sides when the script has run out.
    if (status == HBA_STATUS_OK)
        copyInto(rsp, rspSize, bytes, size);
    else
        copyInto(sense, senseSize, bytes, size);
    return status;
}

HBA_UINT32 getVersion() { return 1; }
HBA_STATUS okStatus() { return HBA_STATUS_OK; }
HBA_UINT32 adapterCount() { return 1; }

HBA_STATUS adapterName(HBA_UINT32 index, char *name) {
    if (index != 0 || name == nullptr) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    // Copies 14 bytes, the 13 characters and the terminator. The call carries no buffer size, so
    // the caller must provide that much.
    memcpy(name, kAdapterName, sizeof kAdapterName);
    return HBA_STATUS_OK;
}

HBA_HANDLE openAdapter(char *name) {
    return name != nullptr && strcmp(name, kAdapterName) == 0 ? kVendorHandle : 0;
}

void closeAdapter(HBA_HANDLE handle) { checkHandle(handle); }

HBA_STATUS adapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *attrs) {
    checkHandle(handle);
    if (attrs == nullptr) return HBA_STATUS_ERROR_ARG;
    // Clearing first makes every text field not set below an empty string and every number 0.
    memset(attrs, 0, sizeof *attrs);
    snprintf(attrs->Manufacturer, sizeof attrs->Manufacturer, "QLogic Corporation");
    attrs->NumberOfPorts = 1;
    return HBA_STATUS_OK;
}

HBA_STATUS portAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES *attrs) {
    checkHandle(handle);
    if (port != 0 || attrs == nullptr) return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    memset(attrs, 0, sizeof *attrs);
    attrs->PortWWN = kPortWwn;
    attrs->PortState = 2;
    return HBA_STATUS_OK;
}

HBA_STATUS ctPassThru(HBA_HANDLE handle, void *req, HBA_UINT32 reqSize, void *rsp, HBA_UINT32 rspSize) {
    checkHandle(handle);
    FUZZ_CHECK(req != nullptr && rsp != nullptr, "CT request or response buffer missing");
    // The size is checked before bytes 0, 4 and 5 are read below; all three lie inside the
    // preamble.
    FUZZ_CHECK(reqSize >= CT_PREAMBLE_SIZE, "CT request shorter than its 16-byte preamble");
    FUZZ_CHECK(reqSize <= sizeof(ct_iu_fields), "CT request size beyond its 4112-byte record");
    FUZZ_CHECK(rspSize >= CT_PREAMBLE_SIZE && rspSize <= sizeof(ct_iu_fields), "CT response size out of range");
    const uint8_t *request = static_cast<const uint8_t *>(req);
    FUZZ_CHECK(request[0] == 0x01 && request[4] == GS_TYPE_MANAGEMENT, "CT request preamble not revision 1, 0xFA");
    FUZZ_CHECK(request[5] >= GS_SUBTYPE_FCS && request[5] <= GS_SUBTYPE_FZS, "CT request to an unknown server");
    // Recorded before any answer is chosen, so requests that end in an error are listed too. The
    // bytes are copied because the buffer belongs to the caller.
    g_requests.emplace_back(request, request + reqSize);
    // A responder replaces the script for CT requests only and consumes none of it, leaving the
    // input to the mapping and SCSI calls. It has to respect rspSize itself.
    if (g_responder != nullptr) return g_responder(request, reqSize, static_cast<uint8_t *>(rsp), rspSize);
    const uint8_t *bytes;
    size_t size;
    const HBA_STATUS status = nextReply(&bytes, &size);
    if (status == HBA_STATUS_OK) copyInto(rsp, rspSize, bytes, size);
    return status;
}

HBA_STATUS fcpMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING *mapping) {
    checkHandle(handle);
    FUZZ_CHECK(mapping != nullptr, "FCP mapping request without a block");
    // Read before the reply overwrites the field, because the copy below must be bounded by the
    // caller's real room. With room for 4 and a scripted count of 1000, the caller sees 1000 but
    // at most 4 entries are filled.
    const HBA_UINT32 room = mapping->NumberOfEntries;
    FUZZ_CHECK(room >= 1, "FCP mapping block with room for no entry");
    const uint8_t *bytes;
    size_t size;
    const HBA_STATUS status = nextReply(&bytes, &size);
    // The first four bytes are the count, high byte first: 00 00 01 00 is 256. It is stored for an
    // error status too, as when a block is reported too small, while entries are copied only on
    // success. A shorter reply leaves the count untouched.
    if (size >= 4) {
        mapping->NumberOfEntries = static_cast<HBA_UINT32>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        if (status == HBA_STATUS_OK)
            copyInto(mapping->entry, static_cast<uint32_t>(room * sizeof(HBA_FCPSCSIENTRY)), bytes + 4, size - 4);
    }
    return status;
}

// Port name, LUN and page arguments play no part: the three SCSI commands share one script, so an
// answer depends only on its place in the order of calls.
HBA_STATUS inquiry(HBA_HANDLE handle, HBA_WWN, HBA_UINT64, HBA_UINT8, HBA_UINT32, void *rsp, HBA_UINT32 rspSize,
                   void *sense, HBA_UINT32 senseSize) {
    return scsiReply(handle, rsp, rspSize, sense, senseSize);
}

HBA_STATUS reportLuns(HBA_HANDLE handle, HBA_WWN, void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize) {
    return scsiReply(handle, rsp, rspSize, sense, senseSize);
}

HBA_STATUS readCapacity(HBA_HANDLE handle, HBA_WWN, HBA_UINT64, void *rsp, HBA_UINT32 rspSize, void *sense,
                        HBA_UINT32 senseSize) {
    return scsiReply(handle, rsp, rspSize, sense, senseSize);
}

// Fills in only the handlers the vendor offers; the other entries keep the values the caller gave
// them.
HBA_STATUS registerLibrary(HBA_ENTRYPOINTS *entries) {
    entries->GetVersionHandler = getVersion;
    entries->LoadLibraryHandler = okStatus;
    entries->FreeLibraryHandler = okStatus;
    entries->GetNumberOfAdaptersHandler = adapterCount;
    entries->GetAdapterNameHandler = adapterName;
    entries->OpenAdapterHandler = openAdapter;
    entries->CloseAdapterHandler = closeAdapter;
    entries->GetAdapterAttributesHandler = adapterAttributes;
    entries->GetAdapterPortAttributesHandler = portAttributes;
    entries->SendCTPassThruHandler = ctPassThru;
    entries->GetFcpTargetMappingHandler = fcpMapping;
    entries->ScsiInquiryHandler = inquiry;
    entries->ReportLUNsHandler = reportLuns;
    entries->ReadCapacityHandler = readCapacity;
    return HBA_STATUS_OK;
}

}  // namespace

HBA_HANDLE openInProcessAdapter() {
    // Kept for the whole process, so later inputs reuse the open adapter and skip the loading. No
    // code here closes it.
    static HBA_HANDLE handle = 0;
    if (handle != 0) return handle;
    // Has to come before HBA_LoadLibrary, as does useVendorList: the loader opens the in-process
    // path only once a registration function is set.
    setInProcessVendor(registerLibrary);
    const std::string list = fixtureFolder() + "/hba.conf";
    FILE *f = fopen(list.c_str(), "w");
    FUZZ_CHECK(f != nullptr, "cannot write the vendor list");
    fprintf(f, "inproc\t%s\n", kInProcessPath);
    fclose(f);
    useVendorList(list);
    FUZZ_CHECK(HBA_LoadLibrary() == HBA_STATUS_OK, "the in-process vendor does not load");
    FUZZ_CHECK(HBA_GetNumberOfAdapters() == 1, "the in-process vendor's adapter is not listed");
    char name[256] = {0};
    FUZZ_CHECK(HBA_GetAdapterName(0, name) == HBA_STATUS_OK, "the in-process adapter has no name");
    handle = HBA_OpenAdapter(name);
    FUZZ_CHECK(handle != 0, "the in-process adapter does not open");
    return handle;
}

// Starts a new input: the recorded requests of the previous one are dropped. A null input turns
// every scripted reply into an error. The CT responder is not touched and stays until
// setCtResponder changes it.
void scriptReplies(Input *input) {
    g_script = input;
    g_requests.clear();
}

void setCtResponder(CtResponder responder) { g_responder = responder; }

// Returns the live list, not a snapshot: further CT requests add to it and scriptReplies empties
// it, so references to its elements must not be kept across either.
const std::vector<std::vector<uint8_t>> &ctRequests() { return g_requests; }

HBA_WWN inProcessPortWwn() { return kPortWwn; }

}  // namespace cxsfuzz
