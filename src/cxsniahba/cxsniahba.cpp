// The six JNI entry points, five of them under the native call lock
// (cxsniahba_calls.cpp), and the in-band option native's copy of the host's
// text.
#include "JavaObjectHelper.h"
#include "cxsniahba_natives.h"
#include "cxsniahba_options.h"

// The option text itself is handled without JNI (cxsniahba_options.cpp).
jint setInbandOptionNative(JNIEnv *env, jobject self, jstring option) {
    (void)self;
    // A null string, or one whose characters cannot be had, is the empty text.
    char kept[INBAND_OPTION_ROOM + 1];
    copyHostChars(env, option, kept, sizeof kept);
    return setInbandOptionText(kept);
}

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
