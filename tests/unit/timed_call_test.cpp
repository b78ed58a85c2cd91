// timedCall: the timer started just before the call and stopped just after
// it, nothing read, and what the call returned handed back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "Timer.h"

namespace {

// Each timer operation and the call, in the order they happened.
struct Journal {
    std::string events;
    void *timer(unsigned char op) {
        events += op == TIMER_START ? "start " : op == TIMER_STOP ? "stop " : op == TIMER_READ ? "read " : "other ";
        return nullptr;
    }
};

TEST(TimedCall, StartsBeforeAndStopsAfterTheCallGivingItsResult) {
    Journal j;
    auto timer = [&j](unsigned char op) { return j.timer(op); };
    const int status = timedCallWith(timer, [&j] {
        j.events += "call ";
        return 42;
    });
    EXPECT_EQ(42, status);
    EXPECT_EQ("start call stop ", j.events);

    j.events.clear();
    timedCallWith(timer, [&j] { j.events += "void "; });
    EXPECT_EQ("start void stop ", j.events);

    // A call's result of any type, by value.
    j.events.clear();
    const std::string text = timedCallWith(timer, [] { return std::string("reply"); });
    EXPECT_EQ("reply", text);
    EXPECT_EQ("start stop ", j.events);
}

TEST(TimedCall, TheBuildsTimerMakesTheCallOnce) {
    int calls = 0;
    EXPECT_EQ(7u, timedCall([&calls] {
                  ++calls;
                  return 7u;
              }));
    timedCall([&calls] { ++calls; });
    EXPECT_EQ(2, calls);
}

}  // namespace
