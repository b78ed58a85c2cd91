// In-band options through their native entry point, with real Java strings:
// the option reaches the text logic, a null string counts as the empty text,
// a long string is cut to 199 characters, and no lock is taken.
#include "jvm_fixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <string>

#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "snia_util_trace.h"
#include "test_support.h"

extern "C" JNIEXPORT jint JNICALL
Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_setInbandOptionNative(JNIEnv *env, jobject self,
                                                                                        jstring option);

namespace {

// The receiver goes in as null, so these tests hold only for a native that does not use its
// object.
jint callNative(JNIEnv *env, jstring option) {
    return Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_setInbandOptionNative(env, nullptr,
                                                                                                   option);
}

class OptionsJvm : public JvmTest {
protected:
    // The trace level and the adapter table are process-wide, so whatever a test stored there
    // would carry over into the next one.
    void TearDown() override {
        process.dflag.store(0);
        for (HbaRecord &r : process.hbaTable) clearHbaRecord(r);
        JvmTest::TearDown();
    }
};

// Each row names the option, the return value, and the trace level and state of adapter 0
// afterwards. DEBUGLEVEL=101 returns 0 yet leaves level 1, and INBANDDISCOVERYSTATE=ON returns -1
// with state 1, while OFF moves the state to 2.
TEST_F(OptionsJvm, OptionsReachTheirEffect) {
    const struct {
        const char *option;
        int result;
        int levelAfter;
        uint8_t state0;
    } cases[] = {
        {"DEBUGLEVEL=4", 0, 4, 1},
        {"DEBUGLEVEL=101", 0, 1, 1},
        {"INBANDDISCOVERYSTATE=OFF", 0, 1, 2},
        {"INBANDDISCOVERYSTATE=ON", -1, 1, 1},
        {"NOTANOPTION=1", -1, 1, 1},
        {"", -1, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        // Every row starts from level 1 and state 1. Without this the 4 left by the first row
        // would still be there when the second row expects 1.
        process.dflag.store(1);
        process.hbaTable[0].present = 1;
        process.hbaTable[0].state.store(1);
        jstring option = cxstest::jstr(c.option);
        int result = 99;
        cxstest::captureStdout([&] { result = callNative(env, option); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(process.dflag.load(), c.levelAfter);
        EXPECT_EQ(process.hbaTable[0].state.load(), c.state0);
        env->DeleteLocalRef(option);
    }
}

TEST_F(OptionsJvm, NullStringIsTheEmptyText) {
    process.dflag.store(6);
    int result = 99;
    const std::string out = cxstest::captureStdout([&] { result = callNative(env, nullptr); });
    process.dflag.store(0);
    EXPECT_EQ(result, -1);
    EXPECT_THAT(out, ::testing::HasSubstr("\n\tReceived String From JNI, of length 0: ''\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("Inband Option String does not contain '='.\n"));
}

TEST_F(OptionsJvm, LongStringIsCutTo199Characters) {
    // The cut keeps the 11 characters of "DEBUGLEVEL=" and 188 zeros. Uncut, the value would read
    // 7.
    const std::string option = "DEBUGLEVEL=" + std::string(200, '0') + "7";  // 212 characters
    process.dflag.store(6);
    jstring s = cxstest::jstr(option.c_str());
    int result = 99;
    const std::string out = cxstest::captureStdout([&] { result = callNative(env, s); });
    // The option writes the trace level itself, so it is read before the reset to 0. Starting from
    // 6 makes the change visible.
    const int after = process.dflag.load();
    process.dflag.store(0);
    EXPECT_EQ(result, 0);
    // The trailing 7 is past the cut: the value reads 0.
    EXPECT_EQ(after, 0);
    EXPECT_THAT(out, ::testing::HasSubstr("of length 199: '" + option.substr(0, 199) + "'\n"));
    env->DeleteLocalRef(s);
}

// The option call runs while another thread holds the native call lock.
TEST_F(OptionsJvm, RunsWhileTheCallLockIsHeld) {
    ASSERT_EQ(acquireMutex(), 0);
    jstring local = cxstest::jstr("DEBUGLEVEL=2");
    // A local reference is valid only in the thread that made it, so the other thread gets a
    // global one.
    jstring shared = static_cast<jstring>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    std::future<int> done = std::async(std::launch::async, [shared] {
        JNIEnv *otherEnv = nullptr;
        // 98 tells a failed attach apart from a result of the native.
        if (cxstest::jvm()->AttachCurrentThread(reinterpret_cast<void **>(&otherEnv), nullptr) != JNI_OK) return 98;
        const int result = callNative(otherEnv, shared);
        cxstest::jvm()->DetachCurrentThread();
        return result;
    });
    // The wait is bounded and its outcome kept until the lock is free. done.get() blocks until the
    // task ends, so calling it with the lock held could hang the test.
    const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    releaseMutex();  // lets a native that waited for the lock finish
    EXPECT_TRUE(returned) << "the option call waited for the lock";
    EXPECT_EQ(done.get(), 0);
    EXPECT_EQ(process.dflag.load(), 2);
    env->DeleteGlobalRef(shared);
}

}  // namespace
