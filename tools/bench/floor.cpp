// The floor of the benchmark: publishes pairs with nothing but the bare JNI
// sequence a publishing native cannot avoid (two NewStringUTF, one
// CallVoidMethod of setPropertyValue, ExceptionCheck, two DeleteLocalRef per
// pair), and reads the process's malloc heap for the native heap figures.
#include <jni.h>
#include <malloc.h>

#include <cstring>

namespace {

// Pairs as the bench packs them: per pair one byte naming the collection
// (0, 1, 2), the key and its zero byte, the value and its zero byte.
jint publish(JNIEnv *env, jobjectArray collections, jobject pairs, jint count) {
    const char *at = static_cast<const char *>(env->GetDirectBufferAddress(pairs));
    const jlong size = env->GetDirectBufferCapacity(pairs);
    if (at == nullptr || size < 0) return -1;
    const char *const end = at + size;
    jclass cls = env->FindClass("com/corvexa/common/sanutil/PropertyCollection");
    if (cls == nullptr) return -1;
    jmethodID set = env->GetMethodID(cls, "setPropertyValue", "(Ljava/lang/String;Ljava/lang/String;)V");
    env->DeleteLocalRef(cls);
    if (set == nullptr) return -1;
    jobject targets[3];
    for (jsize i = 0; i < 3; ++i) targets[i] = env->GetObjectArrayElement(collections, i);
    jint published = 0;
    for (; published < count && at < end; ++published) {
        const unsigned which = static_cast<unsigned char>(*at++);
        const char *key = at;
        at += strnlen(at, end - at) + 1;
        const char *value = at;
        at += strnlen(at, end - at) + 1;
        if (which > 2 || at > end) break;
        // The bare sequence of one pair.
        jstring k = env->NewStringUTF(key);
        jstring v = env->NewStringUTF(value);
        env->CallVoidMethod(targets[which], set, k, v);
        const bool thrown = env->ExceptionCheck();
        env->DeleteLocalRef(k);
        env->DeleteLocalRef(v);
        if (thrown) break;
    }
    for (jobject t : targets) env->DeleteLocalRef(t);
    return published;
}

jlong mallocHeapBytes(JNIEnv *, jclass) {
    struct mallinfo2 mi = mallinfo2();
    return static_cast<jlong>(mi.uordblks + mi.hblkhd);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_corvexa_bench_Floor_publish(JNIEnv *env, jclass, jobjectArray collections,
                                                            jobject pairs, jint count) {
    return publish(env, collections, pairs, count);
}

JNIEXPORT jlong JNICALL Java_com_corvexa_bench_Floor_mallocHeapBytes(JNIEnv *env, jclass cls) {
    return mallocHeapBytes(env, cls);
}

}
