// The discovery walk against simulated adapters, with real host objects:
// port selection by exact WWN text, what is published for the selected port
// (and nothing else), the manufacturer check, the node WWN replacement,
// offline remote ports, the self-test entry, and a host that throws.
#include "discovery_run.h"
#include "jvm_fixture.h"
#include "test_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "snia_util_trace.h"

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

const char kRequested[] = "210100E08B000002";  // port 1 of adapter 2
// Used both as the port's FabricName and as the fabric_name of the simulated fabric element, so
// the port pair PA_FN and the report's GS3_FABRICNAME are expected to agree.
const char kFabricName[] = "100000051E000000";

// Builds a port with state 2 and type 5, which the walk publishes as "2" and "NPORT". Entries of
// extra are copied in afterwards, so one with the same key replaces the default.
json portJson(const std::string &node, const std::string &port, json discovered, json extra = json::object()) {
    json attrs = {{"NodeWWN", node}, {"PortWWN", port}, {"PortState", 2}, {"PortType", 5}};
    for (auto it = extra.begin(); it != extra.end(); ++it) attrs[it.key()] = it.value();
    return {{"attributes", attrs}, {"discovered", discovered}};
}

// State 2 is a remote port the walk publishes and 3 is one it discards as offline. Only the WWNs
// and the state are given, so a test that needs more attributes writes the object out itself.
json remoteJson(const std::string &node, const std::string &port, int state) {
    return {{"attributes", {{"NodeWWN", node}, {"PortWWN", port}, {"PortState", state}}}};
}

// The node WWN here belongs to the adapter and is independent of the one in portJson; the walk
// compares the two, so pass the same text to both unless a mismatch is the point of the test.
json adapterJson(const std::string &name, const std::string &mfr, const std::string &node, json ports) {
    return {{"name", name},
            {"attributes", {{"Manufacturer", mfr}, {"NodeWWN", node}, {"Model", "M-" + name}}},
            {"ports", ports}};
}

// Three adapters; adapter 2 has two ports, the second of which is the one
// the host asks for; its first remote port is offline.
json threeAdapters() {
    json a0 = adapterJson("QLogic-QLA2340-0", "QLogic Corporation", "200000E08B000000",
                          {portJson("200000E08B000000", "210000E08B000000",
                                    {remoteJson("5006048400000100", "5006048400000101", 2)})});
    json a1 = adapterJson("Emulex-LP9002-1", "Emulex Corporation", "20000000C9000001",
                          {portJson("20000000C9000001", "10000000C9000001",
                                    {remoteJson("5006048400000200", "5006048400000201", 2)})});
    // Remote port 0 has state 3 and remote port 1 has state 2. Having the offline one first shows
    // that discarding it does not renumber the next: the survivor is still published as DP1. It is
    // written out in full because remoteJson has no room for a type or an FC ID.
    json port1 = portJson("200000E08B000002", kRequested,
                          {remoteJson("5006048400000000", "5006048400000001", 3),
                           {{"attributes",
                             {{"NodeWWN", "5006048400000010"},
                              {"PortWWN", "5006048400000011"},
                              {"PortState", 2},
                              {"PortType", 5},
                              {"PortFcId", 0x010300}}}}},
                          {{"PortFcId", 0x010200},
                           {"PortSupportedClassofService", 12},
                           {"PortSupportedFc4Types", {8, 32}},
                           {"PortActiveFc4Types", {8}},
                           {"PortSymbolicName", "A2 port 1"},
                           {"OSDeviceName", "/dev/fc2b"},
                           {"PortSupportedSpeed", 3},
                           {"PortSpeed", 2},
                           {"PortMaxFrameSize", 2048},
                           {"FabricName", kFabricName}});
    // The link to the fabric sits beside "attributes", not inside it, so portJson's extra cannot
    // set it. The name must be a key of fabrics(). No other port here has the link.
    port1["fabric"] = "fabA";
    // Written out rather than made by adapterJson, because the test of the requested port compares
    // every adapter attribute by value. Its port 0 has no remote ports and port 1 is the requested
    // one.
    json a2 = {{"name", "QLogic-QLA2342-2"},
               {"attributes",
                {{"Manufacturer", "QLogic Corporation"},
                 {"SerialNumber", "S-2"},
                 {"Model", "QLA2342"},
                 {"ModelDescription", "2 Gb dual port"},
                 {"NodeWWN", "200000E08B000002"},
                 {"NodeSymbolicName", "node two"},
                 {"HardwareVersion", "2.1"},
                 {"DriverVersion", "8.00.02"},
                 {"OptionROMVersion", "1.43"},
                 {"FirmwareVersion", "3.03.19"},
                 {"VendorSpecificID", 0x1077},
                 {"DriverName", "qla2300"}}},
               {"ports", {portJson("200000E08B000002", "210000E08B000002", json::array()), port1}}};
    return {a0, a1, a2};
}

// The outer key is the name that a port's "fabric" entry refers to. The fabric has one element and
// a null active zone set.
json fabrics() {
    return {{"fabA",
             {{"elements", {{{"name", "100000051E000001"}, {"type", 1}, {"fabric_name", kFabricName}, {"domain", 1}}}},
              {"zone_server", {{"active", nullptr}}}}}};
}

// Adds the simulated library's call journal to the outcome of a run, so a test can check which
// library calls were made as well as what was published.
struct WalkResult : cxstest::DiscoveryRun {
    std::vector<std::string> journal;
};

// Keeps order and duplicates, which the tests rely on when they count a key or look at the last
// one.
std::vector<std::string> keys(const Pairs &pairs) {
    std::vector<std::string> out;
    for (const auto &p : pairs) out.push_back(p.first);
    return out;
}

bool endsWith(const std::string &s, const std::string &tail) {
    // The size test must come first: with a tail longer than s the subtraction would wrap around
    // and compare would throw std::out_of_range.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A test calls install once to set up the simulated adapters and then walk as often as it likes.
// The journal is emptied at the end of install and at the start of each walk, so the counts in a
// WalkResult belong to that walk alone.
class WalkTest : public DiscoveryJvmTest {
protected:

    // A fresh folder per installation: a library file is never rewritten
    // while a copy of it may still be mapped.
    void install(const json &adapters, bool recordAdapters = true) {
        std::string dir = cxstest::makeTempDir("walk");
        library_ = cxstest::installAndListSimHba(dir, "simA", {{"adapters", adapters}, {"fabrics", fabrics()}});
        // The table of adapters outlives a test, so it is reset before the new set is recorded.
        // updateNative compares each adapter's manufacturer with this table; passing
        // recordAdapters = false leaves it without records, for tests of that check.
        cxstest::resetAdapterTable();
        if (recordAdapters) {
            // The list given to getAdaptersNative is needed only for this call, so it gets a frame
            // of its own and is released with it instead of taking room in the test's frame.
            ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
            ASSERT_EQ(getAdaptersNative(env, nullptr, cxstest::newArrayList()), 0);
            env->PopLocalFrame(nullptr);
        }
        // Drops the library calls made by the enumeration, which would otherwise be counted as the
        // walk's.
        cxstest::clearJournal(library_);
    }

    // updateNative with fresh host objects; adapterThrowAfter / portThrowAfter
    // make the adapter or port collection throw from that call on.
    WalkResult walk(const char *wwn, int level = 0, int adapterThrowAfter = -1, int portThrowAfter = -1) {
        // library_ is empty when a test never called install, and then there is no journal to
        // clear.
        if (!library_.empty()) cxstest::clearJournal(library_);
        // The third limit stays at -1, so only the adapter or the port collection can be made to
        // throw.
        WalkResult r{cxstest::runUpdateNative(env, wwn, level, {adapterThrowAfter, portThrowAfter, -1}), {}};
        // Kept in the fixture as well as in the result, where HostThatThrows reads it after the
        // call.
        pendingClass_ = r.pending;
        r.journal = cxstest::readJournal(library_);
        return r;
    }

    std::string library_;
    std::string pendingClass_;

private:
};

TEST_F(WalkTest, RequestedPortOfAdapterTwo) {
    install(threeAdapters());
    // Level 2 is needed for the messages checked further down; the published pairs do not need
    // tracing.
    WalkResult r = walk(kRequested, 2);
    EXPECT_EQ(r.rc, 0);

    // Sixteen pairs in publishing order: the adapter count, fourteen attributes of adapter 2 and
    // the closing A_LAST. Adapters 0 and 1 were looked at too but leave nothing. The vendor ID
    // 0x1077 is published in hexadecimal without a prefix, as "1077".
    const Pairs adapterWant = {{"NOA", "3"},
                               {"A_MF_A2", "QLogic Corporation"},
                               {"A_SN_A2", "S-2"},
                               {"A_MOD_A2", "QLA2342"},
                               {"A_DES_A2", "2 Gb dual port"},
                               {"A_NWWN_A2", "200000E08B000002"},
                               {"A_NSN_A2", "node two"},
                               {"A_HV_A2", "2.1"},
                               {"A_DV_A2", "8.00.02"},
                               {"A_ORV_A2", "1.43"},
                               {"A_FV_A2", "3.03.19"},
                               {"A_VS_A2", "1077"},
                               {"A_NOP_A2", "2"},
                               {"A_DN_A2", "qla2300"},
                               {"A_TIM_A2", "0.00E+00"},
                               {"A_LAST_A2", "2"}};
    // The A_TIM value is a measured time that differs from run to run, so it is brought to the
    // fixed text "0.00E+00" before the exact comparison.
    cxstest::settleLatencies(&r.adapters);
    EXPECT_EQ(r.adapters, adapterWant);

    // Sixteen pairs for the local port, then fifteen for remote port 1, which has no PA_OSDN. FC
    // IDs lose their leading zero in hexadecimal: 0x010200 reads "10200". The class value 12 is
    // bits 2 and 3 and reads "2, 3"; supported speed 3 reads as both 1Gbps and 2Gbps. PA_NODP is 2
    // because the offline remote port is still counted. The blanks in the remote values are what
    // attributes that were not set give, and their exact width matters.
    const Pairs portWant = {{"PA_NWWN_A2P1", "200000E08B000002"},
                            {"PA_PWWN_A2P1", kRequested},
                            {"PA_PFCID_A2P1", "10200"},
                            {"PA_PT_A2P1", "NPORT"},
                            {"PA_PS_A2P1", "2"},
                            {"PA_SCOS_A2P1", "2, 3"},
                            {"PA_SN_A2P1", "A2 port 1"},
                            {"PA_OSDN_A2P1", "/dev/fc2b"},
                            {"PA_SFC4T_A2P1", "3, D"},
                            {"PA_AFC4T_A2P1", "3"},
                            {"PA_SSPD_A2P1", " 1Gbps  2Gbps  "},
                            {"PA_PSPD_A2P1", " 2Gbps  "},
                            {"PA_MFS_A2P1", "2048"},
                            {"PA_NODP_A2P1", "2"},
                            {"PA_FN_A2P1", kFabricName},
                            {"PA_TIM_A2P1", "0.00E+00"},
                            {"PA_NWWN_A2P1DP1", "5006048400000010"},
                            {"PA_PWWN_A2P1DP1", "5006048400000011"},
                            {"PA_PFCID_A2P1DP1", "10300"},
                            {"PA_PT_A2P1DP1", "NPORT"},
                            {"PA_PS_A2P1DP1", "2"},
                            {"PA_SCOS_A2P1DP1", " "},
                            {"PA_SN_A2P1DP1", ""},
                            {"PA_SFC4T_A2P1DP1", " "},
                            {"PA_AFC4T_A2P1DP1", " "},
                            {"PA_SSPD_A2P1DP1", "  "},
                            {"PA_PSPD_A2P1DP1", "  "},
                            {"PA_MFS_A2P1DP1", "   "},
                            {"PA_NODP_A2P1DP1", "0"},
                            {"PA_FN_A2P1DP1", " "},
                            {"PA_TIM_A2P1DP1", "0.00E+00"}};
    // Guards the iterator arithmetic below, which would run past the end of a shorter list.
    ASSERT_GE(r.ports.size(), portWant.size());
    cxstest::settleLatencies(&r.ports);
    EXPECT_EQ(Pairs(r.ports.begin(), r.ports.begin() + portWant.size()), portWant);
    // What follows comes from the unit discovery of remote port 1 only.
    for (size_t k = portWant.size(); k < r.ports.size(); ++k)
        EXPECT_TRUE(endsWith(r.ports[k].first, "_A2P1DP1")) << r.ports[k].first;
    // Unit keys carry the remote port's suffix followed by L, so this shows that units were sought
    // behind remote port 1 alone.
    for (const auto &p : r.luns) EXPECT_NE(p.first.find("_A2P1DP1L"), std::string::npos) << p.first;

    // The offline remote port 0 is discarded, neither published nor probed.
    EXPECT_THAT(r.out, HasSubstr("\n** Discarding Discovered Port 0 because Port State is 'OFFLINE'\n"));
    for (const auto &p : r.ports) EXPECT_EQ(p.first.find("DP0"), std::string::npos) << p.first;
    // Looks for the port WWN of the offline remote port in the library calls, which shows that no
    // unit was probed through it.
    for (const std::string &line : r.journal) EXPECT_THAT(line, Not(HasSubstr("5006048400000001")));

    // Only the selected port's remote ports were asked for, and its fabric
    // report was made once.
    EXPECT_EQ(cxstest::countCalls(r.journal, "GetDiscoveredPortAttributes"), 2u);
    EXPECT_EQ(cxstest::countCalls(r.journal, "GetFcpTargetMapping"), 1u);
    EXPECT_EQ(cxstest::countCalls(r.journal, "GetPortStatistics"), 0u);
    EXPECT_EQ(r.report.count("GS3_FABRICNAME"), 1u);
    // The check keeps operator[] from adding an empty entry when the key is absent.
    if (r.report.count("GS3_FABRICNAME")) {
        EXPECT_EQ(r.report["GS3_FABRICNAME"], kFabricName);
    }
    // All three adapters are opened to look for the WWN, so all three must be closed, although one
    // was selected; the library is released once at the end.
    EXPECT_EQ(cxstest::countCalls(r.journal, "CloseAdapter"), 3u);
    EXPECT_EQ(cxstest::countCalls(r.journal, "FreeLibrary"), 1u);

    // The printed number is not the adapter's index: adapter 2 has number 1 here.
    EXPECT_THAT(r.out, HasSubstr("\n** HBA_GetAdapterName() for HBA 2 ...[SUCCESS]\n"
                                 "\tAdapter 2 is named QLogic-QLA2342-2 and number is 1\n"));
    EXPECT_THAT(r.out, HasSubstr("\n** HBA_GetAdapterPortAttributes() for HBA 2, Port 1 ...[SUCCESS]\n"
                                 "\n\t*******************************\n"
                                 "\tProcessing Current Port's  WWN: 210100E08B000002\n"
                                 "\t*******************************\n"));
}

TEST_F(WalkTest, RequestedPortTraceAtLevel6) {
    install(threeAdapters());
    // The adapters have 1 + 1 + 2 = 4 local ports, and the line is traced for each one compared,
    // whether or not it matches.
    WalkResult r = walk(kRequested, 6);
    EXPECT_EQ(r.rc, 0);
    // One line per local port, with the host's text.
    EXPECT_EQ(cxstest::countStarts(r.out, "\tRequested PortWWN is: 210100E08B000002\n"), 4u);
    EXPECT_THAT(r.out, HasSubstr("\n\t>>>>> Using POSIX Timer: clock_gettime() <<<<<\n"));
}

// Selection is by exact text: other spellings of the same WWN select nothing.
TEST_F(WalkTest, OtherSpellingsSelectNothing) {
    install(threeAdapters());
    // In order: lower case, one digit short, one digit too many, a leading blank, colons between
    // the bytes, an empty text and a null reference. A comparison that ignored case, trimmed
    // blanks or matched a prefix would select the port for at least one of them.
    const char *texts[] = {"210100e08b000002", "210100E08B00000", "210100E08B0000020", " 210100E08B000002",
                           "21:01:00:E0:8B:00:00:02", "", nullptr};
    for (const char *text : texts) {
        SCOPED_TRACE(text ? text : "(null)");
        WalkResult r = walk(text);
        EXPECT_EQ(r.rc, 0);
        // A walk that selects nothing still succeeds and publishes the number of adapters and a
        // closing A_LAST. That closing pair names adapter 0 because no adapter was selected, so it
        // does not mean that adapter 0 matched.
        EXPECT_EQ(r.adapters, (Pairs{{"NOA", "3"}, {"A_LAST_A0", "0"}}));
        EXPECT_TRUE(r.ports.empty());
        EXPECT_TRUE(r.luns.empty());
        EXPECT_TRUE(r.report.empty());
        EXPECT_EQ(cxstest::countCalls(r.journal, "GetDiscoveredPortAttributes"), 0u);
        EXPECT_EQ(cxstest::countCalls(r.journal, "GetAdapterPortAttributes"), 4u);  // every port was looked at
        EXPECT_EQ(cxstest::countCalls(r.journal, "CloseAdapter"), 3u);
    }
}

// A faulty adapter whose two ports report one port WWN: both are walked and
// the fabric report is made through each.
TEST_F(WalkTest, TwoPortsWithTheSameWWN) {
    // The ports share this WWN but have different remote ports, so the keys A0P0DP0 and A0P1DP0
    // show that each was walked with its own.
    const std::string same = "210000E08B0000AA";
    json a0 = adapterJson("QLogic-QLA2342-0", "QLogic Corporation", "200000E08B0000AA",
                          {portJson("200000E08B0000AA", same, {remoteJson("5006048400000100", "5006048400000101", 2)}),
                           portJson("200000E08B0000AA", same, {remoteJson("5006048400000200", "5006048400000201", 2)})});
    // Both ports need the fabric link, since the test expects a report through each.
    for (json &port : a0["ports"]) port["fabric"] = "fabA";
    install(json::array({a0}));
    WalkResult r = walk(same.c_str());
    EXPECT_EQ(r.rc, 0);
    std::vector<std::string> k = keys(r.ports);
    EXPECT_EQ(std::count(k.begin(), k.end(), "PA_PWWN_A0P0"), 1);
    EXPECT_EQ(std::count(k.begin(), k.end(), "PA_PWWN_A0P1"), 1);
    EXPECT_EQ(std::count(k.begin(), k.end(), "PA_PWWN_A0P0DP0"), 1);
    EXPECT_EQ(std::count(k.begin(), k.end(), "PA_PWWN_A0P1DP0"), 1);
    std::vector<std::string> ak = keys(r.adapters);
    EXPECT_EQ(std::count(ak.begin(), ak.end(), "A_MF_A0"), 2);  // once per walked port
    // The adapter's attributes appear twice, but the closing pair still comes last, after both
    // ports.
    EXPECT_EQ(ak.back(), "A_LAST_A0");
    EXPECT_EQ(cxstest::countCalls(r.journal, "GetFcpTargetMapping"), 2u);
    // Each report starts with the same request: it is sent twice.
    std::vector<std::string> ct;
    // rfind with position 0 matches only at the start of the line, so requests merely mentioned
    // elsewhere are not collected.
    for (const std::string &line : r.journal)
        if (line.rfind("SendCTPassThru ", 0) == 0) ct.push_back(line);
    ASSERT_FALSE(ct.empty());
    // The first line collected is the opening request of the first report. Finding the same text
    // exactly twice shows a second report without fixing how many requests a report takes.
    EXPECT_EQ(std::count(ct.begin(), ct.end(), ct.front()), 2);
    // The second report writes the same keys again, so the map holds one entry where the journal
    // holds two rounds.
    EXPECT_EQ(r.report.count("GS3_FABRICNAME"), 1u);
}

TEST_F(WalkTest, BeforeGetAdaptersNativeStopsAtTheFirstAdapter) {
    // Passing false leaves the table without a manufacturer for adapter 0, which the walk treats
    // as a mismatch even though the adapter itself is in order.
    install(threeAdapters(), false);
    WalkResult r = walk(kRequested, 2);
    EXPECT_EQ(r.rc, -1);
    EXPECT_THAT(r.out, HasSubstr("updateNative():Error: Mfr of record for HBA #0 does not match discovered Mfr:\n"
                                 "\tMfr of record is '?\?\?'\n"
                                 "\tDiscovered Mfr is 'QLogic'\n"
                                 "\tCall getAdaptersNative() first, to get list of HBAs to use in call to "
                                 "setAdaptersNative()\n"));
    // The number of adapters is published before the check, and the closing pair is written even
    // though the walk failed.
    EXPECT_EQ(r.adapters, (Pairs{{"NOA", "3"}, {"A_LAST_A0", "0"}}));
    EXPECT_TRUE(r.ports.empty());
    // The manufacturer comes from the adapter's name, so the mismatch is found before any adapter
    // is opened. The library was loaded by then and must still be released.
    EXPECT_EQ(cxstest::countCalls(r.journal, "OpenAdapter"), 0u);
    EXPECT_EQ(cxstest::countCalls(r.journal, "FreeLibrary"), 1u);
}

// A swapped adapter at index 1: what adapter 0 gave stays, the walk stops.
TEST_F(WalkTest, ManufacturerMismatchLaterInTheWalk) {
    install(threeAdapters());
    // Must come after install, which records the real manufacturers and would overwrite the
    // change.
    process.hbaTable[1].mfr = 1;  // recorded as QLogic; it reports an Emulex name
    // Asks for the port of adapter 0, so that there is published data from before the mismatch at
    // index 1 that has to survive it.
    WalkResult r = walk("210000E08B000000", 2);
    EXPECT_EQ(r.rc, -1);
    EXPECT_THAT(r.out, HasSubstr("\tMfr of record is 'QLogic'\n\tDiscovered Mfr is 'Emulex'\n"));
    ASSERT_FALSE(r.adapters.empty());
    EXPECT_EQ(r.adapters.front(), std::make_pair(std::string("NOA"), std::string("3")));
    // The closing pair names adapter 0, the last one that was published, and not the one where the
    // walk stopped.
    EXPECT_EQ(r.adapters.back(), std::make_pair(std::string("A_LAST_A0"), std::string("0")));
    EXPECT_EQ(keys(r.adapters)[1], "A_MF_A0");
    // Compared with each other rather than with a number: what matters is that each open is
    // matched by a close when the walk ends early.
    EXPECT_EQ(cxstest::countCalls(r.journal, "CloseAdapter"), cxstest::countCalls(r.journal, "OpenAdapter"));
    EXPECT_EQ(cxstest::countCalls(r.journal, "FreeLibrary"), 1u);
}

TEST_F(WalkTest, NodeWWNReplacedByTheAdapters) {
    const std::string self = "210000E08B0000CC";
    // The port gives its own WWN as its node WWN, while the adapter names a different node. The
    // first fact brings the note and the second the error and the replacement, so both messages
    // are expected together.
    json a0 = adapterJson("QLogic-QLA2340-0", "QLogic Corporation", "200000E08B0000CC",
                          {portJson(self, self, json::array())});
    install(json::array({a0}));
    WalkResult r = walk(self.c_str(), 2);
    EXPECT_EQ(r.rc, 0);
    EXPECT_THAT(r.out,
                HasSubstr("** updateNative():NOTE: HBA (QLogic-QLA2340-0) has Node Name same as Port Name in Adapter "
                          "Port Attributes.\n"
                          "\tThis is legal according to FC spec, but not commonly done.\n"
                          "\nupdateNative():ERROR: HBA (QLogic-QLA2340-0) has HW or SW Issue to be resolved by the "
                          "Manufacturer.\n"
                          "\tNode WWN in Adapter Attributes does not match Node WWN in Port Attributes.\n"
                          "** updateNative():NOTE: Changing Node WWN in Port Attributes to match Adapter "
                          "Attributes.\n"));
    ASSERT_GE(r.ports.size(), 2u);
    // The node WWN published for the port is the adapter's, not the one the port reported; the
    // port WWN next to it is unchanged.
    EXPECT_EQ(r.ports[0], std::make_pair(std::string("PA_NWWN_A0P0"), std::string("200000E08B0000CC")));
    EXPECT_EQ(r.ports[1], std::make_pair(std::string("PA_PWWN_A0P0"), self));
}

// Same node and port WWN, and the adapter agrees: the note only.
TEST_F(WalkTest, NodeWWNSameAsPortAndAdapter) {
    const std::string self = "210000E08B0000DD";
    // Here the adapter's node WWN is that same text too, so there is nothing to replace.
    json a0 = adapterJson("QLogic-QLA2340-0", "QLogic Corporation", self, {portJson(self, self, json::array())});
    install(json::array({a0}));
    WalkResult r = walk(self.c_str(), 2);
    EXPECT_EQ(r.rc, 0);
    EXPECT_THAT(r.out, HasSubstr("has Node Name same as Port Name in Adapter Port Attributes.\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("Changing Node WWN")));
    ASSERT_GE(r.ports.size(), 1u);
    EXPECT_EQ(r.ports[0].second, self);
}

// The table holds 8 adapters: a ninth is passed over, never looked up.
TEST_F(WalkTest, AdapterBeyondTheTableIsPassedOver) {
    json adapters = json::array();
    // Indexes 0 to 8 are one digit long, which keeps each WWN at 16 digits when the index is
    // appended to the 15-digit stem.
    for (int n = 0; n < 9; ++n) {
        const std::string d = std::to_string(n);
        adapters.push_back(adapterJson("QLogic-QLA2340-" + d, "QLogic Corporation", "200000E08B00000" + d,
                                       {portJson("200000E08B00000" + d, "210000E08B00000" + d, json::array())}));
    }
    install(adapters);
    // Asks for the port of the ninth adapter, index 8. The adapter lies outside the table, so the
    // port is not found, but that is a warning and the result is still 0.
    WalkResult r = walk("210000E08B000008", 2);
    EXPECT_EQ(r.rc, 0);
    EXPECT_THAT(r.out,
                HasSubstr("updateNative():Warning: HBA #8 has no record in the local HBA table (8 records); passed "
                          "over.\n"));
    // The count covers all nine adapters the library reports, including the one passed over.
    EXPECT_EQ(r.adapters, (Pairs{{"NOA", "9"}, {"A_LAST_A0", "0"}}));
    // The common layer names every adapter itself while loading: count the walk's own steps.
    EXPECT_EQ(cxstest::countStarts(r.out, "\n** HBA_GetAdapterName() for HBA "), 8u);
    // The eighth adapter (index 7) is still walked.
    r = walk("210000E08B000007");
    EXPECT_EQ(r.rc, 0);
    // Index 7 is the last the table can hold, so this pins the limit from the other side.
    EXPECT_EQ(r.adapters.back(), std::make_pair(std::string("A_LAST_A7"), std::string("7")));
}

TEST_F(WalkTest, LibrariesThatCannotLoad) {
    std::string dir = cxstest::makeTempDir("walk-noload");
    // The test does not call install, so library_ stays empty and the list named here is a file
    // that was not created.
    cxstest::useHbaConf(dir + "/missing-hba.conf");  // no list: the common layer cannot load
    WalkResult r = walk(kRequested, 2);
    EXPECT_EQ(r.rc, -1);
    EXPECT_THAT(r.out, HasSubstr("updateNative():Error: OpenAndValidateLibrary() Failed.\n"));
    // The release step runs even after a failed load.
    EXPECT_THAT(r.out, HasSubstr("\n** HBA_FreeLibrary() ..."));
    // There is no NOA pair because the adapters were never counted, but the closing pair is still
    // sent.
    EXPECT_EQ(r.adapters, (Pairs{{"A_LAST_A0", "0"}}));
    EXPECT_TRUE(r.ports.empty());
}

// A host collection that throws: the walk stops publishing, cleans up, and
// returns -1 with the exception still pending; no JNI misuse is reported.
TEST_F(WalkTest, HostThatThrows) {
    install(threeAdapters());
    const struct {
        const char *name;
        // The number of the first call that throws, as in newPropertyCollection; -1 lets that
        // collection accept everything.
        int adapterThrowAfter, portThrowAfter;
        // What must be left afterwards: pairs kept by the adapter and port collections, and
        // queries for remote ports. Refusing adapter call 2 leaves NOA alone. Refusing port call 1
        // leaves 15 adapter pairs, NOA and the fourteen attributes. Port call 20 is the fourth key
        // of remote port 1, after 16 local pairs, so 19 pairs are kept and both remote ports have
        // been queried.
        size_t adapterCalls, portPairs, remoteQueries;
    } cases[] = {
        {"on NOA", 1, -1, 0, 0, 0},
        {"on the first adapter key", 2, -1, 1, 0, 0},
        {"on the first port key", -1, 1, 15, 0, 0},
        {"on a remote port key", -1, 20, 15, 19, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WalkResult r = walk(kRequested, 0, c.adapterThrowAfter, c.portThrowAfter);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(pendingClass_, "java.lang.RuntimeException");
        EXPECT_EQ(r.adapters.size(), c.adapterCalls);
        EXPECT_EQ(r.ports.size(), c.portPairs);
        // The closing pair, which other failed walks still send, must be missing here, since
        // publishing it would mean calling into the host with an exception pending.
        for (const auto &p : r.adapters) EXPECT_NE(p.first.rfind("A_LAST", 0), 0u) << p.first;
        // The walk itself stops: no further queries, units or fabric requests.
        EXPECT_EQ(cxstest::countCalls(r.journal, "GetDiscoveredPortAttributes"), c.remoteQueries);
        // Units are looked for only after the remote port's own keys, so even the latest throw in
        // the table comes before the first inquiry.
        EXPECT_EQ(cxstest::countCalls(r.journal, "SendScsiInquiry"), 0u);
        EXPECT_EQ(cxstest::countCalls(r.journal, "SendCTPassThru"), 0u);
        // The exception must not cut the cleanup short: opened adapters are closed and the library
        // is released before the native returns.
        EXPECT_EQ(cxstest::countCalls(r.journal, "CloseAdapter"), cxstest::countCalls(r.journal, "OpenAdapter"));
        EXPECT_EQ(cxstest::countCalls(r.journal, "FreeLibrary"), 1u);
        EXPECT_EQ(cxstest::jniWarnings(r.out), "");
    }
}

// The self-test entry: every port walked at level 8, dumps and statistics
// printed, nothing published (every pair would trace "Sending Key"), no
// fabric report.
// Collections the host leaves out, or passes of the wrong kind, receive
// nothing, and both discovery natives still return 0; the enumeration
// records its table all the same, so that the walk can check against it.
TEST_F(WalkTest, NullOrWrongKindCollectionsReceiveNothingAndReturnZero) {
    // Nothing is recorded in advance, so the record checked below can come only from the two
    // enumerations in this test.
    install(threeAdapters(), false);
    ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
    jobject map = cxstest::newHashMap();
    jobject list = cxstest::newArrayList();
    EXPECT_EQ(getAdaptersNative(env, nullptr, nullptr), 0);
    // A map where a list is expected; it must stay empty and cause neither a failure nor an
    // exception.
    EXPECT_EQ(getAdaptersNative(env, nullptr, map), 0);
    EXPECT_THAT(cxstest::mapStrings(map), ::testing::IsEmpty());
    // Adapter 2 is recorded although neither call had a usable list, and without that record the
    // walks below would fail their manufacturer check.
    EXPECT_EQ(process.hbaTable[2].present, 1);
    jstring wwn = cxstest::jstr(kRequested);
    EXPECT_EQ(updateNative(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, wwn, 0), 0);
    // Lists where PropertyCollections belong, a list for the fabric map.
    EXPECT_EQ(updateNative(env, nullptr, list, list, nullptr, list, list, wwn, 0), 0);
    EXPECT_THAT(cxstest::listStrings(list), ::testing::IsEmpty());
    EXPECT_FALSE(env->ExceptionCheck());
    // The walk did reach the requested port both times.
    EXPECT_EQ(cxstest::countCalls(cxstest::readJournal(library_), "GetDiscoveredPortAttributes"), 4u);
    env->PopLocalFrame(nullptr);
}

TEST_F(WalkTest, SelfTestEntry) {
    json adapters = threeAdapters();
    // Set on the requested port only. The first value needs more than 32 bits, so a counter cut to
    // 32 bits would print as 0x3456789A and fail the check on the output.
    adapters[2]["ports"][1]["statistics"] = {{"SecondsSinceLastReset", 0x123456789AL}, {"TxFrames", 5}};
    install(adapters);
    int rc = 0;
    // testLibrary takes no arguments, so there is no requested WWN and no host collection; this is
    // why all ports are walked and the results appear as printed dumps.
    std::string out = cxstest::captureStdout([&] { rc = testLibrary(); });
    std::vector<std::string> journal = cxstest::readJournal(library_);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(gTestApp, 1);
    EXPECT_EQ(process.dflag.load(), 8);
    EXPECT_THAT(out, Not(HasSubstr("Sending Key")));
    // The walk runs under the native call lock, as every other walk does.
    cxstest::expectInOrder(out, {"\tmutex for SNIA API Access locked\n",
                                 "\n>>> Entered native method: updateNative()\n",
                                 "\n<<< Exiting native method: updateNative()\n\n",
                                 "\tmutex for SNIA API Access unlocked\n"});
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 2\n\n\n\tManufacturer:        QLogic Corporation\n"));
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 2, Port 1\n\n\n\tNode WWN:            200000E08B000002\n"
                               "\tPort WWN:            210100E08B000002\n"));
    // The counters are printed in hexadecimal with a 0x prefix and without leading zeros, unlike
    // the FC IDs published in the other tests, which have no prefix.
    EXPECT_THAT(out, HasSubstr("\n\tPORT STATISICS for HBA 2, Port 1\n\n"
                               "\t\tSeconds Since Last Reset: 0x123456789A\n"
                               "\t\tNo. of Transmitted Frames: 0x5\n"));
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 2, Port 1, DiscoveredPort 1\n\n"));
    // The offline remote port is discarded before the dump here as well, so its node WWN must not
    // appear under a port heading.
    EXPECT_THAT(out, Not(HasSubstr("DiscoveredPort 0\n\n\n\tNode WWN:            5006048400000000")));
    EXPECT_THAT(out, HasSubstr("\n\tPORT Attributes for HBA 0, Port 0\n\n"));
    // Statistics are asked for once per local port, 1 + 1 + 2; the walk for a requested port at
    // level 2 makes no such call.
    EXPECT_EQ(cxstest::countCalls(journal, "GetPortStatistics"), 4u);  // every port
    EXPECT_EQ(cxstest::countCalls(journal, "SendCTPassThru"), 0u);     // no fabric report
    EXPECT_EQ(cxstest::countCalls(journal, "CloseAdapter"), 3u);
    // The table was recorded by the walk itself.
    EXPECT_EQ(process.hbaTable[1].mfr, 3);
    EXPECT_EQ(process.hbaTable[2].present, 1);
}

}  // namespace
