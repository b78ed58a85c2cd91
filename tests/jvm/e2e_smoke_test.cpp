// The test copy of the library in a real host process: java -Xcheck:jni
// loads it with System.load and calls its natives through the host driver.
#include <gmock/gmock.h>

#include <cstdio>
#include <string>

#include "host_driver.h"
#include "test_support.h"

using ::testing::ElementsAre;

namespace {

const char kAdapterName[] = "QLogic-QLA2340-0";

nlohmann::json oneAdapter() {
    return {
        {"adapters",
         {{{"name", kAdapterName},
           {"attributes",
            {{"Manufacturer", "QLogic Corporation"},
             {"Model", "QLA2340"},
             {"NodeWWN", "200000E08B0A1B2C"},
             {"DriverVersion", "8.00.02"}}},
           {"ports", {{{"attributes", {{"NodeWWN", "200000E08B0A1B2C"}, {"PortWWN", "210000E08B0A1B2C"}}}}}}}}},
    };
}

TEST(E2eSmokeTest, EnumeratesOneAdapterAndTakesAnOption) {
    std::string dir = cxstest::makeTempDir("e2e-smoke");
    std::string lib = cxstest::installSimHba(dir, "simA", oneAdapter());
    cxstest::writeHbaConf(CXS_TESTCOPY_HBA_CONF, {{"simA", lib}});

    cxstest::HostRun run = cxstest::runHostDriver(CXS_TESTCOPY_LIBRARY, {"getAdapters", "option DEBUGLEVEL=3",
                                                                         "getAdapters"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // Count 1, index 0, QLogic (1), in-band discovery off (2) on first sight.
    char record[160];
    snprintf(record, sizeof record, "%1X%1X%1X%1d%16s%16s%20s%24s%54s", 1u, 0u, 1u, 2, "200000E08B0A1B2C",
             "210000E08B0A1B2C", kAdapterName, "QLogic Corporation", "8.00.02");
    ASSERT_EQ(std::string(record).size(), 134u);
    const std::string entry = std::string("  [0] ") + record;
    EXPECT_THAT(run.results, ElementsAre("getAdapters rc=0", entry, "option rc=0", "getAdapters rc=0", entry));

    // Level 0 until the option: only the second call traces its entry and exit.
    const std::string entered = "\n>>> Entered native method: getAdaptersNative()\n";
    const std::string exiting = "\n<<< Exiting native method: getAdaptersNative()\n\n";
    size_t first = run.out.find(entered);
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(entered, first + 1), std::string::npos);
    EXPECT_NE(run.out.find(exiting, first), std::string::npos);

    EXPECT_EQ(cxstest::jniWarningsIn(run.out), "");
    EXPECT_EQ(cxstest::jniWarningsIn(run.err), "");
    EXPECT_EQ(run.err, "");
}

}  // namespace
