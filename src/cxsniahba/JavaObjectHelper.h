// The one place that makes JNI calls: the host's lists, maps, strings and
// PropertyCollection. One per publishing native call, used on the
// calling thread only, deleted before the native returns (and before any
// local frame pushed around its construction is popped).
#ifndef CXSNIAHBA_JAVAOBJECTHELPER_H
#define CXSNIAHBA_JAVAOBJECTHELPER_H

#include <jni.h>

#include <cstddef>

#include "snia_util_keys.h"
#include "snia_util_trace.h"

class JavaObjectHelper {
public:
    // Slots of the list and map method look-up tables (JavaObjectHelper.cpp).
    enum { LIST_METHODS = 25, MAP_METHODS = 14, ADOPTED_COLLECTIONS = 4 };

    // Performs the 3 class and 40 method look-ups in their fixed order. A
    // failed look-up leaves the helper failed (ok() false); the pending
    // NoClassDefFoundError/NoSuchMethodError is cleared so that the native
    // can still trace and return -1. A null env, or a Java exception already
    // pending on entry (left pending), also gives a failed helper.
    explicit JavaObjectHelper(JNIEnv *env);
    // Deletes the class references, unless a Java exception was left
    // pending (then they stay local references of the native call).
    ~JavaObjectHelper();
    JavaObjectHelper(const JavaObjectHelper &) = delete;
    JavaObjectHelper &operator=(const JavaObjectHelper &) = delete;

    // False once a look-up failed or a host method threw. From then on no
    // operation makes a JNI call (a thrown exception stays pending for the
    // host); callers stop publishing and return -1. The only calls still
    // made are ReleaseStringUTFChars of characters handed out earlier,
    // which JNI allows while an exception is pending.
    bool ok() const { return !failed_; }

    // The list and map operations do nothing for a null object or for one
    // that is not a java.util.List / java.util.Map (calling an interface
    // method on another class would bring the virtual machine down).
    jint listSize(jobject list);                // 0 for null, failed, or a negative answer
    jboolean listIsEmpty(jobject list);         // JNI_TRUE for null or when failed: nothing to read
    jobject listGet(jobject list, jint index);  // local reference or null (also for index < 0)
    void listAdd(jobject list, jobject element);
    // The previous value returned by put is deleted, not handed back.
    void mapPut(jobject map, jobject key, jobject value);
    jobject newArrayList();  // null when the class, constructor or object cannot be had
    jobject newHashMap();
    // Publishes one pair; both strings are deleted once used. A null
    // collection (or one that is not a PropertyCollection) or a null key
    // publishes nothing; a null value is published as "".
    void pcSetPropertyValue(jobject collection, const char *key, const char *value);
    // The same for a key made by PropertyKeys (and a value the library
    // made): a text known to be seven-bit is handed to the JVM without the
    // repair check.
    void pcSetPropertyValue(jobject collection, KnownText key, KnownText value);
    // Checks once that collection is a PropertyCollection and, if so,
    // remembers the reference: publishing into it makes no further kind
    // check. Only for references that live as long as the helper (a
    // native's own arguments); deleting it through deleteLocalRef forgets
    // it. False (nothing remembered) for null, another kind, a failed
    // helper, or when ADOPTED_COLLECTIONS are already remembered.
    bool adoptCollection(jobject collection);
    // Has the virtual machine describe a pending exception; the exception
    // stays pending (for the host) and the helper becomes failed.
    void checkJavaException();
    jstring newStringUTF(const char *text);  // null for null text or when failed
    // Null for a null or non-string object.
    const char *GetStringUTFChars(jstring str, jboolean *isCopy);
    void ReleaseStringUTFChars(jstring str, const char *chars);
    // Deletes a local reference this helper handed out (null is ignored).
    void deleteLocalRef(jobject ref);
    // Copies the characters of a host string into out (size bytes, always
    // terminated; empty when they cannot be had) and releases them at once.
    // True when the whole text fitted.
    bool copyStringUTF(jstring str, char *out, size_t size);
    // Adds a new string of text to a host list and drops its local
    // reference; false when the string could not be made or the host threw.
    bool listAddString(jobject list, const char *text);
    // Puts a pair of new strings into a host map and drops both local
    // references; false when a string could not be made or the host threw.
    bool mapPutStrings(jobject map, const char *key, const char *value);
    // True when obj is a java.lang.String (false for null).
    bool isString(jobject obj);
    // True when obj is a java.util.List / java.util.Map (false for null).
    bool isList(jobject obj);
    bool isMap(jobject obj);

    JNIEnv *env() const { return env_; }

private:
    // For a text known to be modified UTF-8 (a repaired or seven-bit one):
    // handed to the JVM as it is. Inline: two of these make most pairs.
    jstring newStringUTFAsIs(const char *text) {
        if (failed_ || text == nullptr) return nullptr;
        jstring s = env_->NewStringUTF(text);
        return s != nullptr ? s : stringFailed();
    }
    jstring stringFailed();  // marks the helper failed; null
    bool afterCall();  // ExceptionCheck after a host call; marks failed
    jclass findClass(const char *name);  // marks failed (exception cleared) on a miss
    bool lookUpMethods(jclass cls, const char *const (*table)[2], int count, jmethodID *out);
    bool instanceOf(jobject obj, jclass cls);
    jobject newObject(const char *className);
    // Adopted, or checked now. Inline for the collection adopted first:
    // a walk publishes runs of pairs into one collection.
    bool isCollection(jobject obj) {
        if (failed_ || obj == nullptr) return false;
        return (adoptedCount_ > 0 && adopted_[0] == obj) || isCollectionElsewhere(obj);
    }
    bool isCollectionElsewhere(jobject obj);  // any other adopted one, or checked now

    JNIEnv *env_;
    jclass listClass_;
    jmethodID listMethods_[LIST_METHODS];
    jclass mapClass_;
    jmethodID mapMethods_[MAP_METHODS];
    jclass pcClass_;
    jmethodID pcSetPropertyValue_;
    jclass stringClass_;  // looked up on first isString(), not by the constructor
    jobject adopted_[ADOPTED_COLLECTIONS];
    int adoptedCount_;
    bool failed_;
    bool thrown_;  // failed with a Java exception left pending for the host
};

// The characters of a host string, or null when the object is null, not a
// string, or its text cannot be had; released when the reader goes out of
// scope. The object stays the caller's.
class HostStringChars {
public:
    HostStringChars(JavaObjectHelper *helper, jobject obj);
    ~HostStringChars();
    HostStringChars(const HostStringChars &) = delete;
    HostStringChars &operator=(const HostStringChars &) = delete;
    const char *get() const { return chars_; }

private:
    JavaObjectHelper *helper_;
    jstring str_;
    const char *chars_;
};

// For the one native that uses no helper (the in-band option call, which
// must look up no class): copies at most size - 1 characters of a host
// string into out, always terminated, and releases them at once. Out is
// empty for a null env or string, or when the characters cannot be had
// (the OutOfMemoryError then stays pending for the host).
void copyHostChars(JNIEnv *env, jstring str, char *out, size_t size);

// Test seam, not exported: makes the class or method look-up of `name`
// use `replacement` instead (null name resets), so that tests can see a
// failed look-up.
void javaObjectHelperRenameForTest(const char *name, const char *replacement);

inline bool JavaObjectHelper::afterCall() {
    if (!env_->ExceptionCheck()) return true;
    failed_ = thrown_ = true;
    return false;
}

// Inline: the publisher's host form makes it the one call per pair.
inline void JavaObjectHelper::pcSetPropertyValue(jobject collection, KnownText keyText, KnownText valueText) {
    const char *key = keyText.text;
    if (key == nullptr || !isCollection(collection)) return;
    const char *value = valueText.text != nullptr ? valueText.text : "";
    jstring keyString = keyText.sevenBit ? newStringUTFAsIs(key) : newStringUTF(key);
    if (keyString == nullptr) return;
    jstring valueString = valueText.sevenBit ? newStringUTFAsIs(value) : newStringUTF(value);
    if (valueString == nullptr) return;
    if (traced(7)) {
        dpout(7, "Sending Key: '%s', Value: '%s'\n", key, value);
        dpout(8, "Calling CallVoidMethod()\n");
    }
    // The JVM's own variadic entry: the C++ wrapper would only pack the
    // arguments for CallVoidMethodV, which that entry does itself.
    env_->functions->CallVoidMethod(env_, collection, pcSetPropertyValue_, keyString, valueString);
    if (!afterCall()) return;
    if (traced(8)) {
        const char *chars = GetStringUTFChars(valueString, nullptr);
        if (chars != nullptr) {
            dpout(8, "\tUTF String is: %s\n", chars);
            ReleaseStringUTFChars(valueString, chars);
        }
        if (failed_) return;
    }
    // Deleted at once: a call that publishes a million pairs must not keep
    // a million strings alive.
    env_->DeleteLocalRef(keyString);
    env_->DeleteLocalRef(valueString);
}

#endif
