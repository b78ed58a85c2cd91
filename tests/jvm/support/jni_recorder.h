// A JNIEnv that records the JNI calls made through it and forwards them to
// the real JVM (so -Xcheck:jni still checks every one). For tests that
// assert which JNI calls code makes, and that it makes none at all.
#ifndef CXS_JNI_RECORDER_H
#define CXS_JNI_RECORDER_H

#include <jni.h>

#include <string>
#include <vector>

namespace cxstest {

// Only the functions listed in jni_recorder.cpp are forwarded; any other
// function called through env() prints its table slot and aborts the test
// process. One recorder at a time, on the thread that owns the real env.
class JniRecorder {
public:
    explicit JniRecorder(JNIEnv *real);
    ~JniRecorder();
    JniRecorder(const JniRecorder &) = delete;
    JniRecorder &operator=(const JniRecorder &) = delete;

    JNIEnv *env() { return &env_; }
    // One entry per call, e.g. "FindClass java/util/List",
    // "GetMethodID size ()I", "NewStringUTF K_A0", "CallVoidMethod".
    const std::vector<std::string> &calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // Calls whose entry starts with prefix.
    size_t count(const std::string &prefix) const;

private:
    friend struct JniRecorderAccess;
    JNIEnv *real_;
    JNINativeInterface_ table_;
    JNIEnv env_;
    std::vector<std::string> calls_;
};

}  // namespace cxstest

#endif
