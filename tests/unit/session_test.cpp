// The driver-call frame on simulated libraries: the trace lines each style
// writes for the open, which steps it times, and that the vendor libraries
// are freed once per session and adapters closed only when open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cxsniahba_adapters.h"
#include "Timer.h"
#include "cxsniahba_session.h"
#include "snia_util_codes.h"
#include "snia_util_trace.h"
#include "test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

namespace {

json simAdapter(const std::string &name, const json &extra = json::object()) {
    json a = {{"name", name},
              {"attributes", {{"Manufacturer", "QLogic Corporation"}, {"NodeWWN", "200000E08B0A1B2C"}}},
              {"ports", {{{"attributes", {{"PortWWN", "210000E08B0A1B2C"}}}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
    return a;
}

// Two vendor libraries, the first without adapters, so that the adapters'
// common-layer handles carry library index 1: a vendor handle of 0 then
// gives a non-zero handle whose vendor part is 0 (refused by the check).
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = cxstest::makeTempDir("session");
        empty_ = cxstest::installSimHba(dir, "simEmpty", {{"adapters", json::array()}});
        library_ = cxstest::installSimHba(dir, "simA", {{"adapters", json::array()}});
        cxstest::writeHbaConf(dir + "/hba.conf", {{"simEmpty", empty_}, {"simA", library_}});
        cxstest::useHbaConf(dir + "/hba.conf");
        cxstest::resetAdapterTable();
    }

    void adapters(const json &list, const json &top = json::object()) {
        json description = top;
        description["adapters"] = list;
        cxstest::writeSimHbaDescription(library_, description);
        cxstest::clearJournal(library_);
    }

    // Loads, counts, names adapter 0 and runs fn on the session at trace
    // level 2.
    template <typename F>
    std::string traced(const SessionStyle &style, F &&fn) {
        return cxstest::atLevel(2, [&] {
            DriverSession session("test()", style);
            ASSERT_TRUE(session.load());
            ASSERT_GT(session.countAdapters(), 0u);
            ASSERT_TRUE(session.nameAdapter(0));
            fn(session);
            session.end();
        });
    }

    std::vector<std::string> journal() const { return cxstest::readJournal(library_); }

    std::string empty_, library_;
};

struct OpenCase {
    const char *what;
    const SessionStyle *style;
    json extra;  // adapter keys
    json top;    // keys of the library's description
    bool opens;
    const char *trace;  // what follows the open's request line
};

TEST_F(SessionTest, OpenTracesAndChecksTheHandleInEachStyle) {
    const char request[] = "\n** HBA_OpenAdapter() for HBA 0 (QLogic-QLA2340-0)...";
    const char refused[] = "[FAILED]\n\tCould Not Get Valid Adapter Handle.\n";
    const char invalid[] = "[FAILED]\ntest():Error: Invalid OpenAdapter Handle in Vendor's SNIA Library!\n";
    const std::string echoed = std::string("[SUCCESS]\n") + invalid;
    // Without an open entry the common layer gives handle 0; a vendor
    // handle of 0 gives one whose vendor part is 0.
    const json noOpenEntry = {{"missing", {"OpenAdapter"}}};
    const json none = json::object();
    const json vendorZero = {{"handle", 0}};
    const OpenCase cases[] = {
        {"enumeration, open", &kEnumerationStyle, none, none, true, "[SUCCESS]\n"},
        {"walk, open", &kWalkStyle, none, none, true, "[SUCCESS]\n[SUCCESS]\n"},
        {"zone request, open", &kZoneRequestStyle, none, none, true, "[SUCCESS]\n[SUCCESS]\n"},
        {"enumeration, no handle", &kEnumerationStyle, none, noOpenEntry, false, refused},
        {"walk, no handle", &kWalkStyle, none, noOpenEntry, false, refused},
        {"zone request, no handle", &kZoneRequestStyle, none, noOpenEntry, false, refused},
        {"enumeration, refused handle", &kEnumerationStyle, vendorZero, none, false, invalid},
        {"walk, refused handle", &kWalkStyle, vendorZero, none, false, echoed.c_str()},
        {"zone request, refused handle", &kZoneRequestStyle, vendorZero, none, false, echoed.c_str()},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.what);
        adapters(json::array({simAdapter("QLogic-QLA2340-0", c.extra)}), c.top);
        bool opened = !c.opens;
        HBA_HANDLE handle = 0;
        std::string out = traced(*c.style, [&](DriverSession &s) {
            opened = s.open();
            handle = s.handle();
        });
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(handle != 0, c.opens);
        const char *next = c.opens ? "\n** HBA_CloseAdapter" : "\n** HBA_FreeLibrary";
        EXPECT_THAT(out, HasSubstr(std::string(request) + c.trace + next));
        // A handle that is not one the vendor gave out is never closed.
        EXPECT_EQ(cxstest::countCalls(journal(), "CloseAdapter"), c.opens ? 1u : 0u);
        EXPECT_EQ(cxstest::countCalls(journal(), "FreeLibrary"), 1u);
    }
}

TEST_F(SessionTest, AttributesFailureLeavesTheAdapterOpenForTheCaller) {
    adapters(json::array({simAdapter("QLogic-QLA2340-0", {{"status", {{"GetAdapterAttributes", 1}}}})}));
    std::string out = traced(kWalkStyle, [&](DriverSession &s) {
        ASSERT_TRUE(s.open());
        hba_AdapterAttributes attributes;
        attributes.NumberOfPorts = 7;
        EXPECT_FALSE(s.readAttributes(&attributes));
        EXPECT_EQ(attributes.NumberOfPorts, 0u);  // cleared before the call
        EXPECT_NE(s.handle(), 0u);
    });
    cxstest::expectInOrder(out, {"HBA_GetAdapterAttributes for HBA 0 (QLogic-QLA2340-0(0x0001",
                                 "[ERROR]\n", "HBA_GetAdapterAttributes(): HBA Error.",
                                 "\n** HBA_CloseAdapter(0x0001", "\n** HBA_FreeLibrary() ..."});
    EXPECT_EQ(cxstest::countCalls(journal(), "CloseAdapter"), 1u);
}

TEST_F(SessionTest, NamingFailureAndManufacturerMismatchAreTraced) {
    adapters(json::array({simAdapter("QLogic-QLA2340-0"), simAdapter("Emulex-LP9002-1")}));
    std::string out = cxstest::atLevel(2, [&] {
        DriverSession session("test()", kZoneRequestStyle);
        ASSERT_TRUE(session.load());
        ASSERT_EQ(session.countAdapters(), 2u);
        EXPECT_FALSE(session.nameAdapter(5));
        EXPECT_TRUE(session.nameAdapter(1));
        EXPECT_STREQ(session.name(), "Emulex-LP9002-1");
        EXPECT_EQ(session.index(), 1u);
        process.hbaTable[1].mfr = getHbaMfrNumFromString("QLogic-QLA2340-0");
        EXPECT_FALSE(session.matchesRecord(recordedMfr(session.index()), getHbaMfrNumFromString(session.name())));
        EXPECT_TRUE(session.matchesRecord(recordedMfr(session.index()), process.hbaTable[1].mfr));
        session.end();
    });
    cxstest::expectInOrder(out, {"\n** HBA_GetAdapterName() for HBA 5 ...[ILLEGAL INDEX]\n",
                                 "\n** HBA_GetAdapterName() for HBA 1 ...[SUCCESS]\n",
                                 "test():Error: Mfr of record for HBA #1 does not match discovered Mfr:\n",
                                 "\tMfr of record is 'QLogic'\n", "\tDiscovered Mfr is 'Emulex'\n",
                                 "\tCall getAdaptersNative() first"});
    EXPECT_EQ(cxstest::countOf(out, "does not match"), 1u);
}

TEST_F(SessionTest, LibrariesFreedOncePerSessionThatLoadedOrEnded) {
    adapters(json::array({simAdapter("QLogic-QLA2340-0")}));
    {
        DriverSession never("test()", kWalkStyle);  // neither loaded nor ended: frees nothing
    }
    EXPECT_EQ(cxstest::countCalls(journal(), "FreeLibrary"), 0u);
    {
        DriverSession loaded("test()", kWalkStyle);
        ASSERT_TRUE(loaded.load());
        ASSERT_EQ(loaded.countAdapters(), 1u);
        ASSERT_TRUE(loaded.nameAdapter(0));
        ASSERT_TRUE(loaded.open());
    }  // the destructor closes and frees
    EXPECT_EQ(cxstest::countCalls(journal(), "CloseAdapter"), 1u);
    EXPECT_EQ(cxstest::countCalls(journal(), "FreeLibrary"), 1u);
    {
        DriverSession ended("test()", kEnumerationStyle);
        ended.end();  // also without a load, as the enumeration ends a call whose host classes failed
        ended.end();
        ended.close();
    }
    EXPECT_EQ(cxstest::countCalls(journal(), "FreeLibrary"), 1u);  // nothing loaded: the vendor's free is not called
    EXPECT_EQ(cxstest::countCalls(journal(), "CloseAdapter"), 1u);
}

// Each row is opened through the library that listed it, under the whole
// name that library reported: two libraries may report one name, and a
// name may be longer than the 63 characters HBA_GetAdapterName hands out.
TEST_F(SessionTest, EachRowOpensThroughItsOwnLibraryWithItsWholeName) {
    const std::string longName = "QLogic-" + std::string(70, 'L');
    cxstest::writeSimHbaDescription(empty_, {{"adapters", json::array({simAdapter("SAME", {{"handle", 3}})})}});
    adapters(json::array({simAdapter("SAME", {{"handle", 4}}), simAdapter(longName, {{"handle", 5}})}));
    cxstest::clearJournal(empty_);
    std::vector<std::string> names;
    std::vector<HBA_HANDLE> handles;
    cxstest::atLevel(0, [&] {
        DriverSession session("test()", kWalkStyle);
        ASSERT_TRUE(session.load());
        ASSERT_EQ(session.countAdapters(), 3u);
        for (unsigned int i = 0; i < 3; ++i) {
            ASSERT_TRUE(session.nameAdapter(i));
            names.push_back(session.name());
            ASSERT_TRUE(session.open());
            handles.push_back(session.handle());
            session.close();
        }
        session.end();
    });
    EXPECT_EQ(names, (std::vector<std::string>{"SAME", "SAME", longName}));
    EXPECT_EQ(handles, (std::vector<HBA_HANDLE>{3u, 65536u + 4u, 65536u + 5u}));
    EXPECT_THAT(cxstest::readJournal(empty_), ::testing::Contains("OpenAdapter SAME -> 3"));
    EXPECT_THAT(journal(), ::testing::Contains("OpenAdapter SAME -> 4"));
    EXPECT_THAT(journal(), ::testing::Contains("OpenAdapter " + longName + " -> 5"));
}

TEST_F(SessionTest, CountIsTracedAndTimed) {
    adapters(json::array({simAdapter("QLogic-QLA2340-0"), simAdapter("QLogic-QLA2340-1")}));
    HBA_UINT32 count = 0;
    TimerReading reading{false, 1.0};
    timer1(TIMER_PROBE);  // as every native does first: the Solaris form measures only once probed
    std::string out = cxstest::atLevel(2, [&] {
        DriverSession session("test()", kEnumerationStyle);
        ASSERT_TRUE(session.load());
        count = session.countAdapters();
        reading = session.lastReading();
        session.end();
    });
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(reading.measured);
    EXPECT_THAT(out, HasSubstr("\n** HBA_GetNumberOfAdapters() ...\n\tThere are 2 HBAs in this system.\n"));
#if CXSNIAHBA_PLATFORM_SOLARIS
    EXPECT_GE(reading.micros, 0.0);
#else
    EXPECT_EQ(reading.micros, 0.0);  // the Linux form measures nothing
#endif
    EXPECT_THAT(out, Not(HasSubstr("Error")));
}

}  // namespace
