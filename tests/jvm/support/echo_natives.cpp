// A stand-in for the library with the six natives, each answering in a way
// that the host driver's results show plainly; lets the driver be tested
// without the real library. Not a model of the library's behaviour.
#include <jni.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The check leaves the exception pending, so it reaches the Java caller once the native returns.
bool failed(JNIEnv *env) { return env->ExceptionCheck() == JNI_TRUE; }

// On failure the local references are left alone; the JVM frees them when the native returns.
bool add(JNIEnv *env, jobject list, const char *text) {
    jclass cls = env->FindClass("java/util/List");
    jmethodID m = env->GetMethodID(cls, "add", "(Ljava/lang/Object;)Z");
    jstring s = env->NewStringUTF(text);
    env->CallBooleanMethod(list, m, s);
    if (failed(env)) return false;
    env->DeleteLocalRef(s);
    env->DeleteLocalRef(cls);
    return true;
}

bool put(JNIEnv *env, jobject map, const char *key, jobject value) {
    jclass cls = env->FindClass("java/util/Map");
    jmethodID m = env->GetMethodID(cls, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
    jstring k = env->NewStringUTF(key);
    // Map.put returns the value it replaced, which is one more local reference to release when it
    // is not null.
    jobject old = env->CallObjectMethod(map, m, k, value);
    if (failed(env)) return false;
    if (old) env->DeleteLocalRef(old);
    env->DeleteLocalRef(k);
    env->DeleteLocalRef(cls);
    return true;
}

bool set(JNIEnv *env, jobject pc, const char *key, const char *value) {
    jclass cls = env->FindClass("com/corvexa/common/sanutil/PropertyCollection");
    jmethodID m = env->GetMethodID(cls, "setPropertyValue", "(Ljava/lang/String;Ljava/lang/String;)V");
    jstring k = env->NewStringUTF(key);
    jstring v = env->NewStringUTF(value);
    // A void call has no result, so the pending exception is the only sign of failure.
    env->CallVoidMethod(pc, m, k, v);
    if (failed(env)) return false;
    env->DeleteLocalRef(k);
    env->DeleteLocalRef(v);
    env->DeleteLocalRef(cls);
    return true;
}

// The characters are copied before they are released. A null string gives "(null)", and characters
// that cannot be obtained give an empty text.
std::string text(JNIEnv *env, jstring s) {
    if (s == nullptr) return "(null)";
    const char *c = env->GetStringUTFChars(s, nullptr);
    std::string out(c ? c : "");
    if (c) env->ReleaseStringUTFChars(s, c);
    return out;
}

}  // namespace

// Glues the method name to the fixed class prefix, with C linkage, so that the JVM finds each
// native by its exported symbol.
#define NATIVE(name) extern "C" JNIEXPORT jint JNICALL Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_##name

// The result 7 is not the number of texts added, which is three, so the driver has to report the
// two separately.
NATIVE(getAdaptersNative)(JNIEnv *env, jobject, jobject list) {
    const char *const kTexts[] = {"first adapter", "", "  third"};
    for (const char *t : kTexts) {
        if (!add(env, list, t)) return -1;
    }
    return 7;
}

// Without a WWN nothing is written. Otherwise the collections are filled in a fixed order, and the
// first exception ends the call, leaving the later ones untouched.
NATIVE(updateNative)(JNIEnv *env, jobject, jobject adapterPc, jobject portPc, jobject unused, jobject lunPc,
                     jobject fabricMap, jstring wwn) {
    if (wwn == nullptr) return -1;
    std::string w = text(env, wwn);
    const char *const kKeys[] = {"WWN", "SECOND", "THIRD"};
    for (const char *k : kKeys) {
        if (!set(env, adapterPc, k, w.c_str())) return -1;
    }
    // Reports whether the unused argument arrived as an object or as null.
    if (!set(env, portPc, "UNUSED", unused ? "object" : "null")) return -1;
    if (!set(env, lunPc, "L_KEY", "value with = and spaces")) return -1;
    // Stores the caller's own string object and not a copy.
    if (!put(env, fabricMap, "LAST_WWN", wwn)) return -1;
    return 0;
}

// Success is 1 here, not 0.
NATIVE(getVolumeAttrs)(JNIEnv *env, jobject, jobject pc) { return set(env, pc, "V_NAME_0", "/") ? 1 : -1; }

NATIVE(setInbandOptionNative)(JNIEnv *env, jobject, jstring option) {
    if (option == nullptr) return -1;
    std::string o = text(env, option);
    // The number starts at offset 6, after "SLEEP=": "SLEEP=250" sleeps for 250 ms and returns 0.
    if (o.compare(0, 6, "SLEEP=") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(o.substr(6))));
        return 0;
    }
    if (o == "THROW") {
        jclass cls = env->FindClass("java/lang/IllegalStateException");
        // ThrowNew only marks the exception as pending. The native still returns 0, but the Java
        // caller gets the exception instead.
        env->ThrowNew(cls, "asked to");
        return 0;
    }
    return o == "DEBUGLEVEL=3" ? 0 : -1;
}

NATIVE(setDeactiveZoneSetNative)(JNIEnv *env, jobject, jstring fabric) {
    // The delay comes first, so even a refused argument takes 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return fabric != nullptr && text(env, fabric) == "F" ? 0 : -1;
}

NATIVE(setActiveZoneSetNative)(JNIEnv *env, jobject, jobject list, jobject map) {
    // The list itself goes into the map, so the caller finds the same object under LIST.
    return put(env, map, "LIST", list) ? 0 : -1;
}
