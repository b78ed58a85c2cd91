// The native call lock and the lock-free option store with real threads and
// no JVM, so that the thread sanitizer can watch them.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "snia_util_trace.h"
#include "cxsniahba_options.h"
#include "test_support.h"

using Clock = std::chrono::steady_clock;

namespace {

std::atomic<int> gInitCalls{0};

// Slow creation, so that first callers really arrive together.
int slowInit(pthread_mutex_t *m, const pthread_mutexattr_t *a) {
    // Counted before the sleep, so a second creator arriving during the 50 ms shows up in the
    // count.
    gInitCalls.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return pthread_mutex_init(m, a);
}

// Fails without touching the mutex, with the error pthread_mutex_init gives when resources are
// short.
int refusingInit(pthread_mutex_t *, const pthread_mutexattr_t *) {
    gInitCalls.fetch_add(1);
    return EAGAIN;
}

class NativeLockTest : public ::testing::Test {
protected:
    // The lock, its ops and the trace level belong to the process and outlive a test.
    // ReleaseBeforeCreationFails, for one, needs to start with no lock created.
    void SetUp() override {
        nativeLockSetOpsForTest(nullptr);
        nativeLockResetForTest();
        gInitCalls.store(0);
        process.dflag.store(0);
    }
    // Runs after an ASSERT has ended a test early too, so neither a raised trace level nor a
    // test's own ops carry over.
    void TearDown() override {
        process.dflag.store(0);
        nativeLockSetOpsForTest(nullptr);
    }
};

// Eight first callers: the lock is created once, and each holds it alone.
TEST_F(NativeLockTest, FirstCallersCreateTheLockOnceAndExcludeEachOther) {
    // Only creation is replaced. The exclusion checked below still needs real locking and
    // unlocking behind the two null entries.
    const NativeLockOps ops = {slowInit, nullptr, nullptr};
    nativeLockSetOpsForTest(&ops);
    enum { kThreads = 8, kRounds = 50 };
    // Threads spin on this until all eight have been started, so that their first acquireMutex()
    // calls fall into the slow creation together.
    std::atomic<bool> go{false};
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};
    long guarded = 0;  // written only under the lock: a race here is a lock fault
    process.dflag.store(6);
    std::string out = cxstest::captureStdout([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                for (int r = 0; r < kRounds; ++r) {
                    // A failed acquire skips the release as well. The round is then missing from
                    // guarded, which ends below 400.
                    if (acquireMutex() != 0) {
                        failures.fetch_add(1);
                        continue;
                    }
                    // fetch_add returns the count before the addition: anything but 0 means
                    // another thread is between its acquire and its release.
                    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
                    ++guarded;
                    // Must come before the release, or the next holder could still read 1 and
                    // count an overlap that never happened.
                    inside.fetch_sub(1);
                    if (releaseMutex() != 0) failures.fetch_add(1);
                }
            });
        go.store(true);
        for (std::thread &t : threads) t.join();
    });
    process.dflag.store(0);
    EXPECT_EQ(gInitCalls.load(), 1);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    // 8 threads times 50 rounds gives 400; a lost increment or a skipped round makes it less.
    EXPECT_EQ(guarded, kThreads * kRounds);
    EXPECT_EQ(process.mutexInitialized, 1);
    EXPECT_EQ(cxstest::countOf(out, "\tmutex for SNIA API Access created\n"), 1u);
    EXPECT_EQ(cxstest::countOf(out, "\tmutex for SNIA API Access locked\n"), static_cast<size_t>(kThreads * kRounds));
    EXPECT_EQ(cxstest::countOf(out, "\tmutex for SNIA API Access unlocked\n"), static_cast<size_t>(kThreads * kRounds));
}

TEST_F(NativeLockTest, FailedCreationIsTriedAgain) {
    const NativeLockOps refusing = {refusingInit, nullptr, nullptr};
    nativeLockSetOpsForTest(&refusing);
    process.dflag.store(6);
    int rc = 0;
    std::string out = cxstest::captureStdout([&] { rc = acquireMutex(); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, "\tmutex for SNIA API Access not created\n");
    EXPECT_EQ(process.mutexInitialized, 0);
    // The second attempt must reach the init function again, bringing the count to 2: a failure is
    // not remembered as final.
    out = cxstest::captureStdout([&] { rc = acquireMutex(); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(gInitCalls.load(), 2);

    // The lock is not reset here, so the next acquire has to succeed from the state that two
    // failures left behind.
    nativeLockSetOpsForTest(nullptr);
    out = cxstest::captureStdout([&] { rc = acquireMutex(); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "\tmutex for SNIA API Access created\n\tmutex for SNIA API Access locked\n");
    EXPECT_EQ(process.mutexInitialized, 1);
    out = cxstest::captureStdout([&] { rc = releaseMutex(); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "\tmutex for SNIA API Access unlocked\n");
}

TEST_F(NativeLockTest, ReleaseBeforeCreationFails) {
    process.dflag.store(6);
    int rc = 0;
    std::string out = cxstest::captureStdout([&] { rc = releaseMutex(); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, "\tmutex for SNIA API Access not unlocked\n");
}

TEST_F(NativeLockTest, EntryAndExitLinesAtLevelThree) {
    // The levels on either side of the threshold: 2 prints nothing, 3 prints both lines.
    for (int level : {2, 3}) {
        process.dflag.store(level);
        std::string out = cxstest::captureStdout([] {
            traceEntry("getAdaptersNative()");
            traceExit("getAdaptersNative()");
        });
        EXPECT_EQ(out, level >= 3 ? "\n>>> Entered native method: getAdaptersNative()\n"
                                    "\n<<< Exiting native method: getAdaptersNative()\n\n"
                                  : "");
    }
}

// While one thread holds the lock and reads the trace level and the state
// bytes as a locked operation does, options from another thread complete
// without waiting for it.
TEST_F(NativeLockTest, OptionsPassAHeldLock) {
    for (HbaRecord &r : process.hbaTable) clearHbaRecord(r);
    // A relaxed store is enough, since starting the threads below makes it visible to them.
    __atomic_store_n(&process.hbaTable[0].present, 1, __ATOMIC_RELAXED);
    process.hbaTable[0].state.store(1);
    ASSERT_EQ(acquireMutex(), 0);

    std::atomic<bool> optionsDone{false};
    std::atomic<bool> stop{false};
    std::atomic<int> optionRc{0};
    // -1 is neither awaited value, so a holder that never ran cannot pass for one that saw 5 and
    // 2.
    std::atomic<int> sawLevel{-1};
    std::atomic<int> sawState{-1};
    std::string out = cxstest::captureStdout([&] {
        std::thread holder([&] {
            // Stands for a locked walk: reads without taking anything more.
            while (!stop.load()) {
                sawLevel.store(process.dflag.load());
                sawState.store(process.hbaTable[0].state.load());
            }
        });
        std::thread options([&] {
            int rc = setInbandOptionText("DEBUGLEVEL=5");
            rc |= setInbandOptionText("INBANDDISCOVERYSTATE=OFF");
            // Stored before optionsDone, so whoever sees the flag set also sees the final result.
            optionRc.store(rc);
            optionsDone.store(true);
        });
        // One deadline covers both waits, five seconds in total.
        Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
        while (!optionsDone.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The holder must see the new values while the lock is still held.
        while (Clock::now() < deadline && (sawLevel.load() != 5 || sawState.load() != 2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The holder loops until this is set, so it has to precede the join.
        stop.store(true);
        holder.join();
        options.join();
    });
    process.dflag.store(0);
    EXPECT_TRUE(optionsDone.load());
    EXPECT_EQ(optionRc.load(), 0);
    EXPECT_EQ(sawLevel.load(), 5);
    EXPECT_EQ(sawState.load(), 2);
    // Released by the thread that acquired it, as a pthread mutex requires; the holder thread only
    // reads.
    EXPECT_EQ(releaseMutex(), 0);
    EXPECT_NE(out.find("\n\tSet DEBUG Level to: '5'\n"), std::string::npos);
}

}  // namespace
