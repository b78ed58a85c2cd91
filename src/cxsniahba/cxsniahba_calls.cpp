// The native call lock that serialises five of the entry points, the entry
// and exit trace lines of the inner operations, and the self-test flag.
#include "cxsniahba_calls.h"

#include <pthread.h>

#include <mutex>

#include "snia_util_trace.h"

extern "C" {
int gTestApp = 0;
}

namespace {

NativeLockOps realOps() { return NativeLockOps{pthread_mutex_init, pthread_mutex_lock, pthread_mutex_unlock}; }

NativeLockOps gOps = realOps();

// Guards the creation only. pthread_once cannot be retried after a failed
// creation; this small guard can, and it still makes two first callers
// create the lock once (the second waits, then sees it created).
std::mutex gCreation;

bool lockCreated() { return __atomic_load_n(&process.mutexInitialized, __ATOMIC_ACQUIRE) == 1; }

int createLock() {
    std::lock_guard<std::mutex> guard(gCreation);
    if (lockCreated()) return 0;
    if (gOps.init(&process.mutexSNIAAPIAccess, nullptr) != 0) {
        dperr(2, "\tmutex for SNIA API Access not created\n");
        return -1;
    }
    __atomic_store_n(&process.mutexInitialized, 1, __ATOMIC_RELEASE);
    dpout(6, "\tmutex for SNIA API Access created\n");
    return 0;
}

}  // namespace

void nativeLockSetOpsForTest(const NativeLockOps *ops) {
    NativeLockOps next = realOps();
    if (ops != nullptr) {
        if (ops->init != nullptr) next.init = ops->init;
        if (ops->lock != nullptr) next.lock = ops->lock;
        if (ops->unlock != nullptr) next.unlock = ops->unlock;
    }
    std::lock_guard<std::mutex> guard(gCreation);
    gOps = next;
}

void nativeLockResetForTest() {
    std::lock_guard<std::mutex> guard(gCreation);
    if (lockCreated()) pthread_mutex_destroy(&process.mutexSNIAAPIAccess);
    __atomic_store_n(&process.mutexInitialized, 0, __ATOMIC_RELEASE);
}

int acquireMutex() {
    if (!lockCreated() && createLock() != 0) return -1;
    if (gOps.lock(&process.mutexSNIAAPIAccess) != 0) {
        dperr(6, "\tmutex for SNIA API Access not locked\n");
        return -1;
    }
    dpout(6, "\tmutex for SNIA API Access locked\n");
    return 0;
}

int releaseMutex() {
    // Unlocking a lock that was never created is undefined; report it as a
    // failed unlock instead.
    if (!lockCreated() || gOps.unlock(&process.mutexSNIAAPIAccess) != 0) {
        dperr(6, "\tmutex for SNIA API Access not unlocked\n");
        return -1;
    }
    dpout(6, "\tmutex for SNIA API Access unlocked\n");
    return 0;
}

void traceEntry(const char *label) { dpout(3, "\n>>> Entered native method: %s\n", label); }

void traceExit(const char *label) { dpout(3, "\n<<< Exiting native method: %s\n\n", label); }
