// The reset of the process-wide state: after a load, an enumeration's
// records, a raised trace level, a created lock and a timed interval, every
// table, count and flag is back at its load-time zeros and the vendor
// library has been freed; the installed seams stay.
#include <gtest/gtest.h>

#include <string>

#include "Timer.h"
#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "cxsniahba_reset.h"
#include "snia_util_trace.h"
#include "sniawrap.h"
#include "test_support.h"

namespace {

using nlohmann::json;

template <typename T>
bool allZero(const T &object) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&object);
    for (size_t i = 0; i < sizeof object; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST(ResetForTest, ReturnsEveryTableCountAndFlagToItsLoadTimeState) {
    const std::string dir = cxstest::makeTempDir("reset");
    const std::string lib = cxstest::installAndListSimHba(
        dir, "sim", json{{"adapters", json::array({{{"name", "R-0"}}, {{"name", "R-1"}}})}});
    ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 2u);
    process.hbaTable[0].present = 1;
    process.hbaTable[0].state = 2;
    process.hbaTable[7].name[0] = 'x';
    process.totalNumberOfRespondingFcHbas = 2;
    gTestApp = 1;
    ASSERT_EQ(acquireMutex(), 0);
    ASSERT_EQ(releaseMutex(), 0);
    ASSERT_EQ(process.mutexInitialized, 1);
    const TimerClock &clock = *timerSolarisClock();
    ASSERT_NE(timer1Solaris(TIMER_PROBE, clock), nullptr);
    ASSERT_NE(timer1Solaris(TIMER_START, clock), nullptr);
    ASSERT_NE(timer1Solaris(TIMER_STOP, clock), nullptr);
    process.dflag = 7;
    cxstest::clearJournal(lib);

    // Nothing may be traced, even though the level was 7 when it was called.
    EXPECT_EQ(cxstest::captureStdout([] { cxsniahbaResetForTest(); }), "");

    EXPECT_EQ(process.dflag.load(), 0);
    EXPECT_EQ(cxstest::countCalls(cxstest::readJournal(lib), "FreeLibrary"), 1u) << "the vendor was not freed";
    EXPECT_TRUE(allZero(process.librarytable));
    EXPECT_TRUE(allZero(process.adaptertable));
    EXPECT_EQ(process.number_of_total_adapters, 0);
    for (const HbaRecord &record : process.hbaTable) {
        EXPECT_EQ(record.present, 0);
        EXPECT_EQ(record.state.load(), 0);
        EXPECT_EQ(record.name[0], '\0');
    }
    EXPECT_EQ(process.totalNumberOfRespondingFcHbas, 0);
    EXPECT_EQ(gTestApp, 0);
    EXPECT_EQ(process.mutexInitialized, 0);
    EXPECT_EQ(cxstest::captureStdout([&] { EXPECT_EQ(timer1Solaris(TIMER_READ, clock), nullptr); }), "");

    // The list path seam stays: the same list loads again.
    EXPECT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 2u);
    // And the lock can be created again.
    EXPECT_EQ(acquireMutex(), 0);
    EXPECT_EQ(releaseMutex(), 0);
    cxsniahbaResetForTest();
    EXPECT_EQ(HBA_GetNumberOfAdapters(), 0u);
}

}  // namespace
