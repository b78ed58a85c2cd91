// A JNIEnv that records the JNI calls made through it and forwards them to
// the real JVM (so -Xcheck:jni still checks every one). For tests that
// assert which JNI calls code makes, and that it makes none at all; and for
// tests that bound the local references code keeps alive at once (the JVM
// does not report an overrun of the local reference capacity).
#ifndef CXS_JNI_RECORDER_H
#define CXS_JNI_RECORDER_H

#include <jni.h>

#include <cstddef>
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
    // Off: calls() stays as it is (for runs of millions of calls); the
    // local reference accounting goes on either way. On by default.
    void recordCalls(bool on) { recording_ = on; }

    // ---- local reference accounting ----
    // Every non-null local reference handed out through env() (FindClass,
    // GetObjectClass, NewObject, NewStringUTF, NewLocalRef, the Call...Method
    // forms that return an object, ExceptionOccurred, the result of
    // PopLocalFrame) is live until DeleteLocalRef of it through env(), or
    // until PopLocalFrame through env() of the frame it was made in.
    // References made before the recorder, or through the real env, are not
    // counted.

    // Live references now, in all frames pushed through env() and the
    // frame that was current when the recorder was made.
    size_t liveLocalRefs() const { return live_; }
    // The most that were live at once since construction or resetPeak().
    size_t peakLocalRefs() const { return peak_; }
    void resetPeak() {
        peak_ = live_;
        peakSummary_ = liveSummary();
    }
    // Non-null local references handed out, in all.
    size_t createdLocalRefs() const { return created_; }
    // DeleteLocalRef of a non-null reference that no frame holds: made
    // elsewhere, already deleted, or of a popped frame.
    size_t unknownDeletes() const { return unknownDeletes_; }
    // PopLocalFrame without a matching PushLocalFrame through env().
    size_t unbalancedPops() const { return unbalancedPops_; }
    // Frames pushed through env() and not popped yet.
    size_t openFrames() const { return frames_.size() - 1; }
    // The calls that made the live references, counted by kind, e.g.
    // "NewStringUTF x2, FindClass x1" ("" when none is live).
    std::string liveSummary() const;
    // liveSummary() as it was when the peak was first reached; kept up to
    // date while the peak is at most kPeakSummaryLimit (a runaway count
    // keeps the last one taken).
    const std::string &peakSummary() const { return peakSummary_; }
    static constexpr size_t kPeakSummaryLimit = 64;

private:
    friend struct JniRecorderAccess;
    struct Ref {
        jobject ref;
        const char *madeBy;
    };
    JNIEnv *real_;
    JNINativeInterface_ table_;
    JNIEnv env_;
    std::vector<std::string> calls_;
    bool recording_ = true;
    // frames_[0] is the caller's frame; one more per PushLocalFrame.
    std::vector<std::vector<Ref>> frames_;
    size_t live_ = 0, peak_ = 0, created_ = 0, unknownDeletes_ = 0, unbalancedPops_ = 0;
    std::string peakSummary_;
};

}  // namespace cxstest

#endif
