// A stand-in for the host's virtual machine, just large enough for
// JavaObjectHelper to publish property pairs: class and method look-ups
// that succeed, one PropertyCollection, and strings. It exists because the
// library's text repair can be reached only through a JNIEnv today; a real
// JVM is what the JNI tests use, and what a fuzzer cannot host. Any JNI
// function beyond these is a null entry: a call to it crashes the target,
// which libFuzzer reports.
//
// Checks beyond the sanitizers: every text handed to NewStringUTF is
// modified UTF-8 (isModifiedUtf8 of fuzz_support.h); every string made is
// deleted and every character copy released, exactly once.
#ifndef CXS_FUZZ_HOST_H
#define CXS_FUZZ_HOST_H

#include <jni.h>

#include <string>
#include <utility>
#include <vector>

namespace cxsfuzz {

// One per process; reset() before each input.
JNIEnv *hostEnv();
jobject hostPropertyCollection();
void hostReset();
// Pairs published since the reset, as the host received them.
const std::vector<std::pair<std::string, std::string>> &hostPublished();
// Fails the run when a string made since the reset is still alive or a
// character copy was not released.
void hostCheckBalanced();

}  // namespace cxsfuzz

#endif
