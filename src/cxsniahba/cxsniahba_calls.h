// What every native call shares that needs no JNI (cxsniahba_calls.cpp):
// the native call lock and its test seams, the entry and exit trace lines
// of the inner operations, and the self-test flag. The JNI side of the
// natives is in cxsniahba_natives.h.
#ifndef CXSNIAHBA_CXSNIAHBA_CALLS_H
#define CXSNIAHBA_CXSNIAHBA_CALLS_H

#include <pthread.h>

#include "cxs_export.h"
#include "process_state.h"

// ---- native call lock ----

// The lock is process.mutexSNIAAPIAccess, made once process.mutexInitialized
// is 1 (process_state.h).
// 0 when the lock is held (created on first use, once), -1 otherwise.
int acquireMutex();
// 0 when the lock was released, -1 otherwise.
int releaseMutex();

// Test seams, never exported. The first replaces the calls that create,
// take and release the native call lock (a null member, or a null ops,
// keeps the real call); the second returns the lock to its load-time
// state and may only be called while no thread holds it.
struct NativeLockOps {
    int (*init)(pthread_mutex_t *, const pthread_mutexattr_t *);
    int (*lock)(pthread_mutex_t *);
    int (*unlock)(pthread_mutex_t *);
};
void nativeLockSetOpsForTest(const NativeLockOps *ops);
void nativeLockResetForTest();

// Entry/exit trace lines of the inner operations (level 3).
void traceEntry(const char *label);
void traceExit(const char *label);

// ---- self-test ----

extern "C" {
// 1 while testLibrary (cxsniahba_natives.h) runs: no fabric report is made
// then. An exported C data symbol, so not a member of process.
CXS_EXPORT extern int gTestApp;
}

#endif
