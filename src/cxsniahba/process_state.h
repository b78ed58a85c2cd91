// The library's mutable process state, in one object (process): the trace
// level, the vendor library slots and adapter rows of the common layer, the
// local adapter table, the native call lock, the host's byte order, the host
// inventory and pass-through timeout, and the Solaris timer form's figures.
// The records they hold are defined here so that this header stays at the
// bottom of the modules: it includes nothing of the library's own but the
// HBA API header.
//
// The object is constant-initialised (every member has a constant
// initialiser): no code runs for it when a process loads the library, so a
// vendor library loaded beside it, or another library's load-time code,
// never meets it half made.
#ifndef CXSNIAHBA_PROCESS_STATE_H
#define CXSNIAHBA_PROCESS_STATE_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "snia/hbaapi.h"

// ---- the common layer's records (sniawrap.h) ----

enum { LIBRARY_SLOTS = 32, LIBRARY_NAME_SIZE = 64, LIBRARY_PATH_SIZE = 256 };
enum { ADAPTER_ROWS = 64, ADAPTER_NAME_SIZE = 64, VENDOR_NAME_BUFFER = 256 };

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

// ---- the local adapter table's record (cxsniahba_adapters.h) ----

enum { HBA_TABLE_SIZE = 8 };

struct HbaRecord {
    uint8_t present;
    uint8_t mfr;
    std::atomic<uint8_t> state;  // written by the lock-free option call
    uint8_t spare;
    char wwnNode[17];
    char wwnPort[17];
    char name[21];
    char mfrName[25];
    char driverVersion[55];
};

// ---- the Solaris timer form's figures (Timer.cpp) ----

struct SolarisTimerState {
    struct TimeStamp {
        int32_t sec;
        int32_t nsec;
    };
    int32_t resolutionInNanoSecs = 0;
    int64_t ticksPerSec = 0;
    double TicksInNanoSec = 0.0;
    double TicksInMicroSec = 0.0;
    TimeStamp timer1BeginTime = {0, 0};
    int64_t timer1BeginTicks = 0;
    int64_t timer1EndTicks = 0;
    // 64 bits: a difference kept in 32 bits wraps after about 4.3 s at 1 ns.
    uint64_t timer1DiffTicks = 0;
    double timer1DiffTime = 0.0;
};

class HostInfo;  // unix/os_special.h

// ---- the state ----

struct ProcessState {
    // Trace level. Written by the lock-free in-band option call, read by
    // every trace call: single atomic stores and loads. First, so that the
    // trace check loads the object's first word.
    std::atomic<int> dflag{0};

    // The common layer (sniawrap.cpp): vendor library slots, the adapter
    // rows listed through them and their count.
    LibrarySlot librarytable[LIBRARY_SLOTS]{};
    AdapterRow adaptertable[ADAPTER_ROWS]{};
    int number_of_total_adapters = 0;

    // The local adapter table (cxsniahba_adapters.h) and the count of
    // adapters that answered the last enumeration.
    HbaRecord hbaTable[HBA_TABLE_SIZE]{};
    uint8_t totalNumberOfRespondingFcHbas = 0;

    // The native call lock (cxsniahba_calls.cpp): zeros at load, made by
    // pthread_mutex_init on first use; mutexInitialized (atomic loads and
    // stores) is 1 once it is made.
    pthread_mutex_t mutexSNIAAPIAccess{};
    int mutexInitialized = 0;

    // 1 on a big-endian host; set by each walk before its LUN reports are read.
    int bBigEndian = 0;

    // The host inventory (unix/os_special.h): made by the walk or the
    // volume call that needs it, deleted again before that call returns.
    HostInfo *g_pHostInfo = nullptr;
    int uscsi_timeout = 10;  // seconds, every pass-through command

    // Zeros until the Solaris form's first probe.
    SolarisTimerState timer;
};

// The one instance. cxsniahbaResetForTest (cxsniahba_reset.cpp) returns it
// to its load-time values but for bBigEndian (set by each walk before it is
// read), g_pHostInfo (deleted by the call that made it) and uscsi_timeout
// (a setting the library never changes).
//
// The self-test flag gTestApp (cxsniahba_calls.h) is not in it: it is an
// exported C data symbol of the deliverable, which callers outside find by
// that name, so it stays a global of its own; the test reset clears it
// beside this object.
extern ProcessState process;

#endif
