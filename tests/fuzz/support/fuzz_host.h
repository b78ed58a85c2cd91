// A stand-in for the host's virtual machine, just large enough for
// JavaObjectHelper to publish property pairs: class and method look-ups
// that succeed, one PropertyCollection, and strings. Only LUN discovery's
// publishing needs it: there device texts go to the host through the
// helper, and what the host receives (repaired text, strings deleted,
// characters released) can be checked only at a JNIEnv. Everything else the
// targets reach through the seams without one; the JNI tests use a real
// JVM, which a fuzzer cannot host. Any JNI function beyond these is a null
// entry: a call to it crashes the target, which libFuzzer reports.
//
// Checks beyond the sanitizers: every text handed to NewStringUTF is
// modified UTF-8 (isModifiedUtf8 of fuzz_support.h); every string made is
// deleted and every character copy released, exactly once.
#ifndef CXS_FUZZ_HOST_H
#define CXS_FUZZ_HOST_H

#include <jni.h>

namespace cxsfuzz {

// One per process; reset() before each input.
JNIEnv *hostEnv();
jobject hostPropertyCollection();
void hostReset();
// Fails the run when a string made since the reset is still alive or a
// character copy was not released.
void hostCheckBalanced();

}  // namespace cxsfuzz

#endif
