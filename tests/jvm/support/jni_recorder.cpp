/*
 * Puts a second JNI function table in front of the real one. The constructor fills it with traps
 * that abort, then overwrites the slots that have a forwarder here, so code under test cannot use
 * an unaccounted function unnoticed. A forwarder logs the call, passes it on with the real env,
 * and reports references gained or dropped to the accounting. The forwarders are plain functions
 * with no object of their own, so they find the recorder through one static pointer, which is set
 * from construction to destruction.
 */
#include "jni_recorder.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace cxstest {

// The bridge from the plain table functions to the private state of JniRecorder, which names it as
// a friend. Its functions dereference current unchecked, so a recorder must exist whenever a
// forwarder runs.
struct JniRecorderAccess {
    // One pointer for the whole process, not one per thread, and the state behind it has no lock.
    static JniRecorder *current;
    static JNIEnv *real() { return current->real_; }
    // The entry is built only when calls are recorded: runs of millions of
    // calls keep the accounting without the text.
    static void log(const char *head, const char *a = nullptr, const char *b = nullptr) {
        if (!current->recording_) return;
        std::string entry(head);
        if (a != nullptr) entry.append(" ").append(a);
        if (b != nullptr) entry.append(" ").append(b);
        current->calls_.push_back(std::move(entry));
    }
    // Books a new reference in the innermost frame and returns it with its type unchanged, so a
    // forwarder can wrap its result in one expression. Null, as after a failed call, is not
    // counted. The pointer by is kept, not copied, so it has to outlive the recorder; the
    // forwarders pass string literals.
    template <typename T>
    static T made(T ref, const char *by) {
        if (ref == nullptr) return ref;
        JniRecorder &r = *current;
        r.frames_.back().push_back({ref, by});
        ++r.created_;
        // The comparison is strict, so the summary shows the moment a peak was first reached:
        // going from 3 live to 4 with a peak of 3 retakes it, returning to 4 later does not.
        // Beyond the limit the walk over all frames is skipped, which keeps a runaway loop from
        // slowing down with each reference.
        if (++r.live_ > r.peak_) {
            r.peak_ = r.live_;
            if (r.peak_ <= JniRecorder::kPeakSummaryLimit) r.peakSummary_ = r.liveSummary();
        }
        return ref;
    }
    static void deleted(jobject ref) {
        if (ref == nullptr) return;
        JniRecorder &r = *current;
        // Newest first: code mostly deletes what it made last, and a
        // reference of an outer frame may be deleted from an inner one.
        for (size_t f = r.frames_.size(); f-- > 0;) {
            std::vector<JniRecorder::Ref> &frame = r.frames_[f];
            for (size_t k = frame.size(); k-- > 0;) {
                // Handles are compared, not the objects behind them: two references to one object
                // are two entries, and deleting one leaves the other live.
                if (frame[k].ref != ref) continue;
                frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(k));
                --r.live_;
                return;
            }
        }
        ++r.unknownDeletes_;
    }
    static void pushed() { current->frames_.emplace_back(); }
    static void popped() {
        JniRecorder &r = *current;
        // Dropping a frame ends all its references at once: with 2 in the caller's frame and 3 in
        // a pushed one, live_ goes from 5 to 2. The first frame is never removed, because made()
        // needs a last frame to add to and openFrames() subtracts one from the size.
        if (r.frames_.size() > 1) {
            r.live_ -= r.frames_.back().size();
            r.frames_.pop_back();
            return;
        }
        // A frame pushed before the recorder: what the caller's frame held
        // may be gone with it.
        ++r.unbalancedPops_;
        r.live_ -= r.frames_[0].size();
        r.frames_[0].clear();
    }
};
JniRecorder *JniRecorderAccess::current = nullptr;

namespace {

using A = JniRecorderAccess;

// The table consists of pointers alone, so its size divided by that of a pointer is the number of
// slots, the reserved ones included.
constexpr size_t kSlots = sizeof(JNINativeInterface_) / sizeof(void *);

// The slot number is a template argument because a trap has no other way to know which entry was
// called: each slot gets its own instance, and the message can name it.
template <size_t N>
void unwrapped() {
    fprintf(stderr, "JniRecorder: JNI function in table slot %zu is not forwarded\n", N);
    abort();
}

template <size_t... I>
void fillTraps(void **slots, std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<void *>(&unwrapped<I>)), ...);
}

// The forwarders go through the function table and pass A::real() as the env, so the JVM is handed
// its own env and not the recorder's.
#define REAL() A::real()->functions

jclass JNICALL FindClass(JNIEnv *, const char *name) {
    // log() leaves out a null part, so the text "(null)" is what tells a call with a null name
    // from an entry without one.
    A::log("FindClass", name ? name : "(null)");
    return A::made(REAL()->FindClass(A::real(), name), "FindClass");
}
jmethodID JNICALL GetMethodID(JNIEnv *, jclass c, const char *name, const char *sig) {
    // Method IDs are not references, so they are logged but not counted.
    A::log("GetMethodID", name, sig);
    return REAL()->GetMethodID(A::real(), c, name, sig);
}
jmethodID JNICALL GetStaticMethodID(JNIEnv *, jclass c, const char *name, const char *sig) {
    A::log("GetStaticMethodID", name, sig);
    return REAL()->GetStaticMethodID(A::real(), c, name, sig);
}
// The variadic NewObject of the C++ JNIEnv ends up in this entry. Both forms log the same name, so
// a test need not care which one the code used.
jobject JNICALL NewObjectV(JNIEnv *, jclass c, jmethodID m, va_list args) {
    A::log("NewObject");
    return A::made(REAL()->NewObjectV(A::real(), c, m, args), "NewObject");
}
jobject JNICALL NewObjectA(JNIEnv *, jclass c, jmethodID m, const jvalue *args) {
    A::log("NewObject");
    return A::made(REAL()->NewObjectA(A::real(), c, m, args), "NewObject");
}
jobject JNICALL CallObjectMethodV(JNIEnv *, jobject o, jmethodID m, va_list args) {
    A::log("CallObjectMethod");
    return A::made(REAL()->CallObjectMethodV(A::real(), o, m, args), "CallObjectMethod");
}
jobject JNICALL CallObjectMethodA(JNIEnv *, jobject o, jmethodID m, const jvalue *a) {
    A::log("CallObjectMethod");
    return A::made(REAL()->CallObjectMethodA(A::real(), o, m, a), "CallObjectMethod");
}
jobject JNICALL CallStaticObjectMethodV(JNIEnv *, jclass c, jmethodID m, va_list args) {
    A::log("CallStaticObjectMethod");
    return A::made(REAL()->CallStaticObjectMethodV(A::real(), c, m, args), "CallStaticObjectMethod");
}
// Makes the two instance forms and one static form for a return type that is no reference, so no
// accounting is needed. Returning a void expression is legal in C++, which lets the same body
// serve Void. A further type also needs its lines in the constructor, or its slots keep their
// traps.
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
CALL_FORWARDERS(jboolean, Boolean)
CALL_FORWARDERS(jint, Int)
CALL_FORWARDERS(void, Void)
#undef CALL_FORWARDERS
// The variadic entry, which the library calls directly for every pair.
void JNICALL CallVoidMethod(JNIEnv *env, jobject o, jmethodID m, ...) {
    // Hands over to CallVoidMethodV, which does the logging, so the call is recorded once and not
    // twice.
    va_list args;
    va_start(args, m);
    CallVoidMethodV(env, o, m, args);
    va_end(args);
}

jstring JNICALL NewStringUTF(JNIEnv *, const char *text) {
    A::log("NewStringUTF", text ? text : "(null)");
    return A::made(REAL()->NewStringUTF(A::real(), text), "NewStringUTF");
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
    // Null is ignored here. The real env still gets the call for an unknown reference, so
    // -Xcheck:jni can judge it too.
    A::deleted(o);
    REAL()->DeleteLocalRef(A::real(), o);
}
jobject JNICALL NewLocalRef(JNIEnv *, jobject o) {
    A::log("NewLocalRef");
    return A::made(REAL()->NewLocalRef(A::real(), o), "NewLocalRef");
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
    return A::made(REAL()->GetObjectClass(A::real(), o), "GetObjectClass");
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
    return A::made(REAL()->ExceptionOccurred(A::real()), "ExceptionOccurred");
}
jint JNICALL Throw(JNIEnv *, jthrowable t) {
    A::log("Throw");
    return REAL()->Throw(A::real(), t);
}
jint JNICALL PushLocalFrame(JNIEnv *, jint capacity) {
    A::log("PushLocalFrame");
    jint rc = REAL()->PushLocalFrame(A::real(), capacity);
    // A failed push opens no frame in the JVM, so none is opened here; otherwise the next pop
    // would discard the wrong references.
    if (rc == 0) A::pushed();
    return rc;
}
jobject JNICALL PopLocalFrame(JNIEnv *, jobject result) {
    A::log("PopLocalFrame");
    // The order matters: the frame is dropped first, then the surviving reference is booked in the
    // one below. With 1 reference outside and 3 inside, live_ goes from 4 to 1, then to 2 if a
    // result is carried out. That result also counts as newly created.
    jobject outer = REAL()->PopLocalFrame(A::real(), result);
    A::popped();
    return A::made(outer, "PopLocalFrame");
}
jint JNICALL EnsureLocalCapacity(JNIEnv *, jint capacity) {
    A::log("EnsureLocalCapacity");
    return REAL()->EnsureLocalCapacity(A::real(), capacity);
}

#undef REAL

}  // namespace

// frames_ starts with one empty frame, standing for the one the caller is already in.
JniRecorder::JniRecorder(JNIEnv *real) : real_(real), frames_(1) {
    if (A::current != nullptr) {
        fprintf(stderr, "JniRecorder: only one at a time\n");
        abort();
    }
    A::current = this;
    void **slots = reinterpret_cast<void **>(&table_);
    // The traps must come before the assignments below, which replace them slot by slot. A
    // forwarder that is written but not assigned here stays unreachable.
    fillTraps(slots, std::make_index_sequence<kSlots>());
    // The reserved slots are not callable functions, so they take over the real table's values.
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
    table_.CallVoidMethod = CallVoidMethod;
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
    // env_ points into this object, so a copied or moved recorder would lead back to the old
    // table; copying is deleted in the class.
    env_.functions = &table_;
}

// Pointers obtained from env() must not be used from here on, since the forwarders would find no
// recorder. References still live are left to the JVM's own frames.
JniRecorder::~JniRecorder() { A::current = nullptr; }

std::string JniRecorder::liveSummary() const {
    // Kinds in the order their first live reference was made.
    std::vector<const char *> order;
    // Keyed by text and not by pointer, because equal string literals need not share an address.
    std::map<std::string, size_t> counts;
    for (const std::vector<Ref> &frame : frames_) {
        for (const Ref &r : frame) {
            // The map starts a new kind at 0, so the test holds just for its first reference.
            // FindClass, NewStringUTF, NewStringUTF gives "FindClass x1, NewStringUTF x2".
            if (counts[r.madeBy]++ == 0) order.push_back(r.madeBy);
        }
    }
    std::string out;
    for (const char *kind : order) {
        if (!out.empty()) out += ", ";
        out += std::string(kind) + " x" + std::to_string(counts[kind]);
    }
    return out;
}

size_t JniRecorder::count(const std::string &prefix) const {
    size_t n = 0;
    for (const std::string &c : calls_) {
        // A prefix can cover several functions: "GetStringUTF" counts both GetStringUTFChars and
        // GetStringUTFLength. An empty prefix counts all entries.
        if (c.compare(0, prefix.size(), prefix) == 0) ++n;
    }
    return n;
}

}  // namespace cxstest
