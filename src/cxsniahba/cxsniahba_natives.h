// The native side of the host interface: the inner operations the six JNI
// entry points call (cxsniahba.cpp holds the entry points and the lock).
// What the natives share without JNI (the lock, the entry and exit trace
// lines, the self-test flag) is in cxsniahba_calls.h.
#ifndef CXSNIAHBA_CXSNIAHBA_NATIVES_H
#define CXSNIAHBA_CXSNIAHBA_NATIVES_H

#include <jni.h>

#include "cxsniahba_calls.h"

// ---- inner operations ----

// The entry points call them under the lock (but setInbandOptionNative).
jint getAdaptersNative(JNIEnv *env, jobject self, jobject list);  // cxsniahba_enumeration.cpp
jint updateNative(JNIEnv *env, jobject self, jobject adapterPc, jobject portPc, jobject unused, jobject lunPc,
                  jobject fabricMap, jstring portWwn, int testMode);  // cxsniahba_walk.cpp
jint getAndPopulateVolumeAttrs(JNIEnv *env, jobject self, jobject volumePc, int testMode);  // cxsniahba_volumes.cpp
jint setInbandOptionNative(JNIEnv *env, jobject self, jstring option);  // cxsniahba.cpp
jint setDeactivateZoneSetNative(JNIEnv *env, jobject self, jstring fabricName);  // cxsniahba_zoning.cpp
jint setActiveZoneSetNative(JNIEnv *env, jobject self, jobject zoneSetList, jobject fabricMap);

// ---- self-test (cxsniahba_walk.cpp) ----

// Runs the walk without a host, under the native call lock, with gTestApp
// set (cxsniahba_calls.h).
extern "C" CXS_EXPORT int testLibrary();

#endif
