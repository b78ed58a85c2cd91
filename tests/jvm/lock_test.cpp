// The exported entry points and the native call lock, in a real JVM: lock
// trace lines, lock failures, and real host threads that the lock
// serialises while the in-band option call passes by it.
#include <gmock/gmock.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cxsniahba_natives.h"
#include "snia_util_trace.h"
#include "jvm_fixture.h"
#include "test_support.h"

extern "C" {
JNIEXPORT jint JNICALL Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getAdaptersNative(JNIEnv *,
                                                                                                         jobject,
                                                                                                         jobject);
JNIEXPORT jint JNICALL Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_updateNative(
    JNIEnv *, jobject, jobject, jobject, jobject, jobject, jobject, jstring);
JNIEXPORT jint JNICALL Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getVolumeAttrs(JNIEnv *,
                                                                                                      jobject,
                                                                                                      jobject);
JNIEXPORT jint JNICALL
Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_setInbandOptionNative(JNIEnv *, jobject, jstring);
}

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

namespace {

const char kCreated[] = "\tmutex for SNIA API Access created\n";
const char kLocked[] = "\tmutex for SNIA API Access locked\n";
const char kUnlocked[] = "\tmutex for SNIA API Access unlocked\n";
const char kAdaptersEntry[] = "\n>>> Entered native method: getAdaptersNative()\n";
const char kAdaptersExit[] = "\n<<< Exiting native method: getAdaptersNative()\n\n";

jint getAdapters(JNIEnv *env, jobject list) {
    return Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getAdaptersNative(env, nullptr, list);
}

jint setOption(JNIEnv *env, const char *text) {
    jstring option = env->NewStringUTF(text);
    jint rc = Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_setInbandOptionNative(env, nullptr,
                                                                                                   option);
    env->DeleteLocalRef(option);
    return rc;
}

json qlogicAdapter() {
    return json{{"name", "QLogic-QLA2340-0"},
                {"attributes", {{"Manufacturer", "QLogic Corporation"}, {"NodeWWN", "200000E08B0A1B2C"}}},
                {"ports", json::array({json{{"attributes", {{"PortWWN", "210000E08B0A1B2C"}}}}})}};
}

int failingInit(pthread_mutex_t *, const pthread_mutexattr_t *) { return EAGAIN; }
int failingLock(pthread_mutex_t *) { return EINVAL; }
// Releases the lock but reports a failure, so later calls still get it.
int failingUnlock(pthread_mutex_t *m) {
    pthread_mutex_unlock(m);
    return EPERM;
}

class LockTest : public JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        dir_ = cxstest::makeTempDir("lock");
        lib_ = cxstest::installAndListSimHba(dir_, "vendorA", json{{"adapters", json::array({qlogicAdapter()})}});
        cxstest::resetAdapterTable();
        nativeLockSetOpsForTest(nullptr);
        nativeLockResetForTest();
        process.dflag.store(0);
    }
    void TearDown() override {
        process.dflag.store(0);
        nativeLockSetOpsForTest(nullptr);
        JvmTest::TearDown();
    }

    // Slows every adapter open of the simulated library.
    void slowOpen(int ms) {
        cxstest::writeSimHbaDescription(
            lib_, json{{"delay_ms", {{"OpenAdapter", ms}}}, {"adapters", json::array({qlogicAdapter()})}});
    }

    std::string dir_, lib_;
};

TEST_F(LockTest, LevelZeroPrintsNoLockOrEntryLines) {
    jobject list = cxstest::newArrayList();
    jobject pc = cxstest::newPropertyCollection();
    jint adapters = -2, volumes = -2;
    std::string out = cxstest::captureStdout([&] {
        adapters = getAdapters(env, list);
        volumes = Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getVolumeAttrs(env, nullptr, pc);
    });
    EXPECT_EQ(adapters, 0);
    EXPECT_EQ(volumes, -1);  // the host platform layer reports no volume
    EXPECT_EQ(cxstest::listStrings(list).size(), 1u);
    EXPECT_THAT(out, Not(HasSubstr("mutex")));
    EXPECT_THAT(out, Not(HasSubstr("native method")));
    EXPECT_EQ(process.mutexInitialized, 1);
}

TEST_F(LockTest, LevelSixShowsCreationOnceThenLockAndUnlock) {
    process.dflag.store(6);
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        jobject list = cxstest::newArrayList();
        jint rc = -2;
        std::string out = cxstest::captureStdout([&] { rc = getAdapters(env, list); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(cxstest::countOf(out, kCreated), call == 0 ? 1u : 0u);
        EXPECT_EQ(cxstest::countOf(out, kLocked), 1u);
        EXPECT_EQ(cxstest::countOf(out, kUnlocked), 1u);
        EXPECT_THAT(out, StartsWith(call == 0 ? std::string(kCreated) + kLocked : std::string(kLocked)));
        cxstest::expectInOrder(out, {kLocked, kAdaptersEntry, kAdaptersExit, kUnlocked});
        EXPECT_EQ(out.substr(out.size() - strlen(kUnlocked)), kUnlocked);
        env->DeleteLocalRef(list);
    }
}

// A lock that cannot be created or taken: -1, the list untouched, the inner
// operation never called, only the lock line printed; a failed creation is
// tried again by the next call.
TEST_F(LockTest, LockFailuresReturnMinusOneAndTouchNothing) {
    struct Case {
        const char *what;
        NativeLockOps ops;
        const char *output;
        int initialisedAfter;
    };
    const Case kCases[] = {
        {"creation fails", {failingInit, nullptr, nullptr}, "\tmutex for SNIA API Access not created\n", 0},
        // The lock is created, then cannot be taken.
        {"lock fails", {nullptr, failingLock, nullptr},
         "\tmutex for SNIA API Access created\n\tmutex for SNIA API Access not locked\n", 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        nativeLockResetForTest();
        nativeLockSetOpsForTest(&c.ops);
        cxstest::clearJournal(lib_);
        jobject list = cxstest::makeList({cxstest::jstr("kept")});
        process.dflag.store(8);
        jint rc = 0;
        std::string out = cxstest::captureStdout([&] { rc = getAdapters(env, list); });
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(out, c.output);
        EXPECT_THAT(cxstest::listStrings(list), ElementsAre("kept"));
        EXPECT_TRUE(cxstest::readJournal(lib_).empty());
        EXPECT_EQ(process.mutexInitialized, c.initialisedAfter);

        nativeLockSetOpsForTest(nullptr);
        out = cxstest::captureStdout([&] { rc = getAdapters(env, list); });
        process.dflag.store(0);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(cxstest::countOf(out, kCreated), c.initialisedAfter == 0 ? 1u : 0u);
        EXPECT_EQ(cxstest::listStrings(list).size(), 2u);
        env->DeleteLocalRef(list);
    }
}

TEST_F(LockTest, FailedUnlockIsIgnored) {
    const NativeLockOps ops = {nullptr, nullptr, failingUnlock};
    nativeLockSetOpsForTest(&ops);
    jobject list = cxstest::newArrayList();
    process.dflag.store(6);
    jint rc = -2;
    std::string out = cxstest::captureStdout([&] { rc = getAdapters(env, list); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(cxstest::listStrings(list).size(), 1u);
    const std::string failed = "\tmutex for SNIA API Access not unlocked\n";
    EXPECT_EQ(out.substr(out.size() - failed.size()), failed);
    EXPECT_THAT(out, Not(HasSubstr(kUnlocked)));
    // The lock was really released: a next call gets it.
    nativeLockSetOpsForTest(nullptr);
    out = cxstest::captureStdout([&] { rc = getAdapters(env, list); });
    EXPECT_EQ(rc, 0);
    EXPECT_THAT(out, HasSubstr(kUnlocked));
    env->DeleteLocalRef(list);
}

// What one host thread saw of its call.
struct ThreadCall {
    jint rc = -2;
    Clock::time_point start, end;
};

// getAdaptersNative on one thread (slowed inside the vendor library) and
// updateNative on another, started while the first runs: the second enters
// only after the first has left.
TEST_F(LockTest, TwoLockedNativesAreSerialised) {
    jobject list = env->NewGlobalRef(cxstest::newArrayList());
    slowOpen(400);
    process.dflag.store(3);
    ThreadCall first, second;
    std::string out = cxstest::captureStdout([&] {
        std::thread a([&] {
            JNIEnv *threadEnv = cxstest::jvmEnv();
            first.start = Clock::now();
            first.rc = getAdapters(threadEnv, list);
            first.end = Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::thread b([&] {
            JNIEnv *threadEnv = cxstest::jvmEnv();
            second.start = Clock::now();
            second.rc = Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_updateNative(
                threadEnv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            second.end = Clock::now();
        });
        a.join();
        b.join();
    });
    process.dflag.store(0);
    EXPECT_EQ(first.rc, 0);
    EXPECT_EQ(cxstest::listStrings(list).size(), 1u);
    EXPECT_LT(second.start, first.end);  // really concurrent callers
    EXPECT_GE(second.end, first.end);
    cxstest::expectInOrder(out, {kAdaptersEntry, kAdaptersExit, "\n>>> Entered native method: updateNative()\n",
                        "\n<<< Exiting native method: updateNative()\n\n"});
    EXPECT_EQ(cxstest::countOf(out, ">>> Entered native method"), 2u);
    env->DeleteGlobalRef(list);
}

// The lock taker of the option tests: takes the real lock, then says so, so
// that the option is called only once a running native holds the lock.
std::atomic<bool> gLockTaken{false};
int lockAndTell(pthread_mutex_t *m) {
    const int rc = pthread_mutex_lock(m);
    gLockTaken.store(true);
    return rc;
}

// The option call takes no lock: it returns while a slowed getAdaptersNative
// holds it, and the new level governs the rest of that running call.
TEST_F(LockTest, OptionPassesARunningCallAndTakesEffectInIt) {
    jobject list = env->NewGlobalRef(cxstest::newArrayList());
    slowOpen(600);
    ThreadCall running;
    std::atomic<bool> done{false};
    bool runningWhenOptionReturned = false;
    jint optionRc = -2;
    gLockTaken.store(false);
    const NativeLockOps ops{nullptr, lockAndTell, nullptr};
    nativeLockSetOpsForTest(&ops);
    std::string out = cxstest::captureStdout([&] {
        std::thread a([&] {
            JNIEnv *threadEnv = cxstest::jvmEnv();
            running.rc = getAdapters(threadEnv, list);
            done.store(true);
        });
        while (!gLockTaken.load()) std::this_thread::yield();
        // The call traces its lock line just after taking the lock (at level
        // 0, nothing); the option comes well after that, inside the slowed open.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        optionRc = setOption(env, "DEBUGLEVEL=6");
        runningWhenOptionReturned = !done.load();
        a.join();
    });
    process.dflag.store(0);
    nativeLockSetOpsForTest(nullptr);
    EXPECT_EQ(optionRc, 0);
    EXPECT_TRUE(runningWhenOptionReturned);
    EXPECT_EQ(running.rc, 0);
    EXPECT_EQ(cxstest::listStrings(list).size(), 1u);
    // Printed before the change: nothing (level 0). After it: the rest of
    // the running call at level 6.
    EXPECT_THAT(out, Not(HasSubstr(kLocked)));
    EXPECT_THAT(out, Not(HasSubstr(kAdaptersEntry)));
    cxstest::expectInOrder(out, {"\n\tSet DEBUG Level to: '6'\n", "\n** HBA_CloseAdapter(0x00000001) for HBA 0", kAdaptersExit,
                        kUnlocked});
    env->DeleteGlobalRef(list);
}

// The option call passes a running updateNative as it passes the
// enumeration: it returns while the walk holds the lock (the walk is slowed
// in its adapter open far beyond the option's own work), and the rest of
// the walk follows the new level.
TEST_F(LockTest, OptionPassesARunningWalk) {
    jobject list = env->NewGlobalRef(cxstest::newArrayList());
    ASSERT_EQ(getAdapters(env, list), 0);  // records the adapter the walk checks
    slowOpen(2000);
    gLockTaken.store(false);
    const NativeLockOps ops{nullptr, lockAndTell, nullptr};
    nativeLockSetOpsForTest(&ops);
    std::atomic<bool> done{false};
    bool walkRunningWhenOptionReturned = false;
    jint walkRc = -2, optionRc = -2;
    std::string out = cxstest::captureStdout([&] {
        std::thread walker([&] {
            JNIEnv *threadEnv = cxstest::jvmEnv();
            walkRc = Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_updateNative(
                threadEnv, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            done.store(true);
        });
        while (!gLockTaken.load()) std::this_thread::yield();
        optionRc = setOption(env, "DEBUGLEVEL=6");
        walkRunningWhenOptionReturned = !done.load();
        walker.join();
    });
    process.dflag.store(0);
    nativeLockSetOpsForTest(nullptr);
    EXPECT_EQ(optionRc, 0);
    EXPECT_TRUE(walkRunningWhenOptionReturned);
    EXPECT_EQ(walkRc, 0);
    EXPECT_THAT(out, Not(HasSubstr("\n>>> Entered native method: updateNative()\n")));
    cxstest::expectInOrder(out, {"\n\tSet DEBUG Level to: '6'\n", "\n** HBA_CloseAdapter(0x00000001) for HBA 0",
                                 "\n<<< Exiting native method: updateNative()\n\n", kUnlocked});
    env->DeleteGlobalRef(list);
}

}  // namespace
