// The HBA API common layer: the vendor library registry read from the
// vendor library list, and the adapter list and handle dispatch on top of it.
// The exported HBA_ functions are declared in snia/hbaapi.h.
#ifndef CXSNIAHBA_SNIAWRAP_H
#define CXSNIAHBA_SNIAWRAP_H

#include <stddef.h>
#include <stdio.h>

#include "snia/hbaapi.h"

enum { LIBRARY_SLOTS = 32, LIBRARY_NAME_SIZE = 64, LIBRARY_PATH_SIZE = 256 };
enum { ADAPTER_ROWS = 64, ADAPTER_NAME_SIZE = 64, VENDOR_NAME_BUFFER = 256 };
// Lines of the vendor library list are read into a 512-byte buffer: a line
// holds at most 511 characters and its line end.
enum { CONF_LINE_BUFFER = 512 };

// Where a vendor library slot stands (the values are those of the slot's
// status as first defined: 0, 1, 2).
enum SlotState {
    SLOT_NEVER_LOADED = 0,
    SLOT_LOADED = 1,  // loaded and initialised: its entry points may be called
    SLOT_FAILED = 2,  // refused at load, or freed again
};

struct LibrarySlot {
    char name[LIBRARY_NAME_SIZE];
    char path[LIBRARY_PATH_SIZE];
    void *handle;  // loader handle; null when loading failed or the library was closed again
    HBA_ENTRYPOINTS entrypoints;
    SlotState status;
};

// A row keeps the whole name its vendor reported (up to the vendor's
// buffer), so that the adapter is opened under that name; the exported
// HBA_GetAdapterName hands out at most ADAPTER_NAME_SIZE - 1 characters.
struct AdapterRow {
    char name[VENDOR_NAME_BUFFER];
    int libraryIndex;
};

extern LibrarySlot librarytable[LIBRARY_SLOTS];
extern AdapterRow adaptertable[ADAPTER_ROWS];
extern int number_of_total_adapters;

// 1 when the vendor libraries are loaded and the version is the supported one.
int OpenAndValidateLibrary();

// For the natives: the whole name of adapter row `index` (at most
// VENDOR_NAME_BUFFER - 1 characters and its zero byte into name); 6 when
// there is no such row.
HBA_STATUS sniawrapAdapterRowName(HBA_UINT32 index, char (&name)[VENDOR_NAME_BUFFER]);
// For the natives: opens adapter row `index` through the library that
// listed it, under its whole name; a handle as HBA_OpenAdapter gives, 0
// when there is no such row or the library has no open entry. (The
// exported HBA_OpenAdapter opens the first row of a name, as outside
// callers expect; two libraries may report one name.)
HBA_HANDLE sniawrapOpenAdapterRow(HBA_UINT32 index);

// Splits a common-layer handle; 0, 3 (library index above 31) or 1 (slot not loaded).
// The library index is always stored; the vendor handle only on success.
HBA_STATUS HBA_CheckLibrary(HBA_HANDLE handle, int *libraryIndex, HBA_UINT32 *vendorHandle);

// One line (or piece of a line) of the vendor library list, split.
enum ConfLineResult {
    CONF_LINE_USABLE,         // name and path filled
    CONF_LINE_SKIPPED,        // comment, empty, no separator, empty name or path
    CONF_LINE_NAME_TOO_LONG,  // name of LIBRARY_NAME_SIZE or more characters (nameLength set)
    CONF_LINE_PATH_TOO_LONG,  // path of LIBRARY_PATH_SIZE or more characters (both lengths set, name filled)
};
struct ConfLine {
    char name[LIBRARY_NAME_SIZE];
    char path[LIBRARY_PATH_SIZE];
    size_t nameLength;
    size_t pathLength;
};
// line is a zero-terminated line as read (its line end, if any, included).
ConfLineResult sniawrapParseConfLine(const char *line, ConfLine *out);
// Reads the next line of the list into buffer; false at the end of the
// file. A line longer than the buffer is read to its end: *overlong is set
// and buffer holds its first 511 characters.
bool sniawrapReadConfLine(FILE *file, char (&buffer)[CONF_LINE_BUFFER], bool *overlong);

// Path of the vendor library list: the build setting of the linked copy
// (defined by hbaconf_path.cpp, compiled once per deliverable).
extern "C" const char *cxsniahbaHbaConfPath();

// Test seam, never exported: a non-null path replaces the built-in one;
// null restores it. The text must outlive its use.
void sniawrapSetConfPathForTest(const char *path);

// The loader seam: how the common layer opens a vendor library, finds its
// registration entry and closes it again. The real one is dlopen, dlsym,
// dlclose and dlerror; tests install one that hands out fixtures and
// counts handles.
struct LibraryLoaderOps {
    void *(*open)(const char *path, int flags);  // null when it cannot be loaded
    void *(*sym)(void *handle, const char *name);
    int (*close)(void *handle);
    const char *(*error)();  // why the last call failed, or null
};
// The real loader. Never null.
const LibraryLoaderOps *sniawrapRealLoader();
// Test seam, never exported: the loader used from now on (null restores the
// real one). Every member must be set; the ops must outlive their use, and
// libraries opened through one loader must be closed through the same one.
void sniawrapSetLoaderForTest(const LibraryLoaderOps *ops);

#endif
