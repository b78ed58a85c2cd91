// The one place that touches the host's Java objects: lists, maps, strings
// and PropertyCollection. One per publishing native call, used on the
// calling thread only, deleted before the native returns.
#ifndef CXSNIAHBA_JAVAOBJECTHELPER_H
#define CXSNIAHBA_JAVAOBJECTHELPER_H

#include <jni.h>

class JavaObjectHelper {
public:
    // Performs the 3 class and 40 method look-ups in their fixed order. A
    // failed look-up leaves the helper failed (ok() false); the pending
    // NoClassDefFoundError/NoSuchMethodError is cleared so that the native
    // can still trace and return -1.
    explicit JavaObjectHelper(JNIEnv *env);
    ~JavaObjectHelper();
    JavaObjectHelper(const JavaObjectHelper &) = delete;
    JavaObjectHelper &operator=(const JavaObjectHelper &) = delete;

    // False once a look-up failed or a host method threw. From then on no
    // operation makes a JNI call (a thrown exception stays pending for the
    // host); callers stop publishing and return -1.
    bool ok() const { return !failed_; }

    jint listSize(jobject list);                // 0 for null or when failed
    jboolean listIsEmpty(jobject list);
    jobject listGet(jobject list, jint index);  // local reference or null
    void listAdd(jobject list, jobject element);
    void mapPut(jobject map, jobject key, jobject value);
    jobject newArrayList();  // null when the class, constructor or object cannot be had
    jobject newHashMap();
    // Publishes one pair; both strings are deleted once used.
    void pcSetPropertyValue(jobject collection, const char *key, const char *value);
    void checkJavaExecption();
    jstring newStringUTF(const char *text);
    // Null for a null or non-string object.
    const char *GetStringUTFChars(jstring str, jboolean *isCopy);
    void ReleaseStringUTFChars(jstring str, const char *chars);
    // Deletes a local reference this helper handed out (null is ignored).
    void deleteLocalRef(jobject ref);
    // True when obj is a java.lang.String (false for null).
    bool isString(jobject obj);

    JNIEnv *env() const { return env_; }

private:
    bool afterCall();  // ExceptionCheck after a host call; marks failed

    JNIEnv *env_;
    jclass listClass_;
    jmethodID listMethods_[25];
    jclass mapClass_;
    jmethodID mapMethods_[14];
    jclass pcClass_;
    jmethodID pcSetPropertyValue_;
    jclass stringClass_;  // looked up on first isString(), not by the constructor
    bool failed_;
};

#endif
