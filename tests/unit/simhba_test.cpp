// The simulated vendor library on its own: loaded with the dynamic loader
// and driven through the entry points it registers.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sample_records.h"
#include "simhba_instance.h"
#include "snia/hbaapi.h"
#include "test_support.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using cxstest::Instance;
using cxstest::wwnOf;


// The adapter shared by the record, lookup and journal tests. It has one port with two discovered
// ports, the second of which is forced to fail. The 300-character device name is longer than its
// field, and the negative counter checks that the sign is kept.
const json kFabricAdapter = {
    {"name", "SIM-A"},
    {"attributes",
     {{"Manufacturer", "Simulated Corp"}, {"SerialNumber", "S123"}, {"Model", "M2"}, {"ModelDescription", "2 Gb"},
      {"NodeWWN", "200000e08b0a1b2c"}, {"NodeSymbolicName", "node"}, {"HardwareVersion", "2.0"},
      {"DriverVersion", "8.00"}, {"OptionROMVersion", "1.43"}, {"FirmwareVersion", "3.03"},
      {"VendorSpecificID", 4215}, {"DriverName", "simdrv"}}},
    {"ports",
     {{{"attributes",
        {{"NodeWWN", "200000E08B0A1B2C"}, {"PortWWN", "210000E08B0A1B2C"}, {"PortFcId", 66048}, {"PortType", 5},
         {"PortState", 2}, {"PortSupportedClassofService", 12}, {"PortSupportedFc4Types", {1, 8, 32, 255}},
         {"PortActiveFc4Types", {8}}, {"OSDeviceName", std::string(300, 'd')}, {"PortSupportedSpeed", 3},
         {"PortSpeed", 2}, {"PortMaxFrameSize", 2048}, {"FabricName", "100000051E000001"}}},
       {"statistics", {{"SecondsSinceLastReset", 100}, {"TxFrames", 5}, {"InvalidCRCCount", -2}}},
       {"discovered",
        {{{"attributes", {{"PortWWN", "500604843E4F1A2B"}, {"PortState", 2}}}},
         {{"attributes", {{"PortWWN", "500604843E4F1A2C"}, {"PortState", 3}}},
          {"status", {{"GetDiscoveredPortAttributes", 1}}}}}}}}},
};

class SimHbaTest : public ::testing::Test {
protected:
    // Each test gets its own directory; several libraries in one test need different names within
    // it.
    void SetUp() override { dir = cxstest::makeTempDir("simhba"); }
    std::string dir;
};

TEST_F(SimHbaTest, RegistersEveryEntryButTheMissingOnes) {
    // The third name matches no entry and must have no effect.
    Instance sim(dir, "a", {{"missing", {"GetPortStatistics", "SendReadCapacity", "NoSuchEntry"}}});
    ASSERT_TRUE(sim.loaded());
    const HBA_ENTRYPOINTS &ep = sim.ep();
    // The table is walked as a plain array of pointers. This relies on its first 24 members being
    // function pointers of the same size as a data pointer, with no other member between them.
    const void *const *entries = reinterpret_cast<const void *const *>(&ep);
    for (size_t i = 0; i < 24; ++i) {
        // In table order GetPortStatistics is entry 9 and SendReadCapacity is entry 23.
        bool missing = i == 9 || i == 23;
        EXPECT_EQ(entries[i] == nullptr, missing) << "entry " << i;
    }
}

TEST_F(SimHbaTest, RefusedRegistrationLeavesTheTableAlone) {
    Instance sim(dir, "a", {{"register_status", 3}});
    HBA_ENTRYPOINTS table;
    // A known pattern, so that a single byte written by the refused registration shows in the
    // comparison below.
    memset(&table, 0x5A, sizeof table);
    EXPECT_EQ(sim.registerInto(&table), 3u);
    unsigned char expected[sizeof table];
    memset(expected, 0x5A, sizeof expected);
    EXPECT_EQ(memcmp(&table, expected, sizeof table), 0);
    // The refused call is still journalled.
    EXPECT_THAT(sim.journal(), ElementsAre("RegisterLibrary"));
}

TEST_F(SimHbaTest, VersionLoadStatusAndCountsComeFromTheDescription) {
    Instance sim(dir, "a", {{"version", 2}, {"load_status", 1}, {"adapters", {{{"name", "x"}}, {{"name", "y"}}}}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    EXPECT_EQ(ep.GetVersionHandler(), 2u);
    EXPECT_EQ(ep.LoadLibraryHandler(), 1u);
    EXPECT_EQ(ep.GetNumberOfAdaptersHandler(), 2u);
    // A forced load status affects LoadLibrary alone: freeing returns 0, and the description stays
    // in use afterwards, as the count of 2 below shows.
    EXPECT_EQ(ep.FreeLibraryHandler(), 0u);
    // Read afresh at the next LoadLibrary.
    sim.describe({{"adapter_count", -1}});
    // The file has changed, but the library goes on answering from what it read before.
    EXPECT_EQ(ep.GetNumberOfAdaptersHandler(), 2u);
    // The new description has no "load_status", so the result falls back to 0 and does not keep
    // the former 1.
    EXPECT_EQ(ep.LoadLibraryHandler(), 0u);
    // "adapter_count" replaces the length of the adapter list, and -1 comes back as the largest
    // unsigned 32-bit value.
    EXPECT_EQ(ep.GetNumberOfAdaptersHandler(), 0xFFFFFFFFu);
    // The version is 1 when the description does not give one.
    EXPECT_EQ(ep.GetVersionHandler(), 1u);
}

TEST_F(SimHbaTest, AdaptersAreNamedAndOpenedByName) {
    // Without a "handle" an adapter gets its position plus one, so "first" is 1. The value 65536 *
    // 4 + 2 = 262146 does not fit in 16 bits and must come back whole.
    json list = {{{"name", "first"}},
                 {{"name", "second"}, {"handle", 9}},
                 {{"name", "refused"}, {"handle", 0}},
                 {{"name", "big"}, {"handle", 65536 * 4 + 2}},
                 {{"name", "forced"}, {"status", {{"OpenAdapter", 1}}}},
                 {{"name", "filled"}, {"name_fill", true}}};
    Instance sim(dir, "a", {{"adapters", list}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    // Three different causes give handle 0: a described handle of 0, a forced status, which this
    // call cannot return otherwise since its result is the handle, and a name that is not listed.
    const struct {
        const char *name;
        HBA_HANDLE handle;
    } cases[] = {{"first", 1}, {"second", 9}, {"refused", 0}, {"big", 65536 * 4 + 2}, {"forced", 0}, {"none", 0}};
    for (const auto &c : cases) {
        // The handler takes a writable character pointer, so the name is copied into a string
        // first.
        std::string name = c.name;
        EXPECT_EQ(ep.OpenAdapterHandler(name.data()), c.handle) << c.name;
    }
    // Four bytes longer than the 256-byte name, to leave room for noticing a write past its end.
    char name[260];
    memset(name, 'Z', sizeof name);
    ASSERT_EQ(ep.GetAdapterNameHandler(1, name), HBA_STATUS_OK);
    EXPECT_STREQ(name, "second");
    EXPECT_EQ(ep.GetAdapterNameHandler(6, name), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    // Zeroed because the full name brings no terminator of its own; the zero at index 256 then
    // ends the string and proves that the library stopped there.
    memset(name, 0, sizeof name);
    ASSERT_EQ(ep.GetAdapterNameHandler(5, name), HBA_STATUS_OK);
    EXPECT_EQ(strnlen(name, 256), 256u);  // no terminator inside the 256 bytes
    // "name_fill" repeats the name until the 256 bytes are full.
    EXPECT_EQ(std::string(name, 12), "filledfilled");
    EXPECT_EQ(name[256], '\0');  // and nothing past them
}

TEST_F(SimHbaTest, AttributesAndStatisticsFillTheRecords) {
    Instance sim(dir, "a", {{"adapters", json::array({kFabricAdapter})}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    HBA_ADAPTERATTRIBUTES a;
    // Filled with a pattern so that a field the library fails to write is not mistaken for a zero
    // or an empty string.
    memset(&a, 0x5A, sizeof a);
    ASSERT_EQ(ep.GetAdapterAttributesHandler(1, &a), HBA_STATUS_OK);
    EXPECT_STREQ(a.Manufacturer, "Simulated Corp");
    EXPECT_STREQ(a.DriverName, "simdrv");
    EXPECT_STREQ(a.OptionROMVersion, "1.43");
    EXPECT_EQ(cxstest::toHex(a.NodeWWN.wwn, 8), "200000e08b0a1b2c");
    EXPECT_EQ(a.VendorSpecificID, 4215u);
    EXPECT_EQ(a.NumberOfPorts, 1u);  // defaults to the ports described
    // One adapter is described, at handle 1, so 2 belongs to none.
    EXPECT_EQ(ep.GetAdapterAttributesHandler(2, &a), HBA_STATUS_ERROR_INVALID_HANDLE);

    HBA_PORTATTRIBUTES p;
    memset(&p, 0x5A, sizeof p);
    ASSERT_EQ(ep.GetAdapterPortAttributesHandler(1, 0, &p), HBA_STATUS_OK);
    EXPECT_EQ(cxstest::toHex(p.PortWWN.wwn, 8), "210000e08b0a1b2c");
    EXPECT_EQ(p.PortFcId, 66048u);
    EXPECT_EQ(p.PortType, 5u);
    EXPECT_EQ(p.PortMaxFrameSize, 2048u);
    EXPECT_EQ(p.NumberofDiscoveredPorts, 2u);
    // The 300 characters are cut to 255, which leaves the last byte of the field for the
    // terminator.
    EXPECT_EQ(std::string(p.OSDeviceName), std::string(255, 'd'));
    // The description has no such key, so the field must be emptied and not keep the 0x5A pattern.
    EXPECT_STREQ(p.PortSymbolicName, "");
    // TYPE t: bit t mod 32 of word t / 32, first byte most significant.
    EXPECT_EQ(cxstest::toHex(p.PortSupportedFc4Types.bits, 32),
              "00000102" "00000001" "00000000" "00000000" "00000000" "00000000" "00000000" "80000000");
    EXPECT_EQ(cxstest::toHex(p.PortActiveFc4Types.bits, 8), "0000010000000000");
    EXPECT_EQ(ep.GetAdapterPortAttributesHandler(1, 1, &p), HBA_STATUS_ERROR_ILLEGAL_INDEX);

    HBA_PORTSTATISTICS s;
    memset(&s, 0x5A, sizeof s);
    ASSERT_EQ(ep.GetPortStatisticsHandler(1, 0, &s), HBA_STATUS_OK);
    EXPECT_EQ(s.SecondsSinceLastReset, 100);
    EXPECT_EQ(s.TxFrames, 5);
    // A counter that is not described reads 0 in spite of the fill.
    EXPECT_EQ(s.RxFrames, 0);
    EXPECT_EQ(s.InvalidCRCCount, -2);
}

TEST_F(SimHbaTest, DiscoveredPortsByIndexAndByWwn) {
    Instance sim(dir, "a", {{"adapters", json::array({kFabricAdapter})}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    HBA_PORTATTRIBUTES p;
    ASSERT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 0, 0, &p), HBA_STATUS_OK);
    EXPECT_EQ(cxstest::toHex(p.PortWWN.wwn, 8), "500604843e4f1a2b");
    EXPECT_EQ(p.PortState, 2u);
    // Discovered ports use the same record as adapter ports; having no ports of their own, they
    // report 0 here.
    EXPECT_EQ(p.NumberofDiscoveredPorts, 0u);
    EXPECT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 0, 1, &p), HBA_STATUS_ERROR);  // forced on that port
    // Index 2 is past the two discovered ports, and in the next call port 1 is past the single
    // adapter port. Both give the same status.
    EXPECT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 0, 2, &p), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    EXPECT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 1, 0, &p), HBA_STATUS_ERROR_ILLEGAL_INDEX);

    // The lookup by name covers the adapter's own port as well as the ports it discovered, as the
    // next lookup shows.
    ASSERT_EQ(ep.GetPortAttributesByWWNHandler(1, wwnOf("210000E08B0A1B2C"), &p), HBA_STATUS_OK);
    EXPECT_EQ(p.PortFcId, 66048u);
    ASSERT_EQ(ep.GetPortAttributesByWWNHandler(1, wwnOf("500604843E4F1A2B"), &p), HBA_STATUS_OK);
    EXPECT_EQ(p.PortState, 2u);
    EXPECT_EQ(ep.GetPortAttributesByWWNHandler(1, wwnOf("0102030405060708"), &p), HBA_STATUS_ERROR_ILLEGAL_WWN);
}

TEST_F(SimHbaTest, ForcedStatusOfTheInnermostObjectWins) {
    struct Case {
        const char *where;
        json description;
        HBA_STATUS expected;
    };
    // A null argument leaves the "status" key out at that level altogether, which differs from
    // giving an empty object.
    auto adapterWith = [](const json &adapterStatus, const json &portStatus, const json &discoveredStatus) {
        json port = {{"discovered", json::array({json::object()})}};
        json adapter = {{"name", "A"}, {"ports", json::array({port})}};
        if (!adapterStatus.is_null()) adapter["status"] = adapterStatus;
        if (!portStatus.is_null()) adapter["ports"][0]["status"] = portStatus;
        if (!discoveredStatus.is_null()) adapter["ports"][0]["discovered"][0]["status"] = discoveredStatus;
        return json::array({adapter});
    };
    const json op = {{"GetDiscoveredPortAttributes", 4}};
    const json other = {{"GetDiscoveredPortAttributes", 6}};
    // In the rows with two or more levels the innermost one carries 4 and the outer ones 6, so a
    // result of 6 would mean that an outer level was taken. The last row forces a different
    // operation and must leave this one alone.
    const Case cases[] = {
        {"none", {{"adapters", adapterWith(nullptr, nullptr, nullptr)}}, 0},
        {"top", {{"status", op}, {"adapters", adapterWith(nullptr, nullptr, nullptr)}}, 4},
        {"adapter", {{"status", other}, {"adapters", adapterWith(op, nullptr, nullptr)}}, 4},
        {"port", {{"adapters", adapterWith(other, op, nullptr)}}, 4},
        {"discovered", {{"adapters", adapterWith(other, other, op)}}, 4},
        {"other op", {{"adapters", adapterWith({{"GetAdapterAttributes", 1}}, nullptr, nullptr)}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        Instance sim(dir, c.where, c.description);
        const HBA_ENTRYPOINTS &ep = sim.ep();
        HBA_PORTATTRIBUTES p;
        memset(&p, 0x5A, sizeof p);
        // PortType keeps the fill pattern exactly when the record was not written, so both sides
        // have to agree: untouched for a forced status, written for success.
        EXPECT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 0, 0, &p), c.expected);
        // A forced status writes nothing.
        EXPECT_EQ(p.PortType == 0x5A5A5A5Au, c.expected != 0);
    }
}

TEST_F(SimHbaTest, CommandsAndCtRequestsCheckAdapterAndTopLevelStatusFirst) {
    // The adapter has no ports, so the target name used below matches nothing. The forced statuses
    // come back all the same, which shows that they are read before the target is looked up.
    json adapter = {{"name", "A"}, {"status", {{"SendScsiInquiry", 5}, {"SendCTPassThru", 7}}}};
    Instance sim(dir, "a", {{"adapters", json::array({adapter})}, {"status", {{"SendReportLUNs", 6}, {"GetFcpTargetMapping", 1}}}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    unsigned char rsp[64], sense[32], req[16] = {1};
    HBA_WWN wwn = wwnOf("500604843E4F1A2B");
    EXPECT_EQ(ep.ScsiInquiryHandler(1, wwn, 0, 0, 0, rsp, sizeof rsp, sense, sizeof sense), 5u);
    EXPECT_EQ(ep.ReportLUNsHandler(1, wwn, rsp, sizeof rsp, sense, sizeof sense), 6u);
    EXPECT_EQ(ep.SendCTPassThruHandler(1, req, sizeof req, rsp, sizeof rsp), 7u);
    HBA_FCPTARGETMAPPING map{};
    EXPECT_EQ(ep.GetFcpTargetMappingHandler(1, &map), 1u);
    // No adapter has handle 2, and that is reported before anything is said about the target.
    EXPECT_EQ(ep.ReadCapacityHandler(2, wwn, 0, rsp, sizeof rsp, sense, sizeof sense),
              HBA_STATUS_ERROR_INVALID_HANDLE);
    // The 7 forced for this operation belongs to adapter A, at handle 1. Handle 0 leads to no
    // adapter, so the handle error is returned.
    EXPECT_EQ(ep.SendCTPassThruHandler(0, req, sizeof req, rsp, sizeof rsp), HBA_STATUS_ERROR_INVALID_HANDLE);
}

TEST_F(SimHbaTest, OperationsWithoutASimulationAnswerSensibly) {
    Instance sim(dir, "a", {{"adapters", {{{"name", "A"}}}}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    HBA_EVENTINFO events[2];
    // On the way in this is the room in the array, on the way out the number of events delivered,
    // so it must drop from 2 to 0.
    HBA_UINT32 count = 2;
    EXPECT_EQ(ep.GetEventBufferHandler(1, events, &count), HBA_STATUS_OK);
    EXPECT_EQ(count, 0u);
    HBA_MGMTINFO info{};
    EXPECT_EQ(ep.GetRNIDMgmtInfoHandler(1, &info), HBA_STATUS_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(ep.SetRNIDMgmtInfoHandler(1, &info), HBA_STATUS_ERROR_NOT_SUPPORTED);
    HBA_FCPBINDING binding{};
    EXPECT_EQ(ep.GetFcpPersistentBindingHandler(1, &binding), HBA_STATUS_ERROR_NOT_SUPPORTED);
    unsigned char rsp[16];
    HBA_UINT32 size = sizeof rsp;
    EXPECT_EQ(ep.SendRNIDHandler(1, wwnOf("0102030405060708"), NODE_WWN, rsp, &size), HBA_STATUS_ERROR_NOT_SUPPORTED);
    // Even an operation with nothing to simulate checks the handle first.
    EXPECT_EQ(ep.GetEventBufferHandler(3, events, &count), HBA_STATUS_ERROR_INVALID_HANDLE);
}

TEST_F(SimHbaTest, JournalHasOneLinePerCall) {
    Instance sim(dir, "a", {{"adapters", json::array({kFabricAdapter})}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    HBA_WWN wwn = wwnOf("500604843E4F1A2B");
    const HBA_UINT64 lun = cxstest::fcLun("0001000000000000");
    unsigned char rsp[1024], sense[32], req[6] = {0x01, 0x00, 0x00, 0x00, 0xFA, 0x0B};
    HBA_PORTATTRIBUTES p;
    HBA_PORTSTATISTICS s;
    char name[256];
    std::string adapterName = "SIM-A";
    // The results are ignored from here on, because the journal is what is tested. The order of
    // the calls must match the expected lines below.
    ep.GetVersionHandler();
    ep.LoadLibraryHandler();
    ep.GetAdapterNameHandler(0, name);
    ep.OpenAdapterHandler(adapterName.data());
    ep.GetAdapterPortAttributesHandler(1, 0, &p);
    ep.GetPortStatisticsHandler(1, 0, &s);
    // This port is forced to fail, yet the call has its line in the journal like the successful
    // ones.
    ep.GetDiscoveredPortAttributesHandler(1, 0, 1, &p);
    // The page code is journalled in decimal, so 0x83 appears as 131 after the 1 that asks for a
    // page.
    ep.ScsiInquiryHandler(1, wwn, lun, 1, 0x83, rsp, 255, sense, sizeof sense);
    ep.ReportLUNsHandler(1, wwn, rsp, 1024, sense, sizeof sense);
    ep.ReadCapacityHandler(1, wwn, lun, rsp, 8, sense, sizeof sense);
    ep.SendCTPassThruHandler(1, req, sizeof req, rsp, sizeof rsp);
    ep.ResetStatisticsHandler(1, 0);
    ep.RefreshInformationHandler(1);
    ep.CloseAdapterHandler(1);
    ep.FreeLibraryHandler();
    // The match is exact in number and order, so an extra line fails the test as well. Port names
    // are written in upper-case hex, the bytes of a CT request in lower case after their length.
    EXPECT_THAT(sim.journal(),
                ElementsAre("RegisterLibrary", "GetVersion", "LoadLibrary", "GetAdapterName 0", "OpenAdapter SIM-A -> 1",
                            "GetAdapterPortAttributes 1 0", "GetPortStatistics 1 0",
                            "GetDiscoveredPortAttributes 1 0 1", "SendScsiInquiry 1 500604843E4F1A2B 0001000000000000 1 131",
                            "SendReportLUNs 1 500604843E4F1A2B 1024",
                            "SendReadCapacity 1 500604843E4F1A2B 0001000000000000", "SendCTPassThru 1 6 01000000fa0b",
                            "ResetStatistics 1 0", "RefreshInformation 1", "CloseAdapter 1", "FreeLibrary"));
}

TEST_F(SimHbaTest, DelaySleepsInsideTheNamedOperation) {
    Instance sim(dir, "a", {{"delay_ms", {{"GetNumberOfAdapters", 150}}}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    auto start = std::chrono::steady_clock::now();
    // An operation without a delay of its own, timed first to show that the 150 ms are not applied
    // to every call. The limit of 100 ms leaves room for a slow machine and still lies below the
    // delay.
    ep.GetVersionHandler();
    auto mid = std::chrono::steady_clock::now();
    ep.GetNumberOfAdaptersHandler();
    auto end = std::chrono::steady_clock::now();
    EXPECT_LT(mid - start, std::chrono::milliseconds(100));
    EXPECT_GE(end - mid, std::chrono::milliseconds(150));
}

TEST_F(SimHbaTest, MalformedDescriptionsReadAsEmptyOrMissing) {
    // The first four texts do not hold an object at all. The others are valid JSON with values of
    // the wrong type, at the top level, in the adapters, and in the port and its status objects.
    const char *texts[] = {"{ not json", "[1, 2]", "\"text\"", "",
                           R"({"adapters": "x", "version": "two", "missing": 5})",
                           R"({"adapters": [7, {"name": 3, "ports": 5, "attributes": [], "handle": "h"}]})",
                           R"({"adapters": [{"name": "A", "ports": [{"attributes": {"PortWWN": 5,
                               "PortSupportedFc4Types": "8", "OSDeviceName": []}, "statistics": [1],
                               "discovered": {"a": 1}}], "status": [1]}], "status": {"GetAdapterName": "x"}})"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        // Installed with an empty description that is then overwritten. This has to happen before
        // registration, which reads the file. The pointer difference gives each text its own
        // library name.
        std::string path = cxstest::installSimHba(dir, "bad" + std::to_string(&text - texts), json::object());
        cxstest::writeFile(path + ".json", text);
        void *lib = dlopen(path.c_str(), RTLD_LAZY);
        ASSERT_NE(lib, nullptr);
        void *symbol = dlsym(lib, "HBA_RegisterLibrary");
        HBARegisterLibraryFunc reg;
        // The symbol arrives as a data pointer; copying its bytes into the function pointer avoids
        // a cast between the two kinds.
        memcpy(&reg, &symbol, sizeof symbol);
        HBA_ENTRYPOINTS ep{};
        ASSERT_EQ(reg(&ep), HBA_STATUS_OK);
        // The default version holds for unreadable texts and also for a "version" that is a
        // string.
        EXPECT_EQ(ep.GetVersionHandler(), 1u);
        HBA_UINT32 count = ep.GetNumberOfAdaptersHandler();
        char name[256];
        // The second bound keeps the loop short whatever count a malformed description leads to.
        // The names are not checked; the calls just have to return.
        for (HBA_UINT32 i = 0; i < count && i < 4; ++i) ep.GetAdapterNameHandler(i, name);
        HBA_PORTATTRIBUTES p;
        HBA_PORTSTATISTICS s;
        HBA_ADAPTERATTRIBUTES a;
        ep.GetAdapterAttributesHandler(2, &a);
        HBA_STATUS status = ep.GetAdapterPortAttributesHandler(2, 0, &p);
        // Whether handle 2 is accepted is left open. If it is, the port name must read as zeros.
        if (status == HBA_STATUS_OK) {
            EXPECT_EQ(cxstest::toHex(p.PortWWN.wwn, 8), "0000000000000000");
        }
        ep.GetPortStatisticsHandler(2, 0, &s);
        ep.GetDiscoveredPortAttributesHandler(2, 0, 0, &p);
        // Closed within the loop, so that each text is tried on a library of its own.
        dlclose(lib);
    }
}

TEST_F(SimHbaTest, CopiesInOneProcessAreIndependent) {
    Instance one(dir, "one", {{"adapters", {{{"name", "ONE"}}}}});
    Instance two(dir, "two", {{"adapters", {{{"name", "TWO-0"}}, {{"name", "TWO-1"}}}}});
    const HBA_ENTRYPOINTS &a = one.ep();
    const HBA_ENTRYPOINTS &b = two.ep();
    // The dynamic loader maps a file once for a process, so two separate files are needed to get
    // two sets of functions and data. Different addresses for the same entry prove that this
    // happened.
    EXPECT_NE(reinterpret_cast<const void *>(a.GetAdapterNameHandler), reinterpret_cast<const void *>(b.GetAdapterNameHandler));
    EXPECT_EQ(a.GetNumberOfAdaptersHandler(), 1u);
    EXPECT_EQ(b.GetNumberOfAdaptersHandler(), 2u);
    char name[256];
    ASSERT_EQ(a.GetAdapterNameHandler(0, name), HBA_STATUS_OK);
    EXPECT_STREQ(name, "ONE");
    ASSERT_EQ(b.GetAdapterNameHandler(0, name), HBA_STATUS_OK);
    EXPECT_STREQ(name, "TWO-0");
    // Each journal holds its own library's calls and none of the other's, although the calls were
    // interleaved.
    EXPECT_THAT(one.journal(), ElementsAre("RegisterLibrary", "GetNumberOfAdapters", "GetAdapterName 0"));
    EXPECT_THAT(two.journal(), ElementsAre("RegisterLibrary", "GetNumberOfAdapters", "GetAdapterName 0"));
}

TEST_F(SimHbaTest, JournalIsWrittenOnlyWhenTheDescriptionAsks) {
    // The text is written exactly as given here. The adapter count tells whether it was read as a
    // description: 1 for the valid texts, and 0 for the last one, which cannot be parsed although
    // it mentions the journal.
    const struct {
        const char *text;  // the description file, as written
        HBA_UINT32 adapters;
        bool journalled;
    } cases[] = {
        {R"({"adapters": [{"name": "A"}]})", 1, false},
        {R"({"journal": true, "adapters": [{"name": "A"}]})", 1, true},
        {R"({"journal": false, "adapters": [{"name": "A"}]})", 1, false},
        // Not a boolean: off, as when the key is missing.
        {R"({"journal": "true", "adapters": [{"name": "A"}]})", 1, false},
        {R"({"journal": 1, "adapters": [{"name": "A"}]})", 1, false},
        {R"({"journal": [true], "adapters": [{"name": "A"}]})", 1, false},
        {"{ not json, \"journal\": true", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Instance sim(dir, "j" + std::to_string(&c - cases), json::object());
        // Descriptions passed as JSON objects are journalled unless they say otherwise, which
        // would hide the cases tested here; describeAs puts the raw text in the file.
        sim.describeAs(c.text);  // before registration, which reads it
        const HBA_ENTRYPOINTS &ep = sim.ep();
        // The description read is the one written.
        EXPECT_EQ(ep.GetNumberOfAdaptersHandler(), c.adapters);
        ep.GetVersionHandler();
        // When journalling is off the file must not exist at all; an empty one would count as a
        // failure.
        if (c.journalled)
            EXPECT_THAT(sim.journal(), ElementsAre("RegisterLibrary", "GetNumberOfAdapters", "GetVersion"));
        else
            EXPECT_FALSE(cxstest::fileExists(sim.path() + ".journal"));
    }
}

TEST_F(SimHbaTest, JournalSettingIsReadAfreshAtLoadLibrary) {
    // The key is set to false explicitly, because descriptions given as objects have journalling
    // on when they leave it out, as the other tests rely on.
    Instance sim(dir, "a", {{"journal", false}, {"adapters", {{{"name", "A"}}}}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    ep.GetVersionHandler();
    ep.GetNumberOfAdaptersHandler();
    EXPECT_FALSE(cxstest::fileExists(sim.path() + ".journal"));
    sim.describe({{"journal", true}, {"adapters", {{{"name", "A"}}}}});
    // The new setting is read before the call is journalled, so LoadLibrary itself is the first
    // line. The earlier calls and the registration are not added afterwards.
    ep.LoadLibraryHandler();
    ep.GetNumberOfAdaptersHandler();
    EXPECT_THAT(sim.journal(), ElementsAre("LoadLibrary", "GetNumberOfAdapters"));
    // Turned off again by leaving the key out: no line from that LoadLibrary on.
    sim.describeAs(R"({"adapters": [{"name": "A"}]})");
    // Switching off works the same way: this LoadLibrary already leaves no line, and the two lines
    // written before remain in the file.
    ep.LoadLibraryHandler();
    ep.GetNumberOfAdaptersHandler();
    EXPECT_THAT(sim.journal(), ElementsAre("LoadLibrary", "GetNumberOfAdapters"));
}

TEST_F(SimHbaTest, JournalRemovedBetweenCallsStartsAfresh) {
    Instance sim(dir, "a", {{"adapters", {{{"name", "A"}}}}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    ep.GetVersionHandler();
    // The library stays loaded while its journal is cleared. Later lines must go to a fresh
    // journal, so the lines for RegisterLibrary and GetVersion are gone for good.
    cxstest::clearJournal(sim.path());
    ep.GetNumberOfAdaptersHandler();
    char name[256];
    ep.GetAdapterNameHandler(0, name);
    EXPECT_THAT(sim.journal(), ElementsAre("GetNumberOfAdapters", "GetAdapterName 0"));
}

TEST_F(SimHbaTest, EachEntryCanBeLeftMissingByItsName) {
    // The position in this list is also the position in the entry table. The check below compares
    // by index, so a name out of place fails the test.
    const char *const names[] = {
        "GetVersion", "LoadLibrary", "FreeLibrary", "GetNumberOfAdapters", "GetAdapterName", "OpenAdapter",
        "CloseAdapter", "GetAdapterAttributes", "GetAdapterPortAttributes", "GetPortStatistics",
        "GetDiscoveredPortAttributes", "GetPortAttributesByWWN", "SendCTPassThru", "RefreshInformation",
        "ResetStatistics", "GetFcpTargetMapping", "GetFcpPersistentBinding", "GetEventBuffer", "SetRNIDMgmtInfo",
        "GetRNIDMgmtInfo", "SendRNID", "SendScsiInquiry", "SendReportLUNs", "SendReadCapacity"};
    static_assert(sizeof names / sizeof names[0] == 24, "one name per entry, in table order");
    for (size_t i = 0; i < 24; ++i) {
        SCOPED_TRACE(names[i]);
        Instance sim(dir, "m" + std::to_string(i), {{"missing", {names[i]}}});
        const HBA_ENTRYPOINTS &ep = sim.ep();
        const void *const *entries = reinterpret_cast<const void *const *>(&ep);
        // All 24 entries are checked for each name: the named one must be null and the other 23
        // must be present, so a name that removed a neighbour would be noticed.
        for (size_t k = 0; k < 24; ++k) EXPECT_EQ(entries[k] == nullptr, k == i) << "entry " << k;
    }
}

TEST_F(SimHbaTest, JournalNamesTheOtherOperations) {
    Instance sim(dir, "a", {{"adapters", json::array({kFabricAdapter})}});
    const HBA_ENTRYPOINTS &ep = sim.ep();
    HBA_ADAPTERATTRIBUTES a;
    HBA_PORTATTRIBUTES p;
    HBA_FCPTARGETMAPPING map{};
    // The count passed in is journalled after the handle, hence the 3 in the expected line.
    map.NumberOfEntries = 3;
    HBA_FCPBINDING binding{};
    HBA_EVENTINFO events[1];
    HBA_UINT32 count = 1, size = 0;
    HBA_MGMTINFO info{};
    ep.GetNumberOfAdaptersHandler();
    ep.GetAdapterAttributesHandler(1, &a);
    ep.GetPortAttributesByWWNHandler(1, wwnOf("500604843E4F1A2B"), &p);
    ep.GetFcpTargetMappingHandler(1, &map);
    ep.GetFcpPersistentBindingHandler(1, &binding);
    ep.GetEventBufferHandler(1, events, &count);
    ep.SetRNIDMgmtInfoHandler(1, &info);
    // There is no adapter with handle 2, but the call is journalled with the handle it was given.
    ep.GetRNIDMgmtInfoHandler(2, &info);
    // The kind of name is journalled as a number at the end of the line, where PORT_WWN appears as
    // 1.
    ep.SendRNIDHandler(1, wwnOf("0102030405060708"), PORT_WWN, nullptr, &size);
    EXPECT_THAT(sim.journal(),
                ElementsAre("RegisterLibrary", "GetNumberOfAdapters", "GetAdapterAttributes 1",
                            "GetPortAttributesByWWN 1 500604843E4F1A2B", "GetFcpTargetMapping 1 3",
                            "GetFcpPersistentBinding 1", "GetEventBuffer 1", "SetRNIDMgmtInfo 1",
                            "GetRNIDMgmtInfo 2", "SendRNID 1 0102030405060708 1"));
}

// One adapter port that sees a listed discovered port of one unit and one
// generated port of one generated unit; every level of both may carry
// "status" (and "fail") objects.
const char *const kListedPort = "500604843E4F1A2B";
// The template's own port name. One port is generated from it, and the first generated port adds
// nothing to the name, so this finds it.
const char *const kGeneratedPort = "5006048400010000";

// Builds one adapter object. The extra keys are merged into the listed object and into the
// template alike, so a test can expect the same answer from both ports. A merged key replaces the
// whole former value of that key.
json scsiFabric(const json &discoveredExtra, const json &unitExtra) {
    json unit = {{"inquiry", {{"vendor", "ACME"}}},
                 {"vpd80", "SN1"},
                 {"vpd83", json::array({{{"codeset", 2}, {"type", 1}, {"id", "ID1"}}})},
                 {"capacity", {{"last_lba", 1023}, {"block_size", 512}}}};
    // Merged before the unit is copied, so that the listed unit and the template both receive the
    // extra keys.
    unit.update(unitExtra);
    json listedUnit = unit;
    listedUnit["lun"] = "0001000000000000";
    json listed = {{"attributes", {{"PortWWN", kListedPort}}}, {"luns", json::array({listedUnit})}};
    // The empty listed unit occupies position 0 and pushes the generated one to LUN 1, the LUN
    // given to the listed unit above. One LUN therefore reaches the unit under test on both ports.
    json templ = {{"attributes", {{"PortWWN", kGeneratedPort}}},
                  {"luns", json::array({json::object()})},  // unit 0; the generated one is unit 1
                  {"generate", {{"count", 1}, {"template", unit}}}};
    listed.update(discoveredExtra);
    templ.update(discoveredExtra);
    const json port = {{"attributes", {{"PortWWN", "210000E08B0A1B2C"}}},
                       {"discovered", json::array({listed})},
                       {"generate", {{"count", 1}, {"template", templ}}}};
    return {{"name", "SIM-A"}, {"ports", json::array({port})}};
}

// The commands whose answers the tables below expect, each by the operation
// name its forced status goes by.
enum Command { STANDARD, VPD00, VPD80, VPD83, REPORT_LUNS, CAPACITY, EVENTS, ADAPTER_NAME, COMMANDS };
// Indexed by Command, so the order must follow the enum, and a new command needs its name here
// too: an entry left out would be a null pointer, which strcmp cannot take. The four inquiry forms
// share one operation name, so a status forced on it applies to all of them.
const char *const kCommandOps[COMMANDS] = {"SendScsiInquiry", "SendScsiInquiry", "SendScsiInquiry",
                                           "SendScsiInquiry", "SendReportLUNs",  "SendReadCapacity",
                                           "GetEventBuffer",  "GetAdapterName"};

// Runs one command against a target; rsp and sense are filled with 0x5A first.
HBA_STATUS runCommand(const HBA_ENTRYPOINTS &ep, Command command, const HBA_WWN &target, unsigned char (&rsp)[256],
                      unsigned char (&sense)[32]) {
    // The pattern lets callers see whether a reply or sense bytes were written: a first byte that
    // is still 0x5A means untouched.
    memset(rsp, 0x5A, sizeof rsp);
    memset(sense, 0x5A, sizeof sense);
    // Unit 1 exists on both the listed and the generated port of scsiFabric.
    const HBA_UINT64 lun = cxstest::fcLun("0001000000000000");
    HBA_EVENTINFO events[1];
    HBA_UINT32 count = 1;
    switch (command) {
    case STANDARD: return ep.ScsiInquiryHandler(1, target, lun, 0, 0, rsp, 36, sense, sizeof sense);
    case VPD00: return ep.ScsiInquiryHandler(1, target, lun, 1, 0x00, rsp, sizeof rsp, sense, sizeof sense);
    case VPD80: return ep.ScsiInquiryHandler(1, target, lun, 1, 0x80, rsp, sizeof rsp, sense, sizeof sense);
    case VPD83: return ep.ScsiInquiryHandler(1, target, lun, 1, 0x83, rsp, sizeof rsp, sense, sizeof sense);
    case REPORT_LUNS: return ep.ReportLUNsHandler(1, target, rsp, sizeof rsp, sense, sizeof sense);
    case CAPACITY: return ep.ReadCapacityHandler(1, target, lun, rsp, 8, sense, sizeof sense);
    // The events go to a local array, so rsp keeps its fill even on success. Callers that look at
    // rsp must leave this command out.
    case EVENTS: return ep.GetEventBufferHandler(1, events, &count);
    // The name field is 256 bytes, which is the size that the parameter type demands of rsp.
    case ADAPTER_NAME: return ep.GetAdapterNameHandler(0, reinterpret_cast<char *>(rsp));
    // COMMANDS is the number of commands and not a command; it leads to the status after the
    // switch.
    case COMMANDS: break;
    }
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

TEST_F(SimHbaTest, ForcedStatusesOfEveryLevelForTheScsiAndAdapterWideCommands) {
    // The operation is forced with 28 at one level, and with 29 at a second
    // one when a case gives it: the answer shows which level the command
    // reads, and which of two it reads first. The SCSI commands read the
    // adapter and the top level before the discovered port and the unit.
    const struct {
        // The forced operation, under the name used in the "status" objects and in kCommandOps.
        const char *op;
        const char *level;
        // The level that carries 29, or null when one level alone is forced. An expected 28 then
        // means that the first level won, and 29 that it was not read: SendReportLUNs ignores the
        // unit and takes the status of the discovered port.
        const char *second;
        HBA_STATUS expected;
    } cases[] = {
        {"SendScsiInquiry", "top", nullptr, 28},        {"SendScsiInquiry", "adapter", nullptr, 28},
        {"SendScsiInquiry", "discovered", nullptr, 28}, {"SendScsiInquiry", "unit", nullptr, 28},
        {"SendReportLUNs", "top", nullptr, 28},         {"SendReportLUNs", "adapter", nullptr, 28},
        {"SendReportLUNs", "discovered", nullptr, 28},  {"SendReportLUNs", "unit", nullptr, 0},
        {"SendReadCapacity", "top", nullptr, 28},       {"SendReadCapacity", "adapter", nullptr, 28},
        {"SendReadCapacity", "discovered", nullptr, 28}, {"SendReadCapacity", "unit", nullptr, 28},
        {"GetEventBuffer", "top", nullptr, 28},         {"GetEventBuffer", "adapter", nullptr, 28},
        {"GetEventBuffer", "discovered", nullptr, 0},   {"GetEventBuffer", "unit", nullptr, 0},
        {"GetAdapterName", "top", nullptr, 28},         {"GetAdapterName", "adapter", nullptr, 28},
        {"GetAdapterName", "discovered", nullptr, 0},   {"GetAdapterName", "unit", nullptr, 0},
        {"SendScsiInquiry", "adapter", "top", 28},      {"SendScsiInquiry", "top", "discovered", 28},
        {"SendScsiInquiry", "adapter", "unit", 28},     {"SendScsiInquiry", "discovered", "unit", 28},
        {"SendReadCapacity", "discovered", "unit", 28}, {"SendReportLUNs", "unit", "discovered", 29},
        {"GetEventBuffer", "adapter", "top", 28},       {"GetAdapterName", "adapter", "top", 28},
    };
    // The same order as the array "at" below, where index 2 is the discovered port and index 3 the
    // unit.
    const char *const levels[] = {"top", "adapter", "discovered", "unit"};
    for (const auto &c : cases) {
        const std::string name = std::string(c.op) + " " + c.level + " " + (c.second ? c.second : "");
        SCOPED_TRACE(name);
        // Levels that a case does not name stay empty objects, and merging an empty object changes
        // nothing.
        json at[4] = {json::object(), json::object(), json::object(), json::object()};
        for (size_t l = 0; l < 4; ++l) {
            if (strcmp(levels[l], c.level) == 0) at[l] = {{"status", {{c.op, 28}}}};
            if (c.second != nullptr && strcmp(levels[l], c.second) == 0) at[l] = {{"status", {{c.op, 29}}}};
        }
        // The two inner levels go in while the fabric is built, which puts them on both ports. The
        // adapter and top levels are merged into the finished objects afterwards.
        json adapter = scsiFabric(at[2], at[3]);
        adapter.update(at[1]);
        json description = {{"adapters", json::array({adapter})}};
        description.update(at[0]);
        Instance sim(dir, "s" + std::to_string(&c - cases), description);
        const HBA_ENTRYPOINTS &ep = sim.ep();
        for (const char *target : {kListedPort, kGeneratedPort}) {
            // Every command is run in each case, not just the forced one, so a status that leaked
            // to another operation would be caught.
            for (int k = 0; k < COMMANDS; ++k) {
                SCOPED_TRACE(std::string(target) + " command " + std::to_string(k));
                unsigned char rsp[256], sense[32];
                // Compared by operation name: forcing SendScsiInquiry makes the first four
                // commands fail, and the remaining ones must still succeed.
                const HBA_STATUS expected = strcmp(kCommandOps[k], c.op) == 0 ? c.expected : HBA_STATUS_OK;
                EXPECT_EQ(runCommand(ep, static_cast<Command>(k), wwnOf(target), rsp, sense), expected);
                // A forced status writes nothing (GetEventBuffer is given no reply room here).
                if (k != EVENTS) {
                    // No successful reply begins with 0x5A: the name begins with S, which is 0x53,
                    // and the SCSI replies with small binary values. The first byte is therefore
                    // enough to tell the two outcomes apart.
                    EXPECT_EQ(rsp[0] == 0x5A, expected != HBA_STATUS_OK);
                }
            }
        }
    }
}

TEST_F(SimHbaTest, DescribedFailuresAnswerOnlyTheCommandTheyName) {
    const struct {
        const char *where;  // the object that carries the "fail" object
        // The rows also cover incomplete failures. Without a status the command answers 1, as for
        // "vpd80" with sense bytes alone. Without sense the buffer keeps its fill. A value that is
        // not an object, as the 5 for "capacity", still fails the command with status 1 and no
        // sense.
        json fail;
        int failing;  // the command that fails, or COMMANDS for none
        HBA_STATUS status;
        const char *sense;  // the first sense bytes, hex ("5a5a5a" when none are written)
    } cases[] = {
        {"unit", {{"inquiry", {{"status", 3}, {"sense", "70 00 0b"}}}}, STANDARD, 3, "70000b"},
        {"unit", {{"vpd00", {{"status", 4}, {"sense", "70 00 0c"}}}}, VPD00, 4, "70000c"},
        {"unit", {{"vpd80", {{"sense", "70 00 0d"}}}}, VPD80, 1, "70000d"},
        {"unit", {{"vpd83", {{"status", 2}}}}, VPD83, 2, "5a5a5a"},
        {"unit", {{"capacity", 5}}, CAPACITY, 1, "5a5a5a"},
        {"discovered", {{"report_luns", {{"status", 6}, {"sense", "70 00 0e"}}}}, REPORT_LUNS, 6, "70000e"},
        // Only "vpd" and two lower-case hex digits name a page.
        {"unit", {{"VPD80", 1}, {"vpd8", 1}, {"vpd080", 1}, {"vpd8G", 1}}, COMMANDS, 0, ""},
        // A failure named where the command does not look.
        {"discovered", {{"inquiry", 1}, {"capacity", 1}, {"vpd80", 1}}, COMMANDS, 0, ""},
        {"unit", {{"report_luns", 1}}, COMMANDS, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.where) + " " + c.fail.dump());
        const json withFail = {{"fail", c.fail}};
        const bool onUnit = strcmp(c.where, "unit") == 0;
        // The failure is placed on the unit or on the discovered port, and the other place gets an
        // empty object. REPORT LUNS is addressed to the port, so its failure is read there, while
        // inquiries and capacity look at the unit.
        const json adapter = scsiFabric(onUnit ? json::object() : withFail, onUnit ? withFail : json::object());
        Instance sim(dir, "f" + std::to_string(&c - cases), {{"adapters", json::array({adapter})}});
        const HBA_ENTRYPOINTS &ep = sim.ep();
        for (const char *target : {kListedPort, kGeneratedPort}) {
            // EVENTS follows the SCSI commands in the enum, so stopping there leaves out the two
            // commands that take no target.
            for (int k = 0; k < EVENTS; ++k) {
                SCOPED_TRACE(std::string(target) + " command " + std::to_string(k));
                unsigned char rsp[256], sense[32];
                const HBA_STATUS status = runCommand(ep, static_cast<Command>(k), wwnOf(target), rsp, sense);
                // With COMMANDS as the failing command this is true for each k, so those rows
                // expect success throughout and their status and sense columns are not used.
                if (k != c.failing) {
                    EXPECT_EQ(status, HBA_STATUS_OK);
                    EXPECT_NE(rsp[0], 0x5A);
                    continue;
                }
                EXPECT_EQ(status, c.status);
                // Sense bytes beyond the described ones are not examined; three are enough to tell
                // the rows apart.
                EXPECT_EQ(cxstest::toHex(sense, 3), c.sense);
                EXPECT_EQ(rsp[0], 0x5A);  // a failure writes no reply
            }
        }
    }
}

TEST_F(SimHbaTest, StatusesAndFailuresFollowTheDescriptionReadAgain) {
    // The fabric with extra keys on the adapter, the generated unit and the top level.
    auto described = [](const json &adapterExtra, const json &unitExtra, const json &topExtra) {
        // Starts from a new fabric on each call, so no extra key survives from one description to
        // the next.
        json adapter = scsiFabric(json::object(), unitExtra);
        adapter.update(adapterExtra);
        json description = {{"adapters", json::array({adapter})}};
        description.update(topExtra);
        return description;
    };
    const json none = json::object();
    Instance sim(dir, "a", described(none, none, none));
    const HBA_ENTRYPOINTS &ep = sim.ep();
    // The generated port is used because its unit exists only through the template, so this also
    // shows that a changed template reaches the units made from it.
    const HBA_WWN target = wwnOf(kGeneratedPort);
    unsigned char rsp[256], sense[32];
    // Each step replaces the whole description. A status must therefore appear at its own step and
    // be gone at the next: the inquiry gives 7 once and then 0. The last step repeats the initial
    // description and expects all three commands to succeed again.
    const struct {
        const char *what;
        json description;
        HBA_STATUS standard, capacity, events;
    } steps[] = {
        {"unit status", described(none, {{"status", {{"SendScsiInquiry", 7}}}}, none), 7, 0, 0},
        {"adapter status", described({{"status", {{"GetEventBuffer", 8}}}}, none, none), 0, 0, 8},
        {"unit failure", described(none, {{"fail", {{"capacity", {{"status", 9}}}}}}, none), 0, 9, 0},
        {"top status", described(none, none, {{"status", {{"SendReadCapacity", 10}, {"GetEventBuffer", 11}}}}), 0, 10,
         11},
        {"none", described(none, none, none), 0, 0, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        sim.describe(step.description);
        // Needed after each rewrite, since the library answers from its former reading until then.
        // No step forces a status on LoadLibrary itself, so it has to succeed.
        ASSERT_EQ(ep.LoadLibraryHandler(), HBA_STATUS_OK);
        EXPECT_EQ(runCommand(ep, STANDARD, target, rsp, sense), step.standard);
        EXPECT_EQ(runCommand(ep, CAPACITY, target, rsp, sense), step.capacity);
        // The value 8 comes from the adapter in the second step and 11 from the top level in the
        // fourth, so both places are read anew.
        EXPECT_EQ(runCommand(ep, EVENTS, target, rsp, sense), step.events);
    }
}

}  // namespace
