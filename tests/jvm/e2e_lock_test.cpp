// The native call lock seen from real host threads: java -Xcheck:jni loads
// the test copy and the host driver runs two natives at once.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host_driver.h"
#include "test_support.h"

using ::testing::HasSubstr;

namespace {

nlohmann::json slowAdapter(int openDelayMs) {
    return {{"delay_ms", {{"OpenAdapter", openDelayMs}}},
            {"adapters",
             {{{"name", "QLogic-QLA2340-0"},
               {"attributes", {{"Manufacturer", "QLogic Corporation"}, {"NodeWWN", "200000E08B0A1B2C"}}},
               {"ports", {{{"attributes", {{"NodeWWN", "200000E08B0A1B2C"}, {"PortWWN", "210000E08B0A1B2C"}}}}}}}}}};
}

// One command's block of a parallel run: its interval and header line.
struct Block {
    long start = -1, end = -1;
    std::string header;
};

// The blocks that follow the "parallel" line, in the order they ended.
std::vector<Block> parallelBlocks(const std::vector<std::string> &results) {
    std::vector<Block> blocks;
    bool inParallel = false;
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i] == "parallel") inParallel = true;
        if (!inParallel || results[i].compare(0, 4, "  t=") != 0) continue;
        Block b;
        if (sscanf(results[i].c_str(), "  t=%ld..%ld", &b.start, &b.end) != 2) continue;
        if (i + 1 < results.size()) b.header = results[i + 1];
        blocks.push_back(b);
    }
    return blocks;
}

// The native entry and exit lines of text, in order, as 'E' and 'X'.
std::string entryExitSequence(const std::string &text) {
    std::string seq;
    for (size_t at = 0;;) {
        size_t e = text.find(">>> Entered native method: ", at);
        size_t x = text.find("<<< Exiting native method: ", at);
        if (e == std::string::npos && x == std::string::npos) break;
        if (x == std::string::npos || (e != std::string::npos && e < x)) {
            seq += 'E';
            at = e + 1;
        } else {
            seq += 'X';
            at = x + 1;
        }
    }
    return seq;
}

class E2eLockTest : public ::testing::Test {
protected:
    cxstest::HostRun run(int openDelayMs, const std::vector<std::string> &script) {
        std::string dir = cxstest::makeTempDir("e2e-lock");
        std::string lib = cxstest::installSimHba(dir, "simA", slowAdapter(openDelayMs));
        cxstest::writeHbaConf(CXS_TESTCOPY_HBA_CONF, {{"simA", lib}});
        cxstest::HostRun r = cxstest::runHostDriver(CXS_TESTCOPY_LIBRARY, script);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(cxstest::jniWarningsIn(r.out), "");
        EXPECT_EQ(cxstest::jniWarningsIn(r.err), "");
        return r;
    }
};

// Two locked natives started together run one after the other: their entry
// and exit lines never interleave, and together they take both delays.
TEST_F(E2eLockTest, LockedNativesFromTwoHostThreadsAreSerialised) {
    cxstest::HostRun r = run(300, {"getAdapters", "option DEBUGLEVEL=3", "parallel getAdapters ;; update -"});
    std::vector<Block> blocks = parallelBlocks(r.results);
    ASSERT_EQ(blocks.size(), 2u) << testing::PrintToString(r.results);
    // From the end of the option call (whose own exit line is at level 3).
    size_t parallelAt = r.out.find("<<< Exiting native method: setInbandOptionNative()");
    ASSERT_NE(parallelAt, std::string::npos);
    EXPECT_EQ(entryExitSequence(r.out.substr(parallelAt + 1)), "EXEX");
    EXPECT_THAT(r.out, HasSubstr("\n>>> Entered native method: updateNative()\n"));
    const long first = std::min(blocks[0].start, blocks[1].start);
    const long last = std::max(blocks[0].end, blocks[1].end);
    EXPECT_GE(last - first, 600) << "the two calls overlapped";
    EXPECT_THAT(blocks[0].header + blocks[1].header, HasSubstr("getAdapters rc=0"));
}

// The option call passes the lock that a slowed getAdaptersNative holds: it
// ends long before that call, whose remaining lines follow the new level.
TEST_F(E2eLockTest, OptionReturnsWhileALockedNativeRuns) {
    cxstest::HostRun r = run(800, {"parallel getAdapters ;; option DEBUGLEVEL=6"});
    std::vector<Block> blocks = parallelBlocks(r.results);
    ASSERT_EQ(blocks.size(), 2u) << testing::PrintToString(r.results);
    // Blocks appear in the order their commands ended: an option that
    // waited for the lock would end after the call that holds it.
    EXPECT_EQ(blocks[0].header, "option rc=0");
    EXPECT_EQ(blocks[1].header, "getAdapters rc=0");
    EXPECT_THAT(r.out, HasSubstr("\n\tSet DEBUG Level to: '6'\n"));
    EXPECT_THAT(r.out, HasSubstr("\n<<< Exiting native method: getAdaptersNative()\n\n"
                                 "\tmutex for SNIA API Access unlocked\n"));
}

// The same for a slowed walk: the option ends first, and the walk's exit
// line and unlock follow the new level.
TEST_F(E2eLockTest, OptionReturnsWhileTheWalkRuns) {
    cxstest::HostRun r = run(800, {"getAdapters", "parallel update - ;; option DEBUGLEVEL=6"});
    std::vector<Block> blocks = parallelBlocks(r.results);
    ASSERT_EQ(blocks.size(), 2u) << testing::PrintToString(r.results);
    EXPECT_EQ(blocks[0].header, "option rc=0");
    EXPECT_THAT(blocks[1].header, ::testing::StartsWith("update rc=0"));
    EXPECT_THAT(r.out, HasSubstr("\n\tSet DEBUG Level to: '6'\n"));
    EXPECT_THAT(r.out, HasSubstr("\n<<< Exiting native method: updateNative()\n\n"
                                 "\tmutex for SNIA API Access unlocked\n"));
}

}  // namespace
