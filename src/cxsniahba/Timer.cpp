// The process-wide interval timer in its two platform forms.
#include "Timer.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "process_state.h"
#include "snia_util_trace.h"
#include "solaris_interfaces.h"

// ---- Linux form: measures nothing ----

int64_t timerLinuxZero = 0;  // zero for every operation, read as int64_t or as double

namespace {

// ---- Solaris form: its figures are process.timer (process_state.h) ----

using TimeStamp = SolarisTimerState::TimeStamp;

const char kNoTimer[] = "This system does not support timer functions.\n";
const char kNoCounter[] = "This system does not support high-resolution performance counter.\n";

uint32_t hi32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32); }
uint32_t lo32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

// Ticks of a clock reading, each part an integer division, in 64 bits.
int64_t ticksOf(const TimeStamp &t) {
    return static_cast<int64_t>(t.nsec) / process.timer.resolutionInNanoSecs +
           static_cast<int64_t>(t.sec) * 1000000000LL / process.timer.resolutionInNanoSecs;
}

// Reads the clock into a stamp; false (errno kept) when the clock fails.
bool readClock(const TimerClock &clock, TimeStamp *out, int *err) {
    long sec = 0, nsec = 0;
    errno = 0;
    if (clock.gettime == nullptr || clock.gettime(&sec, &nsec) == -1) {
        *err = errno;
        return false;
    }
    out->sec = static_cast<int32_t>(sec);
    out->nsec = static_cast<int32_t>(nsec);
    return true;
}

void *probe(const TimerClock &clock) {
    long sec = 0, nsec = 0;
    errno = 0;
    if (clock.getres == nullptr || clock.getres(&sec, &nsec) != 0) {
        dpout(6, "clock_getres from CLOCK_HIGHRES failed. errno %d", errno);
        return nullptr;
    }
    dpout(6, "\t**>Resolution %d sec. and %d nsec.\n", static_cast<int>(sec), static_cast<int>(nsec));
    // Only the nanoseconds part is the step; a clock whose step is not
    // between 1 ns and 1 s cannot time calls (and would divide by zero),
    // so it counts as a failed probe and the earlier figures stay.
    if (nsec <= 0 || nsec >= 1000000000L) {
        dpout(6, "%s", kNoTimer);
        return nullptr;
    }
    process.timer.resolutionInNanoSecs = static_cast<int32_t>(nsec);
    process.timer.ticksPerSec = 1000000000LL / process.timer.resolutionInNanoSecs;
    process.timer.TicksInNanoSec = static_cast<double>(process.timer.ticksPerSec) / 1e9;
    process.timer.TicksInMicroSec = static_cast<double>(process.timer.ticksPerSec) / 1e6;
    const double res = static_cast<double>(process.timer.resolutionInNanoSecs);
    dpout(9, "\tResolution in n sec. %x\n", static_cast<unsigned>(process.timer.resolutionInNanoSecs));
    dpout(9, "\tTicks per sec. Hi %x, Lo %x \n", hi32(process.timer.ticksPerSec), lo32(process.timer.ticksPerSec));
    dpout(6,
          "\t**TIMER RESOLUTION: %3.3f ticks per secs, %3.3f ticks per u secs, %3.3f ticks per nano secs.\n",
          1e9 / res, 1e9 / (1e6 * res), 1.0 / res);
    dpout(9, "\t**TIMER Ticks: %3.3f per nano sec, %3.3f per u sec.\n",
          static_cast<double>(process.timer.ticksPerSec) / 1e9,
          static_cast<double>(process.timer.ticksPerSec) / 1e6);
    return &process.timer.ticksPerSec;
}

void *start(const TimerClock &clock) {
    if (process.timer.resolutionInNanoSecs == 0) {
        dpout(6, "%s", kNoTimer);
        return nullptr;
    }
    TimeStamp now;
    int err = 0;
    if (!readClock(clock, &now, &err)) {
        dpout(6, "clock_gettime from CLOCK_HIGHRES failed. errno %d", err);
        return nullptr;
    }
    process.timer.timer1BeginTime = now;
    process.timer.timer1DiffTime = 0.0;
    // The mark only records that an interval was started (the stop computes
    // the start in full); unsigned 32-bit arithmetic keeps it defined, and a
    // mark that happens to come out 0 is made 1 so the stop still sees it.
    const uint32_t res = static_cast<uint32_t>(process.timer.resolutionInNanoSecs);
    const uint64_t secNanos = static_cast<uint64_t>(static_cast<uint32_t>(now.sec)) * 1000000000ULL;
    const uint32_t secPart = static_cast<uint32_t>(secNanos);
    uint32_t mark = static_cast<uint32_t>(now.nsec) / res + secPart / res;
    process.timer.timer1BeginTicks = mark != 0 ? mark : 1;
    return &process.timer.timer1BeginTicks;
}

void *stop(const TimerClock &clock) {
    if (process.timer.resolutionInNanoSecs == 0 || process.timer.timer1BeginTicks == 0) {
        dpout(6, "%s", kNoTimer);
        return nullptr;
    }
    TimeStamp end;
    int err = 0;
    if (!readClock(clock, &end, &err)) {
        dpout(6, "clock_gettime from CLOCK_REALTIME failed. errno %d", err);
        return nullptr;
    }
    dpout(9, "\t**>BeginTime: secs:%ld nsecs:%ld\n", static_cast<long>(process.timer.timer1BeginTime.sec),
          static_cast<long>(process.timer.timer1BeginTime.nsec));
    dpout(9, "\t**>EndTime:   secs:%ld nsecs:%ld\n", static_cast<long>(end.sec), static_cast<long>(end.nsec));
    process.timer.timer1BeginTicks = ticksOf(process.timer.timer1BeginTime);
    process.timer.timer1EndTicks = ticksOf(end);
    dpout(9, "\t**>BeginTicks: Hi %ld, Lo %ld\n", static_cast<long>(hi32(process.timer.timer1BeginTicks)),
          static_cast<long>(lo32(process.timer.timer1BeginTicks)));
    dpout(9, "\t**>EndTicks: Hi %ld, Lo %ld\n", static_cast<long>(hi32(process.timer.timer1EndTicks)),
          static_cast<long>(lo32(process.timer.timer1EndTicks)));
    process.timer.timer1DiffTicks =
        static_cast<uint64_t>(process.timer.timer1EndTicks) - static_cast<uint64_t>(process.timer.timer1BeginTicks);
    dpout(9, "\t**>Diff Ticks: %#08llx \n", static_cast<unsigned long long>(process.timer.timer1DiffTicks));
    dpout(9, "\t**>Elapsed Time: %3.3f Micro secs\n",
          static_cast<double>(process.timer.timer1DiffTicks) / process.timer.TicksInMicroSec);
    return &process.timer.timer1EndTicks;
}

void *readElapsed() {
    if (process.timer.ticksPerSec == 0 || process.timer.timer1DiffTicks == 0) {
        dpout(6, "%s", kNoCounter);
        return nullptr;
    }
    const double diff = static_cast<double>(process.timer.timer1DiffTicks);
    const double micros = diff / process.timer.TicksInMicroSec;
    if (micros > 1.0) {
        dpout(9, "\t**>Diff Ticks: %#08llx \n", static_cast<unsigned long long>(process.timer.timer1DiffTicks));
        dpout(9, "\t**>Ticks per u sec.: %3.3f \n", process.timer.TicksInMicroSec);
        dpout(6, "\t**>Elapsed Time: %3.3f Micro secs.\n", micros);
    } else if (process.timer.TicksInNanoSec > 0.0) {
        const double nanos = diff / process.timer.TicksInNanoSec;  // at most 1000 here
        if (nanos > 1.0) dpout(6, "\t**Elapsed Time: %d nano secs.\n", static_cast<int>(nanos));
    }
    process.timer.timer1DiffTime = micros;
    return &process.timer.timer1DiffTime;
}

// ---- the real clock of the Solaris form ----

#ifdef CXSNIAHBA_SUN_INTERFACES
const clockid_t kSolarisClock = CLOCK_HIGHRES;
#else
// Other hosts have no CLOCK_HIGHRES; the monotonic clock lets the Solaris
// form run (and be tested) there.
const clockid_t kSolarisClock = CLOCK_MONOTONIC;
#endif

int realGetres(long *sec, long *nsec) {
    struct timespec ts;
    if (clock_getres(kSolarisClock, &ts) != 0) return -1;
    *sec = static_cast<long>(ts.tv_sec);
    *nsec = static_cast<long>(ts.tv_nsec);
    return 0;
}

int realGettime(long *sec, long *nsec) {
    struct timespec ts;
    if (clock_gettime(kSolarisClock, &ts) != 0) return -1;
    *sec = static_cast<long>(ts.tv_sec);
    *nsec = static_cast<long>(ts.tv_nsec);
    return 0;
}

const TimerClock kRealClock = {realGetres, realGettime};

}  // namespace

void *timer1Linux(unsigned char op) {
    (void)op;
    return &timerLinuxZero;
}

void *timer1Solaris(unsigned char op, const TimerClock &clock) {
    switch (op) {
    case TIMER_PROBE:
        return probe(clock);
    case TIMER_START:
        return start(clock);
    case TIMER_STOP:
        return stop(clock);
    case TIMER_READ:
        return readElapsed();
    default:
        return nullptr;
    }
}

const TimerClock *timerSolarisClock() { return &kRealClock; }

void timerSolarisResetForTest() { process.timer = SolarisTimerState{}; }

#if defined(CXSNIAHBA_PLATFORM_SOLARIS)
void *timer1(unsigned char op) { return timer1Solaris(op, *timerSolarisClock()); }
#endif

// The values are read by copy: the probe's is an int64_t, the read's a
// double, and the Linux form's zero serves as either.
int64_t timerProbeTicksPerSec() {
    const void *p = timer1(TIMER_PROBE);
    int64_t v = 0;
    if (p != nullptr) std::memcpy(&v, p, sizeof v);
    return v;
}

TimerReading timerReading() {
    const void *p = timer1(TIMER_READ);
    TimerReading reading{p != nullptr, 0.0};
    if (p != nullptr) std::memcpy(&reading.micros, p, sizeof reading.micros);
    return reading;
}

double timerReadMicros() { return timerReading().micros; }
