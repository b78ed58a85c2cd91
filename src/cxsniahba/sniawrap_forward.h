// The common layer's dispatch of one per-adapter call: split and check the
// handle, then call the owning vendor's entry with its own handle; a missing
// entry does nothing and answers 0. Inline, so that the walk's SCSI commands
// make the exported functions' own checks and vendor call without a call
// through them.
#ifndef CXSNIAHBA_SNIAWRAP_FORWARD_H
#define CXSNIAHBA_SNIAWRAP_FORWARD_H

#include "process_state.h"
#include "snia/hbaapi.h"

// HBA_CheckLibrary's rule: the handle's library slot must be loaded.
inline HBA_STATUS checkHandle(HBA_HANDLE handle, int *libraryIndex, HBA_UINT32 *vendorHandle) {
    int library = static_cast<int>(handle / 65536u);
    if (libraryIndex != nullptr) *libraryIndex = library;
    if (library > LIBRARY_SLOTS - 1) return HBA_STATUS_ERROR_INVALID_HANDLE;
    if (process.librarytable[library].status != SLOT_LOADED) return HBA_STATUS_ERROR;
    if (vendorHandle != nullptr) *vendorHandle = handle % 65536u;
    return HBA_STATUS_OK;
}

template <typename Entry, typename... Args>
inline HBA_STATUS forwardToVendor(HBA_HANDLE handle, Entry HBA_ENTRYPOINTS::*entry, Args... args) {
    int library = 0;
    HBA_UINT32 vendorHandle = 0;
    HBA_STATUS status = checkHandle(handle, &library, &vendorHandle);
    if (status != HBA_STATUS_OK) return status;
    Entry fn = process.librarytable[library].entrypoints.*entry;
    if (fn == nullptr) return HBA_STATUS_OK;
    return fn(vendorHandle, args...);
}

#endif
