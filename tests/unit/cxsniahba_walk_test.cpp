// The discovery walk in test mode (no host, no JVM): every port is walked
// and dumped, and each failure skips only its own item. Runs under the
// sanitizers with simulated adapters that misbehave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "snia_util_trace.h"
#include "test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

namespace {

// Describes simulated adapters as JSON, installs them as one vendor library and runs updateNative
// or testLibrary over them with standard output captured. The helpers build plain nested
// descriptions, which the tests then bend by adding handles, status codes, counts or statistics.
// Results are judged from the return code, the printed text and the journal of calls that reached
// the simulated library. A description has to be installed before the walk, and journal_ holds
// nothing until run() has finished.
json port(const std::string &node, const std::string &wwn, json discovered) {
    return {{"attributes", {{"NodeWWN", node}, {"PortWWN", wwn}, {"PortState", 2}}}, {"discovered", discovered}};
}

// The tests pass state 2 for a remote port that is to be walked and 3 for one that is to be
// discarded as offline.
json remote(const std::string &wwn, int state) {
    return {{"attributes", {{"NodeWWN", "50060484000000FF"}, {"PortWWN", wwn}, {"PortState", state}}}};
}

json adapter(const std::string &name, const std::string &node, json ports) {
    return {{"name", name}, {"attributes", {{"Manufacturer", "QLogic Corporation"}, {"NodeWWN", node}}},
            {"ports", ports}};
}


// The walk reads the trace level and the test flag from globals that outlive a test, so the
// fixture saves the level and puts both back. That matters most for a test that calls
// testLibrary() directly, because it leaves the level at 8 and the flag at 1.
class WalkTestMode : public ::testing::Test {
protected:
    void SetUp() override { savedLevel_ = process.dflag.load(); }
    void TearDown() override {
        process.dflag.store(savedLevel_);
        gTestApp = 0;
    }

    // The journal is cleared last, so the counts in the tests cover the walk alone and not calls
    // made while the library was installed and listed.
    void install(const json &adapters) {
        std::string dir = cxstest::makeTempDir("walk-testmode");
        library_ = cxstest::installAndListSimHba(dir, "simA", {{"adapters", adapters}});
        cxstest::resetAdapterTable();
        cxstest::clearJournal(library_);
    }

    // The walk as the self-test entry runs it, at a chosen trace level.
    std::string run(int level, jint *rc) {
        // With no JVM there is nothing to pass for the eight pointer arguments, so they are null;
        // the flag is set before the call so that the walk runs in test mode.
        gTestApp = 1;
        process.dflag.store(level);
        std::string out = cxstest::captureStdout(
            [&] { *rc = updateNative(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1); });
        process.dflag.store(savedLevel_);
        // The journal is read only after the walk has returned, so it includes the closing calls
        // as well.
        journal_ = cxstest::readJournal(library_);
        return out;
    }

    std::string library_;
    std::vector<std::string> journal_;

private:
    int savedLevel_ = 0;
};

TEST_F(WalkTestMode, EveryPortWalkedAndDumped) {
    json a0 = adapter("QLogic-QLA2342-0", "200000E08B000000",
                      {port("200000E08B000000", "210000E08B000000",
                            {remote("5006048400000001", 2), remote("5006048400000002", 3),
                             remote("5006048400000003", 2)}),
                       port("200000E08B000000", "210100E08B000000", json::array())});
    // This value needs 33 bits: the dump must show 0x1FFFFFFFF, while a counter cut to 32 bits
    // would show 0xFFFFFFFF.
    a0["ports"][0]["statistics"] = {{"TxWords", 0x1FFFFFFFFLL}};
    install(json::array({a0}));
    // Starting from -2 means that a walk which stores no result cannot pass as one that returned
    // 0.
    jint rc = -2;
    std::string out = run(2, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_THAT(out, HasSubstr("\tInitializing hbaTable[]...\n"));
    EXPECT_EQ(process.hbaTable[0].present, 1);
    EXPECT_EQ(process.hbaTable[0].mfr, 1);
    // This heading carries no port number, so it is expected twice, once for each of the two
    // ports; the numbered headings below tell them apart.
    EXPECT_EQ(cxstest::countStarts(out, "\n\tPORT Attributes for HBA 0\n\n"), 2u);
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 0, Port 0\n\n"));
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 0, Port 1\n\n"));
    EXPECT_THAT(out, HasSubstr("\n\tPORT STATISICS for HBA 0, Port 0\n\n"));
    EXPECT_THAT(out, HasSubstr("\t\tNo. of Transmitted Words: 0x1FFFFFFFF\n"));
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 0, Port 0, DiscoveredPort 0\n\n"));
    EXPECT_THAT(out, HasSubstr("\n** Discarding Discovered Port 1 because Port State is 'OFFLINE'\n"));
    EXPECT_THAT(out, Not(HasSubstr("DiscoveredPort 1\n")));
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 0, Port 0, DiscoveredPort 2\n\n"));
    // No port selection in test mode.
    EXPECT_THAT(out, Not(HasSubstr("*******************************")));
    EXPECT_EQ(cxstest::countCalls(journal_, "GetPortStatistics"), 2u);
    // All three remote ports are asked for, including the offline one, because its state is known
    // only from the attributes the call returns.
    EXPECT_EQ(cxstest::countCalls(journal_, "GetDiscoveredPortAttributes"), 3u);
    EXPECT_EQ(cxstest::countCalls(journal_, "SendCTPassThru"), 0u);
    // Both ports are walked under one open handle, so two ports still make a single close.
    EXPECT_EQ(cxstest::countCalls(journal_, "CloseAdapter"), 1u);
    EXPECT_EQ(cxstest::countCalls(journal_, "FreeLibrary"), 1u);
    EXPECT_THAT(out, HasSubstr("\n** HBA_CloseAdapter(0x00000001) for HBA 0 (QLogic-QLA2342-0)...\n"));
    EXPECT_THAT(out, HasSubstr("\n** HBA_FreeLibrary() ..."));
}

// Each failure skips its own item; the walk goes on and returns 0.
TEST_F(WalkTestMode, FailuresSkipOnlyTheirItem) {
    json bad = json::array();
    // Empty braces for the discovered ports give a JSON null, not an empty array.
    json noOpen = adapter("QLogic-A-0", "200000E08B000010", {port("200000E08B000010", "210000E08B000010", {})});
    noOpen["handle"] = 0;
    // The common layer refuses a vendor handle that does not fit its low 16
    // bits, so the walk sees a failed open.
    json badHandle = adapter("QLogic-B-1", "200000E08B000011", {port("200000E08B000011", "210000E08B000011", {})});
    // 65536 is 0x10000, the first value past 16 bits; its low 16 bits are all zero.
    badHandle["handle"] = 65536;
    json noAttrs = adapter("QLogic-C-2", "200000E08B000012", {port("200000E08B000012", "210000E08B000012", {})});
    noAttrs["status"] = {{"GetAdapterAttributes", 1}};
    json badPort = adapter("QLogic-D-3", "200000E08B000013",
                           {port("200000E08B000013", "210000E08B000013", {remote("5006048400000013", 2)}),
                            port("200000E08B000013", "210100E08B000013", {remote("5006048400000113", 2)})});
    // The two ports of this adapter fail at different depths. Port 0 gives status 6 for its own
    // attributes, so its dump is missing; port 1 is dumped and only its remote port fails, with
    // status 5.
    badPort["ports"][0]["status"] = {{"GetAdapterPortAttributes", 6}};
    badPort["ports"][1]["status"] = {{"GetDiscoveredPortAttributes", 5}};
    install(json::array({noOpen, badHandle, noAttrs, badPort}));
    jint rc = -2;
    std::string out = run(2, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_THAT(out, HasSubstr("\n** HBA_OpenAdapter() for HBA 0 (QLogic-A-0)...[FAILED]\n"
                               "\tCould Not Get Valid Adapter Handle.\n"));
    EXPECT_THAT(out, HasSubstr("\n** HBA_OpenAdapter() for HBA 1 (QLogic-B-1)...[FAILED]\n"
                               "\tCould Not Get Valid Adapter Handle.\n"));
    EXPECT_THAT(out, HasSubstr("...[ERROR]\n\tHBA_GetAdapterAttributes(): HBA Error.\n"
                               "\n** HBA_CloseAdapter("));
    EXPECT_THAT(out, HasSubstr("\n** HBA_GetAdapterPortAttributes() for HBA 3, Port 0 ...[ILLEGAL INDEX]\n"
                               "\tHBA_GetAdapterPortAttributes(): Index not recognized.\n"));
    EXPECT_THAT(out, HasSubstr("\n** HBA_GetDiscoveredPortAttributes() for HBA 3, Port 1, Disc Port 0 ...[ILLEGAL "
                               "WWN]\n\tHBA_GetDiscoveredPortAttributes(): WWN not recognized.\n"));
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 3, Port 1\n\n"));
    EXPECT_THAT(out, Not(HasSubstr("\n\tPORT Attributes for HBA 3, Port 0\n\n")));
    // Adapters whose open gave a handle are closed; the refused one is not.
    EXPECT_EQ(cxstest::countCalls(journal_, "CloseAdapter"), 2u);
    // The four adapters belong to one library, so it is freed once however many of them failed.
    EXPECT_EQ(cxstest::countCalls(journal_, "FreeLibrary"), 1u);
}

// A name that fills the whole buffer without a terminator stays a bounded
// text: the walk traces and opens it without reading past it.
TEST_F(WalkTestMode, AdapterNameWithoutTerminator) {
    json a0 = adapter("QLogic-", "200000E08B000020", {port("200000E08B000020", "210000E08B000020", {})});
    a0["name_fill"] = true;
    install(json::array({a0}));
    jint rc = -2;
    std::string out = run(2, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_THAT(out, HasSubstr("\tAdapter 0 is named QLogic-QLogic-"));
    // The number is still 1, as for the other QLogic adapter above, so the maker is recognised
    // from the start of the name although the name has no end.
    EXPECT_THAT(out, HasSubstr(" and number is 1\n"));
}

// More adapters than the table has records: those past it are passed over.
TEST_F(WalkTestMode, AdaptersBeyondTheTable) {
    json adapters = json::array();
    // One digit completes each name and each 16-digit WWN, so the loop cannot go past ten adapters
    // without changing the length of the WWNs.
    for (int n = 0; n < 10; ++n) {
        const std::string d = std::to_string(n);
        adapters.push_back(adapter("QLogic-QLA2340-" + d, "200000E08B00010" + d,
                                   {port("200000E08B00010" + d, "210000E08B00010" + d, {})}));
    }
    install(adapters);
    jint rc = -2;
    std::string out = run(2, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_THAT(out, HasSubstr("\tThere are 10 HBAs in this system.\n"));
    // The table has 8 records, indexes 0 to 7, so adapters 8 and 9 each get a warning while the
    // total printed above stays 10.
    EXPECT_THAT(out, HasSubstr("updateNative():Warning: HBA #8 has no record in the local HBA table (8 records); "
                               "passed over.\n"));
    EXPECT_THAT(out, HasSubstr("updateNative():Warning: HBA #9 has no record"));
    // (The common layer names every adapter itself while loading: count the walk's own steps.)
    EXPECT_EQ(cxstest::countStarts(out, "\n** HBA_GetAdapterName() for HBA "), 8u);
    // An adapter that is passed over is not left open: the closes match the eight adapters that
    // were walked.
    EXPECT_EQ(cxstest::countCalls(journal_, "CloseAdapter"), 8u);
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 7, Port 0\n\n"));
}

// A vendor count of ports far beyond anything real is bounded.
TEST_F(WalkTestMode, AbsurdPortCountIsBounded) {
    json a0 = adapter("QLogic-QLA2340-0", "200000E08B000030", {port("200000E08B000030", "210000E08B000030", {})});
    // The count fits in 32 unsigned bits but would be negative as a signed number, so the warning
    // below also checks that it is printed and compared as unsigned.
    a0["attributes"]["NumberOfPorts"] = 4000000000u;
    install(json::array({a0}));
    jint rc = -2;
    std::string out = run(2, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_THAT(out, HasSubstr("updateNative():Warning: HBA #0 reports 4000000000 ports; walking the first 256.\n"));
    // Only port 0 is described, so the other 255 calls ask for ports that do not exist, and the
    // walk must still return 0.
    EXPECT_EQ(cxstest::countCalls(journal_, "GetAdapterPortAttributes"), 256u);
}

// The same for a port's count of discovered ports.
TEST_F(WalkTestMode, AbsurdDiscoveredPortCountIsBounded) {
    json a0 = adapter("QLogic-QLA2340-0", "200000E08B000031",
                      {port("200000E08B000031", "210000E08B000031", {remote("5006048400000031", 3)})});
    // The count is overridden while the description keeps its single remote port, so the limit and
    // not the description decides how many calls are made.
    a0["ports"][0]["attributes"]["NumberofDiscoveredPorts"] = 4000000000u;
    install(json::array({a0}));
    jint rc = -2;
    std::string out = run(2, &rc);
    EXPECT_EQ(rc, 0);
    // The limit is 65536, indexes 0 to 65535, and each index costs one call even after the calls
    // begin to fail.
    EXPECT_EQ(cxstest::countCalls(journal_, "GetDiscoveredPortAttributes"), 65536u);
    EXPECT_THAT(out, HasSubstr("updateNative():Warning: HBA #0, Port 0 reports 4000000000 discovered ports; walking "
                               "the first 65536.\n"));
}

// The self-test entry itself: level 8, the flag set, the walk's result.
TEST_F(WalkTestMode, SelfTestEntry) {
    install(json::array({adapter("Emulex-LP9002-0", "20000000C9000000",
                                 {port("20000000C9000000", "10000000C9000000", {remote("5006048400000040", 2)})})}));
    int rc = -2;
    // testLibrary() is called directly instead of through run(), which would set the flag and
    // level itself and hide whether the entry does. For the same reason the journal is read by
    // hand below.
    std::string out = cxstest::captureStdout([&] { rc = testLibrary(); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(gTestApp, 1);
    EXPECT_EQ(process.dflag.load(), 8);
    EXPECT_THAT(out, HasSubstr("\n>>> Entered native method: updateNative()\n"));
    EXPECT_THAT(out, HasSubstr("\tAdapter 0 is named Emulex-LP9002-0 and number is 3\n"));
    EXPECT_THAT(out, HasSubstr("\n\tPORT STATISICS for HBA 0, Port 0\n\n"));
    // The self-test sends no key to the fabric: neither the message nor a pass-through call may
    // appear.
    EXPECT_THAT(out, Not(HasSubstr("Sending Key")));
    EXPECT_EQ(cxstest::countCalls(cxstest::readJournal(library_), "SendCTPassThru"), 0u);
}

}  // namespace
