// The interval timer: the Solaris form against a fake clock, the Linux form,
// the build's dispatch and the real clock of the Solaris form.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "Timer.h"
#include "snia_util_trace.h"
#include "test_support.h"

namespace {

// Assigning a fresh FakeClock() puts back a working clock at time zero with a resolution of 1 nsec
// and both call counts at zero. Tests that leave resNsec alone therefore work at one tick per
// nanosecond.
struct FakeClock {
    long resSec = 0, resNsec = 1;
    int resErr = 0;  // non-zero: getres fails with this errno
    long sec = 0, nsec = 0;
    int timeErr = 0;  // non-zero: gettime fails with this errno
    int getresCalls = 0, gettimeCalls = 0;
};
// The two clock functions below receive nothing but output pointers, so what they report has to
// live at namespace scope. It outlasts a single test, which is why SetUp and the table loops
// replace it.
FakeClock fake;

// Follows the convention of the system call: 0 on success, or -1 with errno set. A failure leaves
// both outputs unwritten but is still counted.
int fakeGetres(long *sec, long *nsec) {
    ++fake.getresCalls;
    if (fake.resErr != 0) {
        errno = fake.resErr;
        return -1;
    }
    *sec = fake.resSec;
    *nsec = fake.resNsec;
    return 0;
}

// Time stands still between calls: a start and a stop see different times only if the test calls
// at() in between.
int fakeGettime(long *sec, long *nsec) {
    ++fake.gettimeCalls;
    if (fake.timeErr != 0) {
        errno = fake.timeErr;
        return -1;
    }
    *sec = fake.sec;
    *nsec = fake.nsec;
    return 0;
}

// The resolution function comes first, then the time function. Both have the same signature, so
// the compiler would accept them swapped.
const TimerClock kFake = {fakeGetres, fakeGettime};

void *op(unsigned char code) { return timer1Solaris(code, kFake); }
void at(long sec, long nsec) {
    fake.sec = sec;
    fake.nsec = nsec;
}

// Reads the timer's storage as it is at the moment of the call, so the same pointer can give
// another value after a later operation. Copying the bytes avoids reading through a cast pointer.
// The pointer must not be null, so tests assert that first.
int64_t asTicks(const void *p) {
    int64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
double asMicros(const void *p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

class TimerSolaris : public ::testing::Test {
protected:
    // The timer's state, the fake clock and the trace level all outlive a test, so each is put
    // back here and no test depends on the one before it.
    void SetUp() override {
        timerSolarisResetForTest();
        fake = FakeClock();
        process.dflag.store(0);
    }
    void TearDown() override { process.dflag.store(0); }

    // Runs one operation at a trace level and returns what it printed.
    std::string traced(int level, unsigned char code, void **result) {
        // The level is raised for this one operation only. It returns to 0 before the next case
        // prepares its state, so no preparation message mixes into the compared output.
        process.dflag.store(level);
        std::string out = cxstest::captureStdout([&] { *result = op(code); });
        process.dflag.store(0);
        return out;
    }
};

const char kNoTimer[] = "This system does not support timer functions.\n";
const char kNoCounter[] = "This system does not support high-resolution performance counter.\n";

// Each case prepares the state silently, then performs one operation at
// trace levels 5, 6 and 9 (from the same prepared state each time).
struct LevelCase {
    const char *name;
    std::function<void()> prepare;
    unsigned char op;
    // True when the operation must return null. This is checked apart from the text, since an
    // operation can fail in silence, as the unknown codes 0, 5 and 255 do.
    bool null;
    std::string at5, at6, at9;
};

TEST_F(TimerSolaris, EveryMessageAtItsLevel) {
    // Returns a preparation step instead of running it, so that the loop can repeat it for each
    // level. A failing ASSERT inside leaves only this lambda; the case itself still goes on.
    auto probed = [](long nsec) {
        return [nsec] {
            fake.resNsec = nsec;
            ASSERT_NE(op(TIMER_PROBE), nullptr);
        };
    };
    // The times are captured by value because the returned step runs long after this call has
    // ended.
    auto interval = [](long nsec, long s0, long n0, long s1, long n1) {
        return [=] {
            fake.resNsec = nsec;
            ASSERT_NE(op(TIMER_PROBE), nullptr);
            at(s0, n0);
            ASSERT_NE(op(TIMER_START), nullptr);
            at(s1, n1);
            ASSERT_NE(op(TIMER_STOP), nullptr);
        };
    };
    // With a resolution of 1 nsec there are 1000000000 ticks per second, which is 1000 per
    // microsecond and 1 per nanosecond.
    const std::string probe6 =
        "\t**>Resolution 0 sec. and 1 nsec.\n"
        "\t**TIMER RESOLUTION: 1000000000.000 ticks per secs, 1000.000 ticks per u secs, 1.000 ticks per nano "
        "secs.\n";
    const std::string probe9 =
        "\t**>Resolution 0 sec. and 1 nsec.\n"
        "\tResolution in n sec. 1\n"
        "\tTicks per sec. Hi 0, Lo 3b9aca00 \n"
        "\t**TIMER RESOLUTION: 1000000000.000 ticks per secs, 1000.000 ticks per u secs, 1.000 ticks per nano "
        "secs.\n"
        "\t**TIMER Ticks: 1.000 per nano sec, 1000.000 per u sec.\n";
    // Ticks are printed as two 32-bit halves: 100 seconds at 1 nsec is 100000000000 ticks, or 23 *
    // 4294967296 + 1215752192. The difference of 1500 ticks is 5dc in hex, and at 1000 ticks per
    // microsecond it gives 1.500.
    const std::string stop9 =
        "\t**>BeginTime: secs:100 nsecs:0\n"
        "\t**>EndTime:   secs:100 nsecs:1500\n"
        "\t**>BeginTicks: Hi 23, Lo 1215752192\n"
        "\t**>EndTicks: Hi 23, Lo 1215753692\n"
        "\t**>Diff Ticks: 0x0005dc \n"
        "\t**>Elapsed Time: 1.500 Micro secs\n";
    // The elapsed line ends in a full stop here but not in the stop's output. The comparison is
    // exact, so the two texts can't be shared.
    const std::string read9 =
        "\t**>Diff Ticks: 0x0005dc \n"
        "\t**>Ticks per u sec.: 1000.000 \n"
        "\t**>Elapsed Time: 1.500 Micro secs.\n";

    const std::vector<LevelCase> cases = {
        {"probe", [] {}, TIMER_PROBE, false, "", probe6, probe9},
        {"probe fails", [] { fake.resErr = 22; }, TIMER_PROBE, true, "",
         "clock_getres from CLOCK_HIGHRES failed. errno 22", "clock_getres from CLOCK_HIGHRES failed. errno 22"},
        {"probe of an unusable resolution", [] { fake.resSec = 1, fake.resNsec = 0; }, TIMER_PROBE, true, "",
         std::string("\t**>Resolution 1 sec. and 0 nsec.\n") + kNoTimer,
         std::string("\t**>Resolution 1 sec. and 0 nsec.\n") + kNoTimer},
        {"start", [=] { probed(1)(); at(100, 0); }, TIMER_START, false, "", "", ""},
        {"start before any probe", [] {}, TIMER_START, true, "", kNoTimer, kNoTimer},
        {"start after a failed probe",
         [] {
             fake.resErr = 5;
             op(TIMER_PROBE);
         },
         TIMER_START, true, "", kNoTimer, kNoTimer},
        {"start with a failing clock",
         [=] {
             probed(1)();
             // Set after the probe, so that the start fails on the clock read and not for want of
             // a resolution.
             fake.timeErr = 5;
         },
         TIMER_START, true, "", "clock_gettime from CLOCK_HIGHRES failed. errno 5",
         "clock_gettime from CLOCK_HIGHRES failed. errno 5"},
        {"stop",
         [=] {
             probed(1)();
             at(100, 0);
             op(TIMER_START);
             at(100, 1500);
         },
         TIMER_STOP, false, "", "", stop9},
        {"stop before any probe", [] {}, TIMER_STOP, true, "", kNoTimer, kNoTimer},
        {"stop without a start", probed(1), TIMER_STOP, true, "", kNoTimer, kNoTimer},
        {"stop with a failing clock",
         [=] {
             probed(1)();
             op(TIMER_START);
             // The start has already succeeded here, so only the traced stop meets the failing
             // clock.
             fake.timeErr = 4;
         },
         TIMER_STOP, true, "", "clock_gettime from CLOCK_REALTIME failed. errno 4",
         "clock_gettime from CLOCK_REALTIME failed. errno 4"},
        {"read in microseconds", interval(1, 100, 0, 100, 1500), TIMER_READ, false, "",
         "\t**>Elapsed Time: 1.500 Micro secs.\n", read9},
        {"read in nanoseconds", interval(1, 7, 0, 7, 500), TIMER_READ, false, "",
         "\t**Elapsed Time: 500 nano secs.\n", "\t**Elapsed Time: 500 nano secs.\n"},
        {"read of exactly one microsecond", interval(1, 7, 0, 7, 1000), TIMER_READ, false, "",
         "\t**Elapsed Time: 1000 nano secs.\n", "\t**Elapsed Time: 1000 nano secs.\n"},
        {"read of a one-tick interval", interval(1, 7, 0, 7, 1), TIMER_READ, false, "", "", ""},
        {"read directly after a probe", probed(1), TIMER_READ, true, "", kNoCounter, kNoCounter},
        {"read before any probe", [] {}, TIMER_READ, true, "", kNoCounter, kNoCounter},
        {"read of a zero-tick interval", interval(1, 7, 9, 7, 9), TIMER_READ, true, "", kNoCounter, kNoCounter},
        {"operation 0", probed(1), 0, true, "", "", ""},
        {"operation 5", probed(1), 5, true, "", "", ""},
        {"operation 255", probed(1), 255, true, "", "", ""},
    };
    for (const LevelCase &c : cases) {
        const std::pair<int, const std::string *> levels[] = {{5, &c.at5}, {6, &c.at6}, {9, &c.at9}};
        for (const auto &level : levels) {
            SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level.first));
            // The traced operation changes the timer's state, so the whole state is rebuilt for
            // every level and not just once per case.
            timerSolarisResetForTest();
            fake = FakeClock();
            c.prepare();
            // Starts out non-null, so a null found afterwards was really returned by the
            // operation.
            void *result = reinterpret_cast<void *>(1);
            EXPECT_EQ(traced(level.first, c.op, &result), *level.second);
            EXPECT_EQ(result == nullptr, c.null);
        }
    }
}

TEST_F(TimerSolaris, ProbeGivesTicksPerSecondAndKeepsFiguresOnFailure) {
    // One second divided by the resolution, with the fraction dropped: 3 nsec gives 333333333, and
    // 999999999 nsec gives 1.
    const struct {
        long nsec;
        int64_t ticksPerSec;
    } resolutions[] = {{1, 1000000000}, {3, 333333333}, {1000, 1000000}, {999999999, 1}};
    for (const auto &r : resolutions) {
        SCOPED_TRACE(r.nsec);
        fake.resNsec = r.nsec;
        void *p = op(TIMER_PROBE);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(asTicks(p), r.ticksPerSec);
    }
    // A later failure keeps the 1 us figures: an interval is still timed with them.
    fake.resNsec = 1000;
    ASSERT_NE(op(TIMER_PROBE), nullptr);
    fake.resErr = 22;
    EXPECT_EQ(op(TIMER_PROBE), nullptr);
    // With the error cleared, the next probe fails for a different reason: the clock answers, but
    // with a resolution of zero.
    fake.resErr = 0;
    fake.resSec = 0, fake.resNsec = 0;
    EXPECT_EQ(op(TIMER_PROBE), nullptr);
    at(3, 0);
    ASSERT_NE(op(TIMER_START), nullptr);
    // 250000 nsec at 1000 nsec per tick is 250 ticks, and at one tick per microsecond that reads
    // as 250.0.
    at(3, 250000);
    ASSERT_NE(op(TIMER_STOP), nullptr);
    void *p = op(TIMER_READ);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(asMicros(p), 250.0);
}

TEST_F(TimerSolaris, IntervalsInTicksAndMicroseconds) {
    const struct {
        long resNsec;
        long s0, n0, s1, n1;
        int64_t beginTicks, endTicks;
        double micros;
    } cases[] = {
        {1, 100, 0, 100, 1500, 100000000000LL, 100000001500LL, 1.5},
        {1000, 10, 500, 10, 2500, 10000000, 10000002, 2.0},
        {1, 42, 999999999, 43, 1, 42999999999LL, 43000000001LL, 0.002},
        // Five seconds at 1 ns: 5e9 ticks, beyond 32 bits.
        {1, 1000, 0, 1005, 0, 1000000000000LL, 1005000000000LL, 5e6},
        // A minute at 1 ns.
        {1, 5, 0, 65, 0, 5000000000LL, 65000000000LL, 60e6},
        // A start at time zero still counts as started.
        {1, 0, 0, 0, 2000, 0, 2000, 2.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.micros);
        timerSolarisResetForTest();
        fake = FakeClock();
        fake.resNsec = c.resNsec;
        ASSERT_NE(op(TIMER_PROBE), nullptr);
        at(c.s0, c.n0);
        void *begin = op(TIMER_START);
        ASSERT_NE(begin, nullptr);
        // Holds even for the row that starts at time zero, where the stop later turns this same
        // storage into 0. The value seen between start and stop is therefore not the final begin
        // tick count.
        EXPECT_NE(asTicks(begin), 0);
        at(c.s1, c.n1);
        void *end = op(TIMER_STOP);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(asTicks(end), c.endTicks);
        EXPECT_EQ(asTicks(begin), c.beginTicks);  // recomputed in full by the stop
        void *read = op(TIMER_READ);
        ASSERT_NE(read, nullptr);
        EXPECT_DOUBLE_EQ(asMicros(read), c.micros);
    }
}

TEST_F(TimerSolaris, ReadsOfOneIntervalAgreeAndAStartKeepsTheTicks) {
    ASSERT_NE(op(TIMER_PROBE), nullptr);
    at(1, 0);
    op(TIMER_START);
    at(1, 4000);
    op(TIMER_STOP);
    void *first = op(TIMER_READ);
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(asMicros(first), 4.0);
    EXPECT_DOUBLE_EQ(asMicros(op(TIMER_READ)), 4.0);
    // A new start clears the reading but not the stopped interval's ticks.
    at(2, 0);
    void *started = op(TIMER_START);
    ASSERT_NE(started, nullptr);
    // The earlier pointer refers to the timer's own storage, so the new start shows through it. A
    // caller who needs a reading later must copy it first.
    EXPECT_DOUBLE_EQ(asMicros(first), 0.0);
    void *again = op(TIMER_READ);
    ASSERT_NE(again, nullptr);
    EXPECT_DOUBLE_EQ(asMicros(again), 4.0);
    // The next stop measures from the new start.
    at(2, 9000);
    op(TIMER_STOP);
    // 9000 nsec after the second start; measured from the first start it would be over a second.
    EXPECT_DOUBLE_EQ(asMicros(op(TIMER_READ)), 9.0);
    EXPECT_EQ(fake.getresCalls, 1);
    // Two starts and two stops read the clock once each; the reads work from stored ticks.
    EXPECT_EQ(fake.gettimeCalls, 4);
}

TEST_F(TimerSolaris, FailedClockReadsLeaveTheLastIntervalAlone) {
    ASSERT_NE(op(TIMER_PROBE), nullptr);
    at(1, 0);
    op(TIMER_START);
    at(1, 3000);
    op(TIMER_STOP);
    // Set only after a complete interval, so the failing start and stop both have ticks they could
    // spoil. The read must still give 3000 nsec as 3.0.
    fake.timeErr = 5;
    EXPECT_EQ(op(TIMER_START), nullptr);
    EXPECT_EQ(op(TIMER_STOP), nullptr);
    void *p = op(TIMER_READ);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(asMicros(p), 3.0);
}

TEST(TimerSolarisRealClock, TimesARealPause) {
    timerSolarisResetForTest();
    const TimerClock *clock = timerSolarisClock();
    ASSERT_NE(clock, nullptr);
    void *probe = timer1Solaris(TIMER_PROBE, *clock);
    ASSERT_NE(probe, nullptr);
    EXPECT_GT(asTicks(probe), 0);
    ASSERT_NE(timer1Solaris(TIMER_START, *clock), nullptr);
    // 3000000 nsec is 3000 microseconds, the lower bound checked below. The upper bound of ten
    // seconds leaves room for a slow machine.
    struct timespec pause = {0, 3000000};
    nanosleep(&pause, nullptr);
    ASSERT_NE(timer1Solaris(TIMER_STOP, *clock), nullptr);
    void *read = timer1Solaris(TIMER_READ, *clock);
    ASSERT_NE(read, nullptr);
    EXPECT_GE(asMicros(read), 3000.0);
    EXPECT_LT(asMicros(read), 10e6);
    timerSolarisResetForTest();
}

TEST(TimerLinux, EveryOperationReadsZeroAndPrintsNothing) {
    process.dflag.store(9);
    std::vector<void *> results;
    std::string out = cxstest::captureStdout([&] {
        // The counter is an int so that it can pass 255 and end the loop. Results are only
        // collected here and checked once the capture is over.
        for (int code = 0; code <= 255; ++code) results.push_back(timer1Linux(static_cast<unsigned char>(code)));
    });
    process.dflag.store(0);
    EXPECT_EQ(out, "");
    for (void *p : results) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p, results[TIMER_READ]);
    }
    // The same storage must read as zero both as a tick count and as a double, since callers
    // interpret it by operation.
    EXPECT_EQ(asTicks(timer1Linux(TIMER_PROBE)), 0);
    EXPECT_EQ(asMicros(timer1Linux(TIMER_READ)), 0.0);
}

TEST(TimerBuildForm, DispatchesToTheBuildsForm) {
#if defined(CXSNIAHBA_PLATFORM_SOLARIS)
    // An interval stopped by an earlier test would make the first read succeed, so the state is
    // cleared first.
    timerSolarisResetForTest();
    EXPECT_EQ(timer1(TIMER_READ), nullptr);  // nothing stopped yet
    EXPECT_GT(timerProbeTicksPerSec(), 0);
    EXPECT_EQ(timerReadMicros(), 0.0);
    EXPECT_EQ(timer1(0), nullptr);
#else
    // Compares pointers, not values: the dispatch has to hand back the Linux form's own storage.
    // Codes 0 and 5 take the range past the real operations on both sides.
    for (int code = 0; code <= 5; ++code)
        EXPECT_EQ(timer1(static_cast<unsigned char>(code)), timer1Linux(static_cast<unsigned char>(code)));
    EXPECT_EQ(timerProbeTicksPerSec(), 0);
    EXPECT_EQ(timerReadMicros(), 0.0);
#endif
}

// The typed reading says whether the read gave a value, and copies it.
TEST(TimerBuildForm, ReadingsAreTypedCopies) {
#if defined(CXSNIAHBA_PLATFORM_SOLARIS)
    timerSolarisResetForTest();
    const TimerReading none = timerReading();
    EXPECT_FALSE(none.measured);  // nothing stopped yet: the read gives null
    EXPECT_EQ(none.micros, 0.0);
#else
    // The figure is 0.0 in both builds, so only the measured flag separates a reading of zero from
    // no reading.
    const TimerReading reading = timerReading();
    EXPECT_TRUE(reading.measured);  // the Linux form always answers, with 0
    EXPECT_EQ(reading.micros, 0.0);
#endif
}

}  // namespace
