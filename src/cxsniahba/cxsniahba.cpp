// The six JNI entry points, the native call lock that serialises five of
// them, and the entry and exit trace lines of the inner operations.
#include <pthread.h>

#include <mutex>

#include "cxsniahba_natives.h"
#include "snia_util.h"

pthread_mutex_t mutexSNIAAPIAccess;
int mutexInitialized = 0;

namespace {

NativeLockOps realOps() { return NativeLockOps{pthread_mutex_init, pthread_mutex_lock, pthread_mutex_unlock}; }

NativeLockOps gOps = realOps();

// Guards the creation only. pthread_once cannot be retried after a failed
// creation; this small guard can, and it still makes two first callers
// create the lock once (the second waits, then sees it created).
std::mutex gCreation;

bool lockCreated() { return __atomic_load_n(&mutexInitialized, __ATOMIC_ACQUIRE) == 1; }

int createLock() {
    std::lock_guard<std::mutex> guard(gCreation);
    if (lockCreated()) return 0;
    if (gOps.init(&mutexSNIAAPIAccess, nullptr) != 0) {
        dperr(2, "\tmutex for SNIA API Access not created\n");
        return -1;
    }
    __atomic_store_n(&mutexInitialized, 1, __ATOMIC_RELEASE);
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
    if (lockCreated()) pthread_mutex_destroy(&mutexSNIAAPIAccess);
    __atomic_store_n(&mutexInitialized, 0, __ATOMIC_RELEASE);
}

int acquireMutex() {
    if (!lockCreated() && createLock() != 0) return -1;
    if (gOps.lock(&mutexSNIAAPIAccess) != 0) {
        dperr(6, "\tmutex for SNIA API Access not locked\n");
        return -1;
    }
    dpout(6, "\tmutex for SNIA API Access locked\n");
    return 0;
}

int releaseMutex() {
    // Unlocking a lock that was never created is undefined; report it as a
    // failed unlock instead.
    if (!lockCreated() || gOps.unlock(&mutexSNIAAPIAccess) != 0) {
        dperr(6, "\tmutex for SNIA API Access not unlocked\n");
        return -1;
    }
    dpout(6, "\tmutex for SNIA API Access unlocked\n");
    return 0;
}

void traceEntry(const char *label) { dpout(3, "\n>>> Entered native method: %s\n", label); }

void traceExit(const char *label) { dpout(3, "\n<<< Exiting native method: %s\n\n", label); }

// ---- exported entry points ----

#define CXS_NATIVE(method) Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_##method

extern "C" {

JNIEXPORT jint JNICALL CXS_NATIVE(getAdaptersNative)(JNIEnv *env, jobject self, jobject list) {
    if (acquireMutex() != 0) return -1;
    jint result = getAdaptersNative(env, self, list);
    releaseMutex();
    return result;
}

JNIEXPORT jint JNICALL CXS_NATIVE(updateNative)(JNIEnv *env, jobject self, jobject adapterPc, jobject portPc,
                                                 jobject unused, jobject lunPc, jobject fabricMap,
                                                 jstring portWwn) {
    if (acquireMutex() != 0) return -1;
    jint result = updateNative(env, self, adapterPc, portPc, unused, lunPc, fabricMap, portWwn, 0);
    releaseMutex();
    return result;
}

JNIEXPORT jint JNICALL CXS_NATIVE(getVolumeAttrs)(JNIEnv *env, jobject self, jobject volumePc) {
    if (acquireMutex() != 0) return -1;
    jint result = getAndPopulateVolumeAttrs(env, self, volumePc, 0);
    releaseMutex();
    return result;
}

// No lock: an option must take effect while a locked call runs.
JNIEXPORT jint JNICALL CXS_NATIVE(setInbandOptionNative)(JNIEnv *env, jobject self, jstring option) {
    return setInbandOptionNative(env, self, option);
}

JNIEXPORT jint JNICALL CXS_NATIVE(setDeactiveZoneSetNative)(JNIEnv *env, jobject self, jstring fabricName) {
    if (acquireMutex() != 0) return -1;
    jint result = setDeactivateZoneSetNative(env, self, fabricName);
    releaseMutex();
    return result;
}

JNIEXPORT jint JNICALL CXS_NATIVE(setActiveZoneSetNative)(JNIEnv *env, jobject self, jobject zoneSetList,
                                                           jobject fabricMap) {
    if (acquireMutex() != 0) return -1;
    jint result = setActiveZoneSetNative(env, self, zoneSetList, fabricMap);
    releaseMutex();
    return result;
}

}  // extern "C"
