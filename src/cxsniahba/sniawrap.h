// The HBA API common layer: the vendor library registry read from the
// vendor library list, and the adapter list and handle dispatch on top of it.
// The exported HBA_ functions are declared in snia/hbaapi.h.
#ifndef CXSNIAHBA_SNIAWRAP_H
#define CXSNIAHBA_SNIAWRAP_H

#include <stddef.h>
#include <stdio.h>

#include "process_state.h"
#include "snia/hbaapi.h"

// Lines of the vendor library list are read into a 512-byte buffer: a line
// holds at most 511 characters and its line end.
enum { CONF_LINE_BUFFER = 512 };

// The slots, the rows and their count are process.librarytable,
// process.adaptertable and process.number_of_total_adapters (process_state.h).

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

// The loader or vendor call a load, a naming or a release is about to make,
// for a caller that must tell which one never returned (the doctor's
// loading child). The library itself passes no observer.
enum class SlotStep { Open, Register, GetVersion, LoadLibrary, GetNumberOfAdapters, GetAdapterName, Free, Close };
struct SlotSteps {
    void (*before)(SlotStep step, void *context);
    void *context;
};

// One line (or piece of a line) of the vendor library list, split.
enum ConfLineResult {
    CONF_LINE_USABLE,         // name and path filled
    CONF_LINE_SKIPPED,        // comment, empty, no separator, empty name or path
    CONF_LINE_NAME_TOO_LONG,  // name of LIBRARY_NAME_SIZE or more characters (nameLength set)
    CONF_LINE_PATH_TOO_LONG,  // path of LIBRARY_PATH_SIZE or more characters (both lengths set, name filled)
};
// Why a line is skipped (CONF_SKIP_NONE for a line that is not).
enum ConfSkip {
    CONF_SKIP_NONE,
    CONF_SKIP_COMMENT,       // starts with '#'
    CONF_SKIP_EMPTY,         // only its line end
    CONF_SKIP_NO_SEPARATOR,  // neither a TAB nor a blank
    CONF_SKIP_NO_NAME,       // starts with its separator
    CONF_SKIP_NO_PATH,       // nothing but blanks and TABs after the separator (nameLength set)
};
struct ConfLine {
    char name[LIBRARY_NAME_SIZE];
    char path[LIBRARY_PATH_SIZE];
    size_t nameLength;
    size_t pathLength;
    ConfSkip skip;
    char separator;  // the TAB or blank that ends the name; 0 when there is none
};
// line is a zero-terminated line as read (its line end, if any, included).
ConfLineResult sniawrapParseConfLine(const char *line, ConfLine *out);
// Reads the next line of the list into buffer; false at the end of the
// file. A line longer than the buffer is read to its end: *overlong is set
// and buffer holds its first 511 characters.
bool sniawrapReadConfLine(FILE *file, char (&buffer)[CONF_LINE_BUFFER], bool *overlong);

// What one line of the list is to the load, in the order the rules apply.
enum class ListLine {
    Skipped,      // comment, empty or not a library line (the parser's CONF_LINE_SKIPPED); an overlong comment
    Overlong,     // longer than the line buffer and not a comment: its fields may be cut
    NameTooLong,  // (the parser's nameLength set)
    PathTooLong,  // (name filled, both lengths set)
    SlotsFull,    // a usable line past the LIBRARY_SLOTS slots (name and path filled)
    TakesSlot,    // usable: it is loaded into the next slot (name and path filled)
};
// Reads one line as sniawrapReadConfLine gave it (buffer and its overlong
// flag) with slotsUsed slots taken by the lines before it; out is filled
// as the parser fills it (cleared for an overlong line). Traces nothing.
ListLine sniawrapListLine(const char (&buffer)[CONF_LINE_BUFFER], bool overlong, int slotsUsed, ConfLine *out);
// The level-1 line the load traces for a line it passes over with a reason
// (nothing for Skipped and TakesSlot).
void sniawrapTraceListLine(ListLine kind, const ConfLine &line);

// How loading one library into a slot ended, in the order of the steps.
enum class SlotLoad {
    Loaded,               // registered, version taken, initialised: the slot is SLOT_LOADED
    OpenFailed,           // the loader did not open the path (loaderMessage)
    NoRegisterEntry,      // no HBA_RegisterLibrary in it (loaderMessage)
    RegistrationRefused,  // HBA_RegisterLibrary answered status
    NoVersionEntry,       // registered without a GetVersion entry
    WrongVersion,         // its version (0) is refused
    NoLoadEntry,          // registered without a LoadLibrary entry
    LoadRefused,          // its LoadLibrary answered status
};
enum { LOADER_MESSAGE_SIZE = 1024 };
struct SlotLoadResult {
    SlotLoad outcome;
    HBA_STATUS status;    // the refusing entry's answer; 0 otherwise
    bool versionRead;     // GetVersion was called
    HBA_UINT32 version;   // what it answered (0 when not called)
    // What the loader said when the open or the look-up failed (cut to fit,
    // terminated); empty when it said nothing or nothing failed there.
    char loaderMessage[LOADER_MESSAGE_SIZE];
};
// Loads, registers, checks and initialises the library of one usable line
// into slot, with the load's trace lines; a slot still loaded is released
// first, and a library that proves unusable is closed again before this
// returns. steps, when not null, is told of each call before it is made.
SlotLoadResult sniawrapLoadSlot(LibrarySlot &slot, const ConfLine &line, const SlotSteps *steps = nullptr);
// Calls the free entry of a loaded slot, closes its library and marks it
// SLOT_FAILED, with its trace line.
void sniawrapReleaseSlot(LibrarySlot &slot, const SlotSteps *steps = nullptr);

// How naming one loaded library's adapters ended.
enum class SlotNaming {
    NoCountEntry,  // no GetNumberOfAdapters entry: not asked
    NoNameEntry,   // counted, but no GetAdapterName entry: none listed
    Named,         // each of its adapters has a row (none for a count of 0 or below)
    TableFull,     // the rows ran out: its adapters from `named` on are not listed
};
struct SlotAdapters {
    SlotNaming outcome;
    int count;  // the vendor's count, taken as signed (0 when not asked)
    int named;  // rows it was given, from the first free row on
    HBA_STATUS nameStatus[ADAPTER_ROWS];  // GetAdapterName's answer for each of them
};
// Gives the adapters of the loaded `slot` (library index `library`) rows of
// table from row `rows` on, counting rows up, with the naming's trace
// lines. A row keeps the vendor's whole name, cut inside its buffer.
SlotAdapters sniawrapNameSlotAdapters(const LibrarySlot &slot, int library, AdapterRow (&table)[ADAPTER_ROWS],
                                      int &rows, const SlotSteps *steps = nullptr);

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
