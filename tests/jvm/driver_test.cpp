// The host driver's command language and result lines, run against a
// stand-in library whose natives answer plainly (support/echo_natives.cpp).
#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_driver.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Both fields start at -1, which marks a line that was not a time span; the parallel test relies
// on that when it checks start against 0.
struct Span {
    long start = -1;
    long end = -1;
};

Span spanOf(const std::string &line) {
    Span s;
    // sscanf can fill start and then fail on end, so anything short of two conversions resets
    // both. A line "  t=12" would otherwise give 12..-1 and pass the start check.
    if (sscanf(line.c_str(), "  t=%ld..%ld", &s.start, &s.end) != 2) s = Span();
    return s;
}

TEST(HostDriverTest, RunsEachCommandAndWritesItsResults) {
    cxstest::HostRun run = cxstest::runHostDriver(CXS_ECHO_NATIVES, {
        "# comments and blank lines are skipped",
        "",
        "getAdapters",
        "update 2100000000000001",
        "update -",
        "throwing-update 2 2100000000000002",
        "throwing-update 9 2100000000000003",
        "volumes",
        "option DEBUGLEVEL=3",
        "option -",
        "option THROW",
        "deactivate -",
        "activate FAB NAME z1=a,b z2= -=c",
        "map",
        "activate - -",
        "map",
        "activate FAB",
        "map",
        "sleep 1",
        "bogus command",
        "update",
    });
    ASSERT_FALSE(run.timedOut);
    // Failed, throwing and unknown commands are reported as result lines only, so a script full of
    // them still ends with exit code 0.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(cxstest::jniWarningsIn(run.out), "");
    // The whole list must match in order, so an extra or missing line fails it. A full update
    // delivers five pairs: a throw at the 2nd leaves one pair before the exception, while a throw
    // at the 9th is never reached and gives exception=none. In activate, "-" becomes null,
    // "z1=a,b" a name followed by its list, and "z2=" a name with an empty list.
    EXPECT_THAT(run.results, ElementsAreArray(std::vector<std::string>{
        "getAdapters rc=7",
        "  [0] first adapter",
        "  [1] ",
        "  [2]   third",
        "update rc=0",
        "  A WWN=2100000000000001",
        "  A SECOND=2100000000000001",
        "  A THIRD=2100000000000001",
        "  P UNUSED=object",
        "  L L_KEY=value with = and spaces",
        "update rc=-1",
        "update rc=- exception=java.lang.RuntimeException",
        "  A WWN=2100000000000002",
        "update rc=0 exception=none",
        "  A WWN=2100000000000003",
        "  A SECOND=2100000000000003",
        "  A THIRD=2100000000000003",
        "  P UNUSED=object",
        "  L L_KEY=value with = and spaces",
        "volumes rc=1",
        "  V V_NAME_0=/",
        "option rc=0",
        "option rc=-1",
        "option rc=- exception=java.lang.IllegalStateException",
        "deactivate rc=-1",
        "activate rc=0",
        "map",
        "  M LAST_WWN=2100000000000003",
        "  M LIST=[FAB, NAME, [z1, [a, b], z2, [], null, [c]]]",
        "activate rc=0",
        "map",
        "  M LAST_WWN=2100000000000003",
        "  M LIST=[null, null, []]",
        "activate rc=0",
        "map",
        "  M LAST_WWN=2100000000000003",
        "  M LIST=[FAB]",
        "sleep 1",
        "error bogus command",
        "error update",
    }));
}

TEST(HostDriverTest, ParallelCommandsRunTogether) {
    cxstest::HostRun run = cxstest::runHostDriver(CXS_ECHO_NATIVES, {
        "parallel deactivate F ;; option SLEEP=300",
        "parallel getAdapters",
    });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // One "parallel" line, two blocks of two lines and one error line make 6; the fixed indexes
    // below depend on it.
    ASSERT_EQ(run.results.size(), 6u);
    EXPECT_EQ(run.results[0], "parallel");
    // Two blocks, each a time span and one result line, in completion order.
    Span a = spanOf(run.results[1]);
    Span b = spanOf(run.results[3]);
    ASSERT_GE(a.start, 0) << run.results[1];
    ASSERT_GE(b.start, 0) << run.results[3];
    // Either command may finish first, so the result lines are compared without regard to order.
    std::vector<std::string> blockLines = {run.results[2], run.results[4]};
    EXPECT_THAT(blockLines, ::testing::UnorderedElementsAre("deactivate rc=0", "option rc=0"));
    EXPECT_LE(a.end, b.end);
    // The bound sits 50 below the 300 given to SLEEP, which leaves room for timer slack.
    EXPECT_GE(a.end - a.start, 250);
    EXPECT_GE(b.end - b.start, 250);
    EXPECT_LT(a.start, b.end);  // they overlapped
    // Two intervals overlap only if each starts before the other ends; 0..300 followed by 300..600
    // would fail here.
    EXPECT_LT(b.start, a.end);
    // A parallel line with a single command and no ";;" is refused and echoed back as an error.
    EXPECT_EQ(run.results[5], "error parallel getAdapters");
}

TEST(HostDriverTest, ALibraryThatCannotBeLoadedIsReported) {
    cxstest::HostRun run = cxstest::runHostDriver("/nonexistent/libnothing.so", {"getAdapters"});
    EXPECT_EQ(run.exitCode, 3);
    // The load failure is the sole result: getAdapters from the script leaves no line.
    ASSERT_EQ(run.results.size(), 1u);
    // Just the 12 characters of the fixed prefix are compared, because the text after it depends
    // on the platform's loader.
    EXPECT_EQ(run.results[0].compare(0, 12, "load failed "), 0) << run.results[0];
}

}  // namespace
