// The process-wide interval timer: 1 probe, 2 start, 3 stop, 4 read; and
// the one way a driver times a call with it (timedCall).
#ifndef CXSNIAHBA_TIMER_H
#define CXSNIAHBA_TIMER_H

#include <cstdint>
#include <type_traits>

enum { TIMER_PROBE = 1, TIMER_START = 2, TIMER_STOP = 3, TIMER_READ = 4 };

// Pointer to a process-wide 8-byte value or null: probe gives ticks per
// second (int64_t), read the elapsed microseconds of the last stopped
// interval (double). The form is the build's platform form.
#if defined(CXSNIAHBA_PLATFORM_SOLARIS)
void *timer1(unsigned char op);
#else
// The Linux form measures nothing: every operation gives the same zero,
// inline, since every command of the walk is timed.
extern int64_t timerLinuxZero;
inline void *timer1(unsigned char) { return &timerLinuxZero; }
#endif

// Convenience readers used by the drivers: they perform the probe or the read
// and give its value, 0 / 0.0 when the operation gave null.
int64_t timerProbeTicksPerSec();
double timerReadMicros();

// One read of the timer, taken by value at once so that it can be handed on
// (to a publisher, say) without anyone reading the process-wide value later.
struct TimerReading {
    bool measured;  // the read gave a value (the Linux form always does: 0)
    double micros;  // elapsed microseconds of the last stopped interval
};
// Performs one read (TIMER_READ) and copies what it gave.
TimerReading timerReading();

// timedCall with the timer operation given (as timer1 is): the tests' seam.
template <class Timer, class F>
auto timedCallWith(Timer &&timer, F &&call) {
    timer(TIMER_START);
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        timer(TIMER_STOP);
    } else {
        auto result = call();
        timer(TIMER_STOP);
        return result;
    }
}

// One timed call to a vendor library or the host: calls call() between
// TIMER_START and TIMER_STOP and gives what it returned. The read is left
// to the caller, which traces before or after it as each call always has.
template <class F>
auto timedCall(F &&call) {
    return timedCallWith(timer1, call);
}

// ---- both forms, compiled on every platform ----

void *timer1Linux(unsigned char op);

// The clock seam of the Solaris form. The real side reads CLOCK_HIGHRES;
// tests install a fake. Both return 0 on success, -1 with errno set.
struct TimerClock {
    int (*getres)(long *sec, long *nsec);
    int (*gettime)(long *sec, long *nsec);
};
void *timer1Solaris(unsigned char op, const TimerClock &clock);
// The clock of the Solaris form: CLOCK_HIGHRES on Solaris, CLOCK_MONOTONIC
// on other hosts (so the form runs there too). Never null.
const TimerClock *timerSolarisClock();
// Test seam: returns the Solaris form's state to its load-time zeros.
void timerSolarisResetForTest();

#endif
