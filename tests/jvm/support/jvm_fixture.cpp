/*
 * Starts one JVM for the test process on first use and gives tests helpers to build and read Java
 * objects. The helpers get their env from jvmEnv(), which creates the JVM or attaches the thread
 * when needed, and many turn a Java exception into a test failure plus an empty or null result.
 * What the JVM prints is passed on and also gathered in gOutput. JvmTest empties that buffer
 * before a test and searches it for misuse warnings afterwards, with a local reference frame
 * around the test's own references.
 */
#include "jvm_fixture.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#ifndef CXS_JVM_CLASSES
#error "CXS_JVM_CLASSES must name the folder of the compiled test classes"
#endif

namespace cxstest {

namespace {

// Held during the whole creation, so threads that race for the first use end up with the same JVM.
std::mutex gVmMutex;
JavaVM *gVm = nullptr;

// The JVM may print from threads of its own while a test reads the buffer.
std::mutex gOutputMutex;
std::string gOutput;  // JVM output not yet read by jniWarnings

// Every line HotSpot prints goes through this hook. Keep a copy and write it
// where the JVM would have written it, so captured stdout still holds it.
jint JNICALL vmOutputHook(FILE *fp, const char *format, va_list args) {
    // Formatting uses up a va_list, so the first attempt works on a copy and leaves args intact
    // for a second pass.
    va_list copy;
    va_copy(copy, args);
    char small[1024];
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return n;
    std::string text;
    // n leaves out the terminating zero, so 1023 characters still fit the buffer and 1024 do not.
    // In that case the string grows to 1025 bytes, is formatted again and is cut back to 1024.
    if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    {
        std::lock_guard<std::mutex> lock(gOutputMutex);
        gOutput += text;
    }
    // Writes to the descriptor directly, and anything not meant for stderr goes to stdout. The
    // copy is already stored by now, so an output error does not lose it for jniWarnings().
    int fd = fp == stderr ? 2 : 1;
    size_t done = 0;
    while (done < text.size()) {
        // write() may take just part of the text: if 6 of 10 bytes are accepted, the next round
        // sends the other 4. An error ends the loop, and the hook still returns the formatted
        // length.
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    return n;
}

// Detaches threads other than the creator when they end.
struct ThreadAttachment {
    // Set by jvmEnv() when it attaches the thread itself. A thread that was already attached, such
    // as the one that created the JVM, keeps false and is not detached here.
    bool attached = false;
    ~ThreadAttachment() {
        if (attached && gVm != nullptr) gVm->DetachCurrentThread();
    }
};
thread_local ThreadAttachment tAttachment;

JavaVM *createVm() {
    // The options hold a pointer into this string, so it has to live until JNI_CreateJavaVM
    // returns.
    std::string classPath = std::string("-Djava.class.path=") + CXS_JVM_CLASSES;
    JavaVMOption options[3];
    options[0].optionString = const_cast<char *>("-Xcheck:jni");
    options[0].extraInfo = nullptr;
    options[1].optionString = const_cast<char *>(classPath.c_str());
    options[1].extraInfo = nullptr;
    // The JNI option of this name takes the address of the replacement print function in
    // extraInfo.
    options[2].optionString = const_cast<char *>("vfprintf");
    options[2].extraInfo = reinterpret_cast<void *>(&vmOutputHook);
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = 3;
    args.options = options;
    // An option the JVM does not know makes the creation fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM *vm = nullptr;
    JNIEnv *env = nullptr;
    jint rc = JNI_CreateJavaVM(&vm, reinterpret_cast<void **>(&env), &args);
    if (rc != JNI_OK) {
        fprintf(stderr, "JNI_CreateJavaVM failed: %d\n", static_cast<int>(rc));
        return nullptr;
    }
    // env is dropped: the creating thread is now attached, and jvmEnv() asks for its env again.
    return vm;
}

std::string utf(JNIEnv *env, jstring s) {
    // A null string and one whose characters cannot be had both read as "(null)", which a Java
    // string with that very text would too.
    if (s == nullptr) return "(null)";
    const char *chars = env->GetStringUTFChars(s, nullptr);
    if (chars == nullptr) return "(null)";
    std::string out(chars);
    env->ReleaseStringUTFChars(s, chars);
    return out;
}

// Fails the running test on a pending exception, which it describes and clears.
bool failed(JNIEnv *env, const char *what) {
    if (!env->ExceptionCheck()) return false;
    // Described before it is cleared, as there is nothing to print afterwards. Clearing is needed
    // because most JNI functions may not be called with an exception pending. ADD_FAILURE does not
    // leave the function, so the caller has to return on true.
    env->ExceptionDescribe();
    env->ExceptionClear();
    ADD_FAILURE() << "Java exception in fixture helper " << what;
    return true;
}

// Deletes a local reference at scope end.
class Local {
public:
    Local(JNIEnv *env, jobject ref) : env_(env), ref_(ref) {}
    ~Local() {
        // DeleteLocalRef is among the functions JNI allows while an exception is pending, so an
        // early return after a failure can still clean up.
        if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
    }
    Local(const Local &) = delete;
    Local &operator=(const Local &) = delete;
    jobject get() const { return ref_; }
    operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv *env_;
    jobject ref_;
};

// The arguments after signature are not checked against it, so their types must match exactly, for
// example a jint for "(I)V". The result is a local reference that belongs to the caller, while the
// class reference is released on return.
jobject newObject(const char *className, const char *signature, ...) {
    JNIEnv *env = jvmEnv();
    if (env == nullptr) return nullptr;
    Local cls(env, env->FindClass(className));
    if (failed(env, className) || !cls) return nullptr;
    jmethodID ctor = env->GetMethodID(static_cast<jclass>(cls.get()), "<init>", signature);
    if (failed(env, className) || ctor == nullptr) return nullptr;
    va_list args;
    va_start(args, signature);
    jobject obj = env->NewObjectV(static_cast<jclass>(cls.get()), ctor, args);
    va_end(args);
    if (failed(env, className)) return nullptr;
    return obj;
}

// Calls an instance method that returns an object; null on failure.
jobject callObject(JNIEnv *env, jobject target, const char *className, const char *name, const char *sig) {
    Local cls(env, env->FindClass(className));
    if (failed(env, className) || !cls) return nullptr;
    jmethodID m = env->GetMethodID(static_cast<jclass>(cls.get()), name, sig);
    if (failed(env, name) || m == nullptr) return nullptr;
    // Passes no arguments, so sig must describe a method without parameters.
    jobject out = env->CallObjectMethod(target, m);
    if (failed(env, name)) return nullptr;
    return out;
}

// Goes through String.valueOf, so a null object gives "null" and not an exception. A failure gives
// "".
std::string valueOf(JNIEnv *env, jobject obj) {
    Local stringClass(env, env->FindClass("java/lang/String"));
    if (failed(env, "String") || !stringClass) return "";
    jmethodID valueOfId = env->GetStaticMethodID(static_cast<jclass>(stringClass.get()), "valueOf",
                                                 "(Ljava/lang/Object;)Ljava/lang/String;");
    if (failed(env, "String.valueOf") || valueOfId == nullptr) return "";
    Local text(env, env->CallStaticObjectMethod(static_cast<jclass>(stringClass.get()), valueOfId, obj));
    if (failed(env, "String.valueOf")) return "";
    return utf(env, static_cast<jstring>(text.get()));
}

bool isWarningLine(const std::string &line) {
    static const char *const kMarks[] = {
        "WARNING in native method",  // misuse found by -Xcheck:jni
        "WARNING: JNI",              // local reference capacity exceeded
        "FATAL ERROR in native method",
        "Warning: SIG",              // a signal handler of the JVM was replaced
        "JNI call made",
    };
    for (const char *mark : kMarks) {
        // The mark may stand anywhere in the line, and case counts: the JVM's "WARNING" and
        // "Warning" texts are listed separately.
        if (line.find(mark) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

JavaVM *jvm() {
    std::lock_guard<std::mutex> lock(gVmMutex);
    // After a failed creation gVm stays null, so the next call tries again.
    if (gVm == nullptr) gVm = createVm();
    return gVm;
}

JNIEnv *jvmEnv() {
    JavaVM *vm = jvm();
    if (vm == nullptr) return nullptr;
    JNIEnv *env = nullptr;
    // GetEnv does not attach anything; it reports whether this thread already has an env. Of the
    // failures, just JNI_EDETACHED can be mended by attaching, and any other gives null.
    jint rc = vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) return nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr) != JNI_OK) return nullptr;
    // Makes the thread's end detach it again, through the destructor of tAttachment.
    tAttachment.attached = true;
    return env;
}

jobject newArrayList() { return newObject("java/util/ArrayList", "()V"); }

jobject newHashMap() { return newObject("java/util/HashMap", "()V"); }

jobject newPropertyCollection(int throwAfter) {
    return newObject("com/corvexa/common/sanutil/PropertyCollection", "(I)V", static_cast<jint>(throwAfter));
}

jobject newCountingPropertyCollection() {
    return newObject("com/corvexa/common/sanutil/CountingPropertyCollection", "()V");
}

std::vector<std::pair<std::string, std::string>> pcPairs(jobject pc) {
    std::vector<std::pair<std::string, std::string>> out;
    JNIEnv *env = jvmEnv();
    if (env == nullptr || pc == nullptr) return out;
    Local pairs(env, callObject(env, pc, "com/corvexa/common/sanutil/PropertyCollection", "pairs",
                                "()[[Ljava/lang/String;"));
    if (!pairs) return out;
    jobjectArray array = static_cast<jobjectArray>(pairs.get());
    jsize n = env->GetArrayLength(array);
    for (jsize i = 0; i < n; ++i) {
        // The references are released in each round, so at most four of this function's own are
        // alive at once (the array, one pair, its key and its value), however many pairs there
        // are.
        Local pair(env, env->GetObjectArrayElement(array, i));
        // A null row ends the reading as an exception does; the pairs read so far are returned.
        if (failed(env, "pairs element") || !pair) break;
        jobjectArray kv = static_cast<jobjectArray>(pair.get());
        Local key(env, env->GetObjectArrayElement(kv, 0));
        Local value(env, env->GetObjectArrayElement(kv, 1));
        if (failed(env, "pair")) break;
        out.emplace_back(utf(env, static_cast<jstring>(key.get())), utf(env, static_cast<jstring>(value.get())));
    }
    return out;
}

int pcCalls(jobject pc) {
    JNIEnv *env = jvmEnv();
    // -1 stands for no answer, so a test can tell a failure from a count of 0.
    if (env == nullptr || pc == nullptr) return -1;
    Local cls(env, env->FindClass("com/corvexa/common/sanutil/PropertyCollection"));
    if (failed(env, "PropertyCollection") || !cls) return -1;
    jmethodID m = env->GetMethodID(static_cast<jclass>(cls.get()), "calls", "()I");
    if (failed(env, "calls") || m == nullptr) return -1;
    jint n = env->CallIntMethod(pc, m);
    if (failed(env, "calls")) return -1;
    return n;
}

std::vector<std::string> listStrings(jobject list) {
    std::vector<std::string> out;
    JNIEnv *env = jvmEnv();
    if (env == nullptr || list == nullptr) return out;
    Local cls(env, env->FindClass("java/util/List"));
    if (failed(env, "List") || !cls) return out;
    jmethodID size = env->GetMethodID(static_cast<jclass>(cls.get()), "size", "()I");
    jmethodID get = env->GetMethodID(static_cast<jclass>(cls.get()), "get", "(I)Ljava/lang/Object;");
    if (failed(env, "List methods")) return out;
    jint n = env->CallIntMethod(list, size);
    if (failed(env, "List.size")) return out;
    for (jint i = 0; i < n; ++i) {
        Local element(env, env->CallObjectMethod(list, get, i));
        if (failed(env, "List.get")) break;
        // A null element is not an error here: it is listed as "null". If get() throws, the
        // elements before it are still returned.
        out.push_back(valueOf(env, element.get()));
    }
    return out;
}

std::string javaToString(jobject obj) {
    JNIEnv *env = jvmEnv();
    if (env == nullptr) return "";
    return valueOf(env, obj);
}

std::map<std::string, std::string> mapStrings(jobject map) {
    std::map<std::string, std::string> out;
    JNIEnv *env = jvmEnv();
    if (env == nullptr || map == nullptr) return out;
    // The methods are looked up on the interfaces and not on the object's class, so the helper
    // works for any Map.
    Local entries(env, callObject(env, map, "java/util/Map", "entrySet", "()Ljava/util/Set;"));
    if (!entries) return out;
    Local it(env, callObject(env, entries.get(), "java/util/Set", "iterator", "()Ljava/util/Iterator;"));
    if (!it) return out;
    Local itClass(env, env->FindClass("java/util/Iterator"));
    Local entryClass(env, env->FindClass("java/util/Map$Entry"));
    if (failed(env, "Iterator/Map.Entry") || !itClass || !entryClass) return out;
    jmethodID hasNext = env->GetMethodID(static_cast<jclass>(itClass.get()), "hasNext", "()Z");
    jmethodID next = env->GetMethodID(static_cast<jclass>(itClass.get()), "next", "()Ljava/lang/Object;");
    jmethodID getKey = env->GetMethodID(static_cast<jclass>(entryClass.get()), "getKey", "()Ljava/lang/Object;");
    jmethodID getValue =
        env->GetMethodID(static_cast<jclass>(entryClass.get()), "getValue", "()Ljava/lang/Object;");
    if (failed(env, "Iterator/Map.Entry methods")) return out;
    for (;;) {
        jboolean more = env->CallBooleanMethod(it.get(), hasNext);
        if (failed(env, "hasNext") || !more) break;
        Local entry(env, env->CallObjectMethod(it.get(), next));
        if (failed(env, "next")) break;
        Local key(env, env->CallObjectMethod(entry.get(), getKey));
        if (failed(env, "getKey")) break;
        Local value(env, env->CallObjectMethod(entry.get(), getValue));
        if (failed(env, "getValue")) break;
        // Keys are compared as text from here on: an Integer 1 and a String "1" share one entry,
        // and the value met last stays.
        std::string k = valueOf(env, key.get());
        out[k] = valueOf(env, value.get());
    }
    return out;
}

jstring jstr(const char *text) {
    JNIEnv *env = jvmEnv();
    // Null text gives a null jstring without a test failure, so a test can pass null on purpose.
    if (env == nullptr || text == nullptr) return nullptr;
    jstring s = env->NewStringUTF(text);
    if (failed(env, "NewStringUTF")) return nullptr;
    return s;
}

jobject makeList(std::initializer_list<jobject> elements) {
    JNIEnv *env = jvmEnv();
    if (env == nullptr) return nullptr;
    jobject list = newArrayList();
    if (list == nullptr) return nullptr;
    Local cls(env, env->FindClass("java/util/List"));
    if (failed(env, "List") || !cls) return list;
    jmethodID add = env->GetMethodID(static_cast<jclass>(cls.get()), "add", "(Ljava/lang/Object;)Z");
    if (failed(env, "List.add") || add == nullptr) return list;
    for (jobject e : elements) {
        // The list keeps its own hold on each element, so the caller's local references stay the
        // caller's to delete. If add() throws, the list comes back with the elements added so far.
        env->CallBooleanMethod(list, add, e);
        if (failed(env, "List.add")) break;
    }
    return list;
}

bool exceptionPending() {
    JNIEnv *env = jvmEnv();
    return env != nullptr && env->ExceptionCheck();
}

void clearException() {
    JNIEnv *env = jvmEnv();
    if (env != nullptr) env->ExceptionClear();
}

std::string pendingExceptionClass() {
    JNIEnv *env = jvmEnv();
    if (env == nullptr || !env->ExceptionCheck()) return "";
    jthrowable t = env->ExceptionOccurred();
    // The exception has to be cleared before the lookups below, which JNI does not allow while one
    // is pending. t keeps the object for throwing it again.
    env->ExceptionClear();
    std::string name;
    {
        Local cls(env, env->GetObjectClass(t));
        Local classClass(env, env->FindClass("java/lang/Class"));
        jmethodID getName =
            classClass ? env->GetMethodID(static_cast<jclass>(classClass.get()), "getName", "()Ljava/lang/String;")
                       : nullptr;
        if (!env->ExceptionCheck() && getName != nullptr) {
            // Called on the class object itself, so the name has dots, as in
            // "java.lang.IllegalStateException".
            Local n(env, env->CallObjectMethod(cls.get(), getName));
            if (!env->ExceptionCheck()) name = utf(env, static_cast<jstring>(n.get()));
        }
        // Discards an exception raised by the lookups themselves, leaving name empty, so that it
        // cannot get in the way of the original.
        env->ExceptionClear();
    }
    // Makes the original exception pending again, so asking for its name does not change what the
    // test sees. The JVM holds it from then on, and the local reference can go.
    env->Throw(t);
    env->DeleteLocalRef(t);
    return name;
}

std::string jniWarnings(const std::string &) {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(gOutputMutex);
        // Takes the text out of the buffer, so a warning is reported once. The lock covers just
        // the swap, and printing threads do not wait for the search.
        text.swap(gOutput);
    }
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (isWarningLine(line)) out += line + "\n";
    }
    return out;
}

}  // namespace cxstest

void JvmTest::SetUp() {
    env = cxstest::jvmEnv();
    ASSERT_NE(env, nullptr) << "no JVM";
    // Throws away what was printed before this test, so TearDown() does not blame it for earlier
    // output.
    cxstest::jniWarnings();
    ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), JNI_OK);
    // Stays false when an assertion above ends SetUp() early. TearDown() runs even then and must
    // not pop a frame that was never pushed.
    framePushed_ = true;
}

void JvmTest::TearDown() {
    if (env == nullptr) return;
    // Dealt with first, so that the exception is reported and gone before the remaining steps.
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        ADD_FAILURE() << "a Java exception was left pending";
    }
    // Frees the local references the test left in its frame, so they do not pile up from test to
    // test.
    if (framePushed_) env->PopLocalFrame(nullptr);
    framePushed_ = false;
    // Read last, so that misuse the JVM reports during the cleanup above counts as well.
    std::string warnings = cxstest::jniWarnings();
    EXPECT_EQ(warnings, "") << "the JVM reported JNI misuse";
}
