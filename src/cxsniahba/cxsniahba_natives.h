// The native side of the host interface: the native call lock, the inner
// operations the six JNI entry points call (cxsniahba.cpp holds the entry
// points and the lock), their entry and exit trace lines, and the self-test
// entry that runs the walk without a host.
#ifndef CXSNIAHBA_CXSNIAHBA_NATIVES_H
#define CXSNIAHBA_CXSNIAHBA_NATIVES_H

#include <jni.h>
#include <pthread.h>

#include "snia_util.h"

// ---- native call lock (cxsniahba.cpp) ----

extern pthread_mutex_t mutexSNIAAPIAccess;
extern int mutexInitialized;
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

// ---- inner operations ----

// The entry points call them under the lock (but setInbandOptionNative).
jint getAdaptersNative(JNIEnv *env, jobject self, jobject list);  // cxsniahba_adapters.cpp
jint updateNative(JNIEnv *env, jobject self, jobject adapterPc, jobject portPc, jobject unused, jobject lunPc,
                  jobject fabricMap, jstring portWwn, int testMode);  // cxsniahba_walk.cpp
jint getAndPopulateVolumeAttrs(JNIEnv *env, jobject self, jobject volumePc, int testMode);  // cxsniahba_volumes.cpp
jint setInbandOptionNative(JNIEnv *env, jobject self, jstring option);  // cxsniahba_options.cpp
jint setDeactivateZoneSetNative(JNIEnv *env, jobject self, jstring fabricName);  // cxsniahba_zoning.cpp
jint setActiveZoneSetNative(JNIEnv *env, jobject self, jobject zoneSetList, jobject fabricMap);

// Entry/exit trace lines of the inner operations (level 3; cxsniahba.cpp).
void traceEntry(const char *label);
void traceExit(const char *label);

// ---- self-test (cxsniahba_walk.cpp) ----

extern "C" {
// 1 while testLibrary runs: no fabric report is made then.
CXS_EXPORT extern int gTestApp;
CXS_EXPORT int testLibrary();
}

#endif
