#include "jni_recorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace cxstest {

struct JniRecorderAccess {
    static JniRecorder *current;
    static JNIEnv *real() { return current->real_; }
    static void log(std::string entry) { current->calls_.push_back(std::move(entry)); }
};
JniRecorder *JniRecorderAccess::current = nullptr;

namespace {

using A = JniRecorderAccess;

constexpr size_t kSlots = sizeof(JNINativeInterface_) / sizeof(void *);

template <size_t N>
void unwrapped() {
    fprintf(stderr, "JniRecorder: JNI function in table slot %zu is not forwarded\n", N);
    abort();
}

template <size_t... I>
void fillTraps(void **slots, std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<void *>(&unwrapped<I>)), ...);
}

#define REAL() A::real()->functions

jclass JNICALL FindClass(JNIEnv *, const char *name) {
    A::log(std::string("FindClass ") + (name ? name : "(null)"));
    return REAL()->FindClass(A::real(), name);
}
jmethodID JNICALL GetMethodID(JNIEnv *, jclass c, const char *name, const char *sig) {
    A::log(std::string("GetMethodID ") + name + " " + sig);
    return REAL()->GetMethodID(A::real(), c, name, sig);
}
jmethodID JNICALL GetStaticMethodID(JNIEnv *, jclass c, const char *name, const char *sig) {
    A::log(std::string("GetStaticMethodID ") + name + " " + sig);
    return REAL()->GetStaticMethodID(A::real(), c, name, sig);
}
jobject JNICALL NewObjectV(JNIEnv *, jclass c, jmethodID m, va_list args) {
    A::log("NewObject");
    return REAL()->NewObjectV(A::real(), c, m, args);
}
jobject JNICALL NewObjectA(JNIEnv *, jclass c, jmethodID m, const jvalue *args) {
    A::log("NewObject");
    return REAL()->NewObjectA(A::real(), c, m, args);
}
#define CALL_FORWARDERS(Type, Name)                                                       \
    Type JNICALL Call##Name##MethodV(JNIEnv *, jobject o, jmethodID m, va_list args) {    \
        A::log("Call" #Name "Method");                                                    \
        return REAL()->Call##Name##MethodV(A::real(), o, m, args);                        \
    }                                                                                     \
    Type JNICALL Call##Name##MethodA(JNIEnv *, jobject o, jmethodID m, const jvalue *a) { \
        A::log("Call" #Name "Method");                                                    \
        return REAL()->Call##Name##MethodA(A::real(), o, m, a);                           \
    }                                                                                     \
    Type JNICALL CallStatic##Name##MethodV(JNIEnv *, jclass c, jmethodID m, va_list args) { \
        A::log("CallStatic" #Name "Method");                                              \
        return REAL()->CallStatic##Name##MethodV(A::real(), c, m, args);                  \
    }
CALL_FORWARDERS(jobject, Object)
CALL_FORWARDERS(jboolean, Boolean)
CALL_FORWARDERS(jint, Int)
CALL_FORWARDERS(void, Void)
#undef CALL_FORWARDERS

jstring JNICALL NewStringUTF(JNIEnv *, const char *text) {
    A::log(std::string("NewStringUTF ") + (text ? text : "(null)"));
    return REAL()->NewStringUTF(A::real(), text);
}
const char *JNICALL GetStringUTFChars(JNIEnv *, jstring s, jboolean *isCopy) {
    A::log("GetStringUTFChars");
    return REAL()->GetStringUTFChars(A::real(), s, isCopy);
}
void JNICALL ReleaseStringUTFChars(JNIEnv *, jstring s, const char *chars) {
    A::log("ReleaseStringUTFChars");
    REAL()->ReleaseStringUTFChars(A::real(), s, chars);
}
jsize JNICALL GetStringUTFLength(JNIEnv *, jstring s) {
    A::log("GetStringUTFLength");
    return REAL()->GetStringUTFLength(A::real(), s);
}
void JNICALL DeleteLocalRef(JNIEnv *, jobject o) {
    A::log("DeleteLocalRef");
    REAL()->DeleteLocalRef(A::real(), o);
}
jobject JNICALL NewLocalRef(JNIEnv *, jobject o) {
    A::log("NewLocalRef");
    return REAL()->NewLocalRef(A::real(), o);
}
jboolean JNICALL IsInstanceOf(JNIEnv *, jobject o, jclass c) {
    A::log("IsInstanceOf");
    return REAL()->IsInstanceOf(A::real(), o, c);
}
jboolean JNICALL IsSameObject(JNIEnv *, jobject a, jobject b) {
    A::log("IsSameObject");
    return REAL()->IsSameObject(A::real(), a, b);
}
jclass JNICALL GetObjectClass(JNIEnv *, jobject o) {
    A::log("GetObjectClass");
    return REAL()->GetObjectClass(A::real(), o);
}
jboolean JNICALL ExceptionCheck(JNIEnv *) {
    A::log("ExceptionCheck");
    return REAL()->ExceptionCheck(A::real());
}
void JNICALL ExceptionClear(JNIEnv *) {
    A::log("ExceptionClear");
    REAL()->ExceptionClear(A::real());
}
void JNICALL ExceptionDescribe(JNIEnv *) {
    A::log("ExceptionDescribe");
    REAL()->ExceptionDescribe(A::real());
}
jthrowable JNICALL ExceptionOccurred(JNIEnv *) {
    A::log("ExceptionOccurred");
    return REAL()->ExceptionOccurred(A::real());
}
jint JNICALL Throw(JNIEnv *, jthrowable t) {
    A::log("Throw");
    return REAL()->Throw(A::real(), t);
}
jint JNICALL PushLocalFrame(JNIEnv *, jint capacity) {
    A::log("PushLocalFrame");
    return REAL()->PushLocalFrame(A::real(), capacity);
}
jobject JNICALL PopLocalFrame(JNIEnv *, jobject result) {
    A::log("PopLocalFrame");
    return REAL()->PopLocalFrame(A::real(), result);
}
jint JNICALL EnsureLocalCapacity(JNIEnv *, jint capacity) {
    A::log("EnsureLocalCapacity");
    return REAL()->EnsureLocalCapacity(A::real(), capacity);
}

#undef REAL

}  // namespace

JniRecorder::JniRecorder(JNIEnv *real) : real_(real) {
    if (A::current != nullptr) {
        fprintf(stderr, "JniRecorder: only one at a time\n");
        abort();
    }
    A::current = this;
    void **slots = reinterpret_cast<void **>(&table_);
    fillTraps(slots, std::make_index_sequence<kSlots>());
    table_.reserved0 = real->functions->reserved0;
    table_.reserved1 = real->functions->reserved1;
    table_.reserved2 = real->functions->reserved2;
    table_.reserved3 = real->functions->reserved3;
    table_.FindClass = FindClass;
    table_.GetMethodID = GetMethodID;
    table_.GetStaticMethodID = GetStaticMethodID;
    table_.NewObjectV = NewObjectV;
    table_.NewObjectA = NewObjectA;
    table_.CallObjectMethodV = CallObjectMethodV;
    table_.CallObjectMethodA = CallObjectMethodA;
    table_.CallStaticObjectMethodV = CallStaticObjectMethodV;
    table_.CallBooleanMethodV = CallBooleanMethodV;
    table_.CallBooleanMethodA = CallBooleanMethodA;
    table_.CallStaticBooleanMethodV = CallStaticBooleanMethodV;
    table_.CallIntMethodV = CallIntMethodV;
    table_.CallIntMethodA = CallIntMethodA;
    table_.CallStaticIntMethodV = CallStaticIntMethodV;
    table_.CallVoidMethodV = CallVoidMethodV;
    table_.CallVoidMethodA = CallVoidMethodA;
    table_.CallStaticVoidMethodV = CallStaticVoidMethodV;
    table_.NewStringUTF = NewStringUTF;
    table_.GetStringUTFChars = GetStringUTFChars;
    table_.ReleaseStringUTFChars = ReleaseStringUTFChars;
    table_.GetStringUTFLength = GetStringUTFLength;
    table_.DeleteLocalRef = DeleteLocalRef;
    table_.NewLocalRef = NewLocalRef;
    table_.IsInstanceOf = IsInstanceOf;
    table_.IsSameObject = IsSameObject;
    table_.GetObjectClass = GetObjectClass;
    table_.ExceptionCheck = ExceptionCheck;
    table_.ExceptionClear = ExceptionClear;
    table_.ExceptionDescribe = ExceptionDescribe;
    table_.ExceptionOccurred = ExceptionOccurred;
    table_.Throw = Throw;
    table_.PushLocalFrame = PushLocalFrame;
    table_.PopLocalFrame = PopLocalFrame;
    table_.EnsureLocalCapacity = EnsureLocalCapacity;
    env_.functions = &table_;
}

JniRecorder::~JniRecorder() { A::current = nullptr; }

size_t JniRecorder::count(const std::string &prefix) const {
    size_t n = 0;
    for (const std::string &c : calls_) {
        if (c.compare(0, prefix.size(), prefix) == 0) ++n;
    }
    return n;
}

}  // namespace cxstest
