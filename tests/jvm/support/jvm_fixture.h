// One JVM per test process, made with the Invocation API, and helpers that
// build and read the host objects handed to the natives.
//
// Every helper works on the thread that created the JVM (the test's main
// thread) and returns local references of the caller's current frame.
// Helpers that only read (pcPairs, listStrings, mapStrings, javaToString)
// delete every reference they make and fail the running test on a Java
// exception, which they clear.
#ifndef CXS_JVM_FIXTURE_H
#define CXS_JVM_FIXTURE_H

#include <jni.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cxstest {

// Creates the process's single JVM on first use (-Xcheck:jni, the test
// classes on its class path) and returns the env of the calling thread.
JNIEnv *jvmEnv();
JavaVM *jvm();

jobject newArrayList();
jobject newHashMap();
// A com.corvexa.common.sanutil.PropertyCollection; throwAfter = n >= 1 makes
// its n-th setPropertyValue call and every later one throw a
// RuntimeException (nothing kept); n < 1 never throws.
jobject newPropertyCollection(int throwAfter = -1);
// A PropertyCollection subclass that only counts calls and remembers the
// last pair (for runs of millions of pairs; pcPairs sees nothing in it).
jobject newCountingPropertyCollection();
// The kept pairs in publishing order; a null key or value reads "(null)".
std::vector<std::pair<std::string, std::string>> pcPairs(jobject pc);
// Calls of setPropertyValue on pc so far, the refused ones included.
int pcCalls(jobject pc);
std::vector<std::string> listStrings(jobject list);  // String.valueOf of each element
std::string javaToString(jobject obj);                // String.valueOf(obj), "null" for null
std::map<std::string, std::string> mapStrings(jobject map);  // key and value as String.valueOf
jstring jstr(const char *text);  // null text gives a null reference
jobject makeList(std::initializer_list<jobject> elements);  // ArrayList; null elements allowed
bool exceptionPending();
void clearException();
// The class name of the pending exception ("" when none); leaves it pending.
std::string pendingExceptionClass();

// The JVM's own output (its vfprintf hook, where -Xcheck:jni reports misuse)
// is copied into a buffer and still written to its file descriptor, so it
// shows in captured stdout as well. jniWarnings returns the JNI warning and
// fatal-error lines printed since the last call of jniWarnings (or the start
// of the running JvmTest) and empties that buffer; "" when none. The
// argument is not read: the buffer sees everything, captured or not.
std::string jniWarnings(const std::string &capturedStdout = std::string());

// Local reference headroom of each JvmTest body's frame.
constexpr jint kTestFrameCapacity = 16;

}  // namespace cxstest

// Each test body runs inside PushLocalFrame(kTestFrameCapacity) /
// PopLocalFrame. TearDown fails the test if a Java exception is still
// pending (describing and clearing it) or if the JVM printed a JNI warning
// that the test did not read with jniWarnings().
class JvmTest : public ::testing::Test {
protected:
    JNIEnv *env = nullptr;
    void SetUp() override;
    void TearDown() override;

private:
    bool framePushed_ = false;
};

#endif
