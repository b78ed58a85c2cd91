// The simulated vendor library's generated fabrics: discovered ports,
// units and mappings made from templates, as the benchmark and the scale
// measurements use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_records.h"
#include "simhba_instance.h"
#include "snia/hbaapi.h"
#include "test_support.h"

namespace {

using nlohmann::json;
using cxstest::Instance;
using cxstest::wwnOf;

// One adapter port with one listed discovered port (one listed unit, then
// two generated ones) and three generated discovered ports of two units.
json generatedFabric() {
    // The template shared by the listed and the generated ports. Its "fail" entry makes page 0x83
    // answer status 2 with three sense bytes, while its other answers stay normal, so one unit
    // serves both the success and the failure checks.
    const json unit = {{"inquiry", {{"type", 0}, {"vendor", "GEN"}, {"product", "DISK"}, {"revision", "0001"}}},
                       {"vpd80", "SNX"},
                       {"capacity", {{"last_lba", 1023}, {"block_size", 512}}},
                       {"fail", {{"vpd83", {{"status", 2}, {"sense", "70 00 05"}}}}}};
    // No NodeWWN is given here, so this port is expected to report a node name of eight zero
    // bytes. Its listed unit sits at LUN 5, which lets the tests tell a listed LUN from one
    // derived from a position.
    const json listed = {{"attributes", {{"PortWWN", "500604843E4F1A2B"}, {"PortState", 2}}},
                         {"luns", json::array({{{"lun", "0005000000000000"}, {"vpd80", "LISTED"}}})},
                         {"generate", {{"count", 2}, {"template", unit}}}};
    // Both names are starting values: the generated port number i carries each of them plus i. The
    // nested "generate" is applied again within each port made from this template.
    const json remote = {{"attributes", {{"NodeWWN", "5006048400000000"}, {"PortWWN", "5006048400010000"},
                                         {"PortState", 2}}},
                         {"generate", {{"count", 2}, {"template", unit}}}};
    const json port = {{"attributes", {{"PortWWN", "210000E08B0A1B2C"}}},
                       {"discovered", json::array({listed})},
                       {"generate", {{"count", 3}, {"template", remote}}}};
    // The adapter gives no "handle", so it answers to its position plus one. That is why the tests
    // pass 1 as the handle.
    return {{"adapters", json::array({{{"name", "SIM-A"}, {"ports", json::array({port})}}})}};
}

class SimHbaTest : public ::testing::Test {
protected:
    // Each test gets its own directory; libraries made within one test share it and are told apart
    // by the name passed to Instance.
    void SetUp() override { dir = cxstest::makeTempDir("simhba"); }
    std::string dir;
};

TEST_F(SimHbaTest, GeneratedDiscoveredPortsFollowTheListedOnesWithWwnsCounted) {
    Instance sim(dir, "a", generatedFabric());
    const HBA_ENTRYPOINTS &ep = sim.ep();
    HBA_PORTATTRIBUTES p;
    ASSERT_EQ(ep.GetAdapterPortAttributesHandler(1, 0, &p), HBA_STATUS_OK);
    // One listed port plus three generated ones.
    EXPECT_EQ(p.NumberofDiscoveredPorts, 4u);
    // Index 0 is the listed port, so index i holds generated port i - 1. Index 3 is thus generated
    // port 2, whose node and port names both end two above the template's.
    const struct {
        HBA_UINT32 index;
        const char *node, *port;
    } cases[] = {{0, "0000000000000000", "500604843e4f1a2b"},
                 {1, "5006048400000000", "5006048400010000"},
                 {3, "5006048400000002", "5006048400010002"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 0, c.index, &p), HBA_STATUS_OK);
        EXPECT_EQ(cxstest::toHex(p.NodeWWN.wwn, 8), c.node);
        EXPECT_EQ(cxstest::toHex(p.PortWWN.wwn, 8), c.port);
        EXPECT_EQ(p.PortState, 2u);
    }
    // With four ports, indices 0 to 3 are valid and 4 is the first one past the end.
    EXPECT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 0, 4, &p), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    // Generated ports can be found by name as well as by index. The name ending in 1 is the second
    // of the three; the one ending in 3 would be a fourth and has to be refused.
    ASSERT_EQ(ep.GetPortAttributesByWWNHandler(1, wwnOf("5006048400010001"), &p), HBA_STATUS_OK);
    EXPECT_EQ(cxstest::toHex(p.NodeWWN.wwn, 8), "5006048400000001");
    EXPECT_EQ(ep.GetPortAttributesByWWNHandler(1, wwnOf("5006048400010003"), &p), HBA_STATUS_ERROR_ILLEGAL_WWN);
}

TEST_F(SimHbaTest, GenerateWithoutATemplateOrAPositiveCountMakesNothing) {
    // One row for each way to be ignored: a negative count, a count that is a string, a template
    // that is not an object, and no template at all. The first two carry a valid template, so the
    // count alone decides there.
    const json generates[] = {{{"count", -3}, {"template", json::object()}},
                              {{"count", "2"}, {"template", json::object()}},
                              {{"count", 2}, {"template", 5}},
                              {{"count", 2}}};
    for (const json &generate : generates) {
        SCOPED_TRACE(generate.dump());
        json port = {{"attributes", {{"PortWWN", "210000E08B0A1B2C"}}}, {"generate", generate}};
        // The loop variable is a reference into the array, so the pointer difference is the row
        // number and the libraries are named g0 to g3. Looping over copies would make this
        // subtraction meaningless.
        Instance sim(dir, "g" + std::to_string(&generate - generates),
                     {{"adapters", json::array({{{"name", "A"}, {"ports", json::array({port})}}})}});
        const HBA_ENTRYPOINTS &ep = sim.ep();
        HBA_PORTATTRIBUTES p;
        ASSERT_EQ(ep.GetAdapterPortAttributesHandler(1, 0, &p), HBA_STATUS_OK);
        EXPECT_EQ(p.NumberofDiscoveredPorts, 0u);
        // With nothing listed and nothing generated even index 0 is past the end, in agreement
        // with the count of 0 above.
        EXPECT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 0, 0, &p), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    }
}

TEST_F(SimHbaTest, GeneratedUnitsAnswerAsTheirTemplateAtTheDefaultLuns) {
    Instance sim(dir, "a", generatedFabric());
    const HBA_ENTRYPOINTS &ep = sim.ep();
    unsigned char rsp[256], sense[32];
    // A generated unit takes its position in the port's whole unit list as its LUN. On the listed
    // port these two LUNs are the first and second generated units; on a generated port LUN 1 is
    // the second and LUN 2 does not exist.
    const HBA_UINT64 lun1 = cxstest::fcLun("0001000000000000"), lun2 = cxstest::fcLun("0002000000000000");
    // The listed port: its listed unit, then the generated ones at indices 1 and 2.
    const HBA_WWN listed = wwnOf("500604843E4F1A2B"), generated = wwnOf("5006048400010002");
    ASSERT_EQ(ep.ReportLUNsHandler(1, listed, rsp, sizeof rsp, sense, sizeof sense), HBA_STATUS_OK);
    // The first four bytes give the length of the list, 0x18 = 24 for three units of eight bytes;
    // four reserved bytes follow, then the LUNs. The listed unit keeps LUN 5, and the generated
    // ones start at 1 because position 0 is taken.
    EXPECT_EQ(cxstest::toHex(rsp, 32), "00000018" "00000000" "0005000000000000" "0001000000000000" "0002000000000000");
    ASSERT_EQ(ep.ReportLUNsHandler(1, generated, rsp, sizeof rsp, sense, sizeof sense), HBA_STATUS_OK);
    // Two units make 0x10 = 16 bytes. Nothing is listed on this port, so the generated units start
    // at LUN 0.
    EXPECT_EQ(cxstest::toHex(rsp, 24), "00000010" "00000000" "0000000000000000" "0001000000000000");

    for (HBA_WWN target : {listed, generated}) {
        // Cleared for each target so that the reply of the previous pass cannot satisfy the
        // checks.
        memset(rsp, 0, sizeof rsp);
        ASSERT_EQ(ep.ScsiInquiryHandler(1, target, lun1, 0, 0, rsp, 36, sense, sizeof sense), HBA_STATUS_OK);
        // The vendor field is eight bytes at offset 8, padded with spaces and not terminated,
        // hence the explicit length.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(rsp + 8), 8), "GEN     ");
        ASSERT_EQ(ep.ScsiInquiryHandler(1, target, lun1, 1, 0x80, rsp, sizeof rsp, sense, sizeof sense), HBA_STATUS_OK);
        EXPECT_EQ(cxstest::toHex(rsp, 7), "00800003534e58");  // "SNX"
        // The template's failure, with its sense bytes.
        memset(sense, 0, sizeof sense);
        // Page 0x83 is the one named in the template's "fail" object: its status 2 comes back as
        // the result of the call, and its sense string as bytes.
        EXPECT_EQ(ep.ScsiInquiryHandler(1, target, lun1, 1, 0x83, rsp, sizeof rsp, sense, sizeof sense), 2u);
        EXPECT_EQ(cxstest::toHex(sense, 3), "700005");
        ASSERT_EQ(ep.ReadCapacityHandler(1, target, lun1, rsp, 8, sense, sizeof sense), HBA_STATUS_OK);
        // Both numbers are big-endian: the last block 1023 is 0x3ff and the block size 512 is
        // 0x200.
        EXPECT_EQ(cxstest::toHex(rsp, 8), "000003ff00000200");
        // Pages the template does not offer, and positions without a unit.
        EXPECT_EQ(ep.ScsiInquiryHandler(1, target, lun1, 1, 0x81, rsp, sizeof rsp, sense, sizeof sense),
                  HBA_STATUS_ERROR);
        // An inquiry to a LUN without a unit still succeeds; the absence shows in the first reply
        // byte, where 0x7F means that no device is there. A capacity request to such a LUN fails
        // instead, as the last check of this test shows.
        ASSERT_EQ(ep.ScsiInquiryHandler(1, target, cxstest::fcLun("0009000000000000"), 0, 0, rsp, 36, sense, sizeof sense),
                  HBA_STATUS_OK);
        EXPECT_EQ(rsp[0], 0x7F);
    }
    // Listed units keep their own answers.
    ASSERT_EQ(ep.ScsiInquiryHandler(1, listed, cxstest::fcLun("0005000000000000"), 1, 0x80, rsp, sizeof rsp, sense, sizeof sense),
              HBA_STATUS_OK);
    // The serial number starts after the four-byte page header.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rsp + 4), 6), "LISTED");
    EXPECT_EQ(ep.ReadCapacityHandler(1, generated, lun2, rsp, 8, sense, sizeof sense), HBA_STATUS_ERROR);  // no unit 2
}

// A block with room for n entries, its count field set to n.
std::vector<unsigned char> mappingBlock(HBA_UINT32 n) {
    // The mapping structure already contains one entry, so n - 1 more are added. Callers must pass
    // at least 1, because the unsigned subtraction would wrap at 0. The 0xAA fill makes entries
    // that the library leaves unwritten differ from zeroed ones.
    std::vector<unsigned char> block(sizeof(HBA_FCPTARGETMAPPING) + (n - 1) * sizeof(HBA_FCPSCSIENTRY), 0xAA);
    // The field works both ways: the caller states how many entries fit, and the library puts its
    // own count there.
    reinterpret_cast<HBA_FCPTARGETMAPPING *>(block.data())->NumberOfEntries = n;
    return block;
}

TEST_F(SimHbaTest, GeneratedMappingsMapEveryUnitAfterTheListedMappings) {
    json fabric = generatedFabric();
    // A reference into fabric, not a copy: the keys set through it here and in the loop below
    // become part of what is described to the library.
    json &adapter = fabric["adapters"][0];
    // This port name belongs to no discovered port of the fabric, so the entry can come from
    // nowhere but the "mappings" list.
    adapter["mappings"] = json::array({{{"OSDeviceName", "/dev/listed"}, {"PortWWN", "0102030405060708"},
                                        {"FcpLun", "0007000000000000"}}});
    adapter["generate_mappings"] = {{"os_prefix", "/dev/sd"}};
    Instance sim(dir, "a", fabric);
    const HBA_ENTRYPOINTS &ep = sim.ep();
    // One listed mapping, then the listed port's three units and two units
    // of each of the three generated ports.
    std::vector<unsigned char> one = mappingBlock(1);
    auto *table = reinterpret_cast<HBA_FCPTARGETMAPPING *>(one.data());
    // One entry of room is too little, so the call reports more data and sets the count to the
    // total: 1 listed + 3 units + 3 ports of 2 units = 10. The second call uses a block of that
    // size.
    EXPECT_EQ(ep.GetFcpTargetMappingHandler(1, table), HBA_STATUS_ERROR_MORE_DATA);
    ASSERT_EQ(table->NumberOfEntries, 10u);
    std::vector<unsigned char> all = mappingBlock(10);
    table = reinterpret_cast<HBA_FCPTARGETMAPPING *>(all.data());
    ASSERT_EQ(ep.GetFcpTargetMappingHandler(1, table), HBA_STATUS_OK);
    EXPECT_EQ(table->NumberOfEntries, 10u);
    // Names are numbered from 0 after the listed mapping, the target is the port's position and
    // the OS LUN the unit's. Entry 9 is generated mapping 8: past the listed port's three units it
    // is number 5, so 5 / 2 gives generated port 2, at target 3, and unit 5 % 2 = 1.
    const struct {
        size_t entry;
        const char *name;
        HBA_UINT32 bus, target, lun;
        const char *node, *port, *fcpLun;
    } cases[] = {
        {0, "/dev/listed", 0, 0, 0, "0000000000000000", "0102030405060708", "0007000000000000"},
        {1, "/dev/sd0", 0, 0, 0, "0000000000000000", "500604843e4f1a2b", "0005000000000000"},
        {3, "/dev/sd2", 0, 0, 2, "0000000000000000", "500604843e4f1a2b", "0002000000000000"},
        {4, "/dev/sd3", 0, 1, 0, "5006048400000000", "5006048400010000", "0000000000000000"},
        {9, "/dev/sd8", 0, 3, 1, "5006048400000002", "5006048400010002", "0001000000000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const HBA_FCPSCSIENTRY &e = table->entry[c.entry];
        EXPECT_STREQ(e.ScsiId.OSDeviceName, c.name);
        EXPECT_EQ(e.ScsiId.ScsiBusNumber, c.bus);
        EXPECT_EQ(e.ScsiId.ScsiTargetNumber, c.target);
        EXPECT_EQ(e.ScsiId.ScsiOSLun, c.lun);
        EXPECT_EQ(cxstest::toHex(e.FcpId.NodeWWN.wwn, 8), c.node);
        EXPECT_EQ(cxstest::toHex(e.FcpId.PortWWN.wwn, 8), c.port);
        // The LUN is compared byte by byte as it lies in memory, so the expected text does not
        // depend on the byte order of the host.
        EXPECT_EQ(cxstest::toHex(reinterpret_cast<const unsigned char *>(&e.FcpId.FcpLun), 8), c.fcpLun);
    }

    // A count below the units cuts the generated ones; above them, zeros follow.
    for (HBA_UINT32 count : {4u, 12u}) {
        SCOPED_TRACE(count);
        // This key overrides the count of 10 that would follow from the fabric.
        adapter["mapping_count"] = count;
        adapter["generate_mappings"] = json::object();  // the default prefix
        sim.describe(fabric);
        // The rewritten description takes effect when LoadLibrary reads it.
        ASSERT_EQ(ep.LoadLibraryHandler(), HBA_STATUS_OK);
        // The block has room for exactly the described count, so neither pass ends in the
        // more-data status.
        std::vector<unsigned char> block = mappingBlock(count);
        table = reinterpret_cast<HBA_FCPTARGETMAPPING *>(block.data());
        ASSERT_EQ(ep.GetFcpTargetMappingHandler(1, table), HBA_STATUS_OK);
        // Entry 3 is the third mapping after the listed one, so its number is 2.
        EXPECT_STREQ(table->entry[3].ScsiId.OSDeviceName, "/dev/sg2");
        const HBA_FCPSCSIENTRY zero{};
        // Entries 9 to 11 exist only in the block of 12. Ten mappings are real, so entries 10 and
        // 11 must have been overwritten with zeros, not left with the 0xAA fill.
        if (count == 12) {
            EXPECT_STREQ(table->entry[9].ScsiId.OSDeviceName, "/dev/sg8");
            EXPECT_EQ(memcmp(&table->entry[10], &zero, sizeof zero), 0);
            EXPECT_EQ(memcmp(&table->entry[11], &zero, sizeof zero), 0);
        }
    }
}

TEST_F(SimHbaTest, GeneratedNamesCountOnAndAttributesFollowTheDescriptionReadAgain) {
    // Two generated ports of 60 units each: names past one, two and three digits.
    auto fabric = [](HBA_UINT32 fcId, const char *prefix) {
        // The port name is counted up for the second generated port, while PortFcId is repeated
        // unchanged; both show at discovered index 1 below.
        const json remote = {{"attributes", {{"PortWWN", "5006048400010000"}, {"PortFcId", fcId}}},
                             {"generate", {{"count", 60}, {"template", {{"vpd80", "S"}}}}}};
        const json port = {{"attributes", {{"PortWWN", "210000E08B0A1B2C"}}},
                           {"generate", {{"count", 2}, {"template", remote}}}};
        // Without a "mappings" list the generated names begin at entry 0, so here the entry number
        // equals the number in the name.
        return json{{"adapters", json::array({{{"name", "SIM-A"},
                                               {"generate_mappings", {{"os_prefix", prefix}}},
                                               {"ports", json::array({port})}}})}};
    };
    Instance sim(dir, "a", fabric(0x10100, "/dev/sd"));
    const HBA_ENTRYPOINTS &ep = sim.ep();
    // The second pass changes both the address and the prefix on the same loaded library, so
    // values kept from the first description would show up as failures.
    for (const auto &[fcId, prefix] : {std::pair<HBA_UINT32, std::string>{0x10100, "/dev/sd"}, {0x20200, "/q/"}}) {
        SCOPED_TRACE(prefix);
        // The first pass uses the description the library was created with; the second must write
        // a new one and have it read by LoadLibrary.
        if (fcId != 0x10100) {
            sim.describe(fabric(fcId, prefix.c_str()));
            ASSERT_EQ(ep.LoadLibraryHandler(), HBA_STATUS_OK);
        }
        HBA_PORTATTRIBUTES p;
        ASSERT_EQ(ep.GetDiscoveredPortAttributesHandler(1, 0, 1, &p), HBA_STATUS_OK);
        EXPECT_EQ(p.PortFcId, fcId);
        EXPECT_EQ(cxstest::toHex(p.PortWWN.wwn, 8), "5006048400010001");
        std::vector<unsigned char> block = mappingBlock(120);
        auto *table = reinterpret_cast<HBA_FCPTARGETMAPPING *>(block.data());
        ASSERT_EQ(ep.GetFcpTargetMappingHandler(1, table), HBA_STATUS_OK);
        // The picks lie on both sides of each change: 9 and 10, 99 and 100 where the number grows
        // by a digit, 59 and 60 where the second port begins, and the two ends.
        for (HBA_UINT32 n : {0u, 9u, 10u, 59u, 60u, 99u, 100u, 119u}) {
            SCOPED_TRACE(n);
            const HBA_FCPSCSIENTRY &e = table->entry[n];
            const std::string name = prefix + std::to_string(n);
            EXPECT_STREQ(e.ScsiId.OSDeviceName, name.c_str());
            // Everything after the name must be zero up to the end of the field. The block starts
            // as 0xAA, so a bare terminator after the name would not be enough.
            const char *tail = e.ScsiId.OSDeviceName + name.size();
            EXPECT_TRUE(std::all_of(tail, e.ScsiId.OSDeviceName + sizeof e.ScsiId.OSDeviceName,
                                    [](char c) { return c == 0; }));
            // With 60 units to a port, entry 99 is target 99 / 60 = 1 and LUN 99 % 60 = 39.
            EXPECT_EQ(e.ScsiId.ScsiTargetNumber, n / 60);
            EXPECT_EQ(e.ScsiId.ScsiOSLun, n % 60);
            EXPECT_EQ(e.FcpId.FcId, fcId);
            EXPECT_EQ(cxstest::toHex(e.FcpId.PortWWN.wwn, 8), n < 60 ? "5006048400010000" : "5006048400010001");
        }
    }
}

}  // namespace
