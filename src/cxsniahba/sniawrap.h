// The HBA API common layer: the vendor library registry read from the
// vendor library list, and the adapter list and handle dispatch on top of it.
// The exported HBA_ functions are declared in snia/hbaapi.h.
#ifndef CXSNIAHBA_SNIAWRAP_H
#define CXSNIAHBA_SNIAWRAP_H

#include "snia/hbaapi.h"

enum { LIBRARY_SLOTS = 32, LIBRARY_NAME_SIZE = 64, LIBRARY_PATH_SIZE = 256 };
enum { ADAPTER_ROWS = 64, ADAPTER_NAME_SIZE = 64, VENDOR_NAME_BUFFER = 256 };

struct LibrarySlot {
    char name[LIBRARY_NAME_SIZE];
    char path[LIBRARY_PATH_SIZE];
    void *handle;  // loader handle, null when loading failed
    HBA_ENTRYPOINTS entrypoints;
    int status;  // 0 never loaded, 1 loaded and initialised, 2 failed or unloaded
};

struct AdapterRow {
    char name[ADAPTER_NAME_SIZE];
    int libraryIndex;
};

extern LibrarySlot librarytable[LIBRARY_SLOTS];
extern AdapterRow adaptertable[ADAPTER_ROWS];
extern int number_of_total_adapters;

// 1 when the vendor libraries are loaded and the version is the supported one.
int OpenAndValidateLibrary();

// Splits a common-layer handle; 0, 3 (library index above 31) or 1 (slot not loaded).
HBA_STATUS HBA_CheckLibrary(HBA_HANDLE handle, int *libraryIndex, HBA_UINT32 *vendorHandle);

// Path of the vendor library list: the build setting of the linked copy
// (defined by hbaconf_path.cpp, compiled once per deliverable).
extern "C" const char *cxsniahbaHbaConfPath();

// Test seam, never exported: a non-null path replaces the built-in one.
void sniawrapSetConfPathForTest(const char *path);

#endif
