// libcxsfc's entry points over sysfs trees recorded from the rig (FCoE
// VN2VN with a LIO target): adapters, ports, remote ports, statistics and
// mappings as the kernel printed them, ports that vanish between calls,
// attribute files that are empty, absent or oversized.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cxsfc_fixture_support.h"
#include "cxsfc_text.h"
#include "sample_records.h"

namespace {

using namespace cxsfctest;
using ::testing::ElementsAre;

// Calls the library through the function table that entriesOver builds over a sysfs tree, and
// compares statuses and filled structures with what the tree holds. A typical test takes a tree,
// opens an adapter by name with openNamed, queries through the handle and closes it; handle 0
// means the open failed. Tests that edit files work on copyOf, the read-only ones on recorded.
// Structures are often filled with 0xee before a call, so that a field the library leaves
// unwritten shows up as a mismatch. The two helpers here collect the adapter names and the mapping
// table for several of the tests.
std::vector<std::string> adapterNames(const HBA_ENTRYPOINTS &e) {
    std::vector<std::string> names;
    const HBA_UINT32 n = e.GetNumberOfAdaptersHandler();
    for (HBA_UINT32 i = 0; i < n; ++i) {
        // Zeroed so that a failed call still leaves a terminated, empty string for push_back to
        // read.
        char name[256] = {};
        // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which a
        // function returning a vector cannot do.
        EXPECT_EQ(e.GetAdapterNameHandler(i, name), HBA_STATUS_OK);
        names.push_back(name);
    }
    return names;
}

// The mapping table through the two-call sizing protocol.
std::vector<HBA_FCPSCSIENTRY> mappings(const HBA_ENTRYPOINTS &e, HBA_HANDLE h) {
    // The structure ends in an array declared with one entry, so a longer table needs raw bytes
    // behind it; the vector owns them.
    std::vector<unsigned char> block(sizeof(HBA_FCPTARGETMAPPING));
    auto *map = reinterpret_cast<HBA_FCPTARGETMAPPING *>(block.data());
    // The count is the caller's room on the way in and the library's total on the way out. Host1
    // of the normal tree has three units, so the first call answers MORE_DATA and leaves 3 here.
    map->NumberOfEntries = 1;
    HBA_STATUS s = e.GetFcpTargetMappingHandler(h, map);
    if (s == HBA_STATUS_ERROR_MORE_DATA) {
        const HBA_UINT32 n = map->NumberOfEntries;
        // The structure already contains the first entry, so three entries take its size plus two
        // more. The count is saved in n beforehand because assign overwrites the block, and it may
        // also move it, which is why map is taken anew on the next line.
        block.assign(sizeof(HBA_FCPTARGETMAPPING) + (n - 1) * sizeof(HBA_FCPSCSIENTRY), 0xee);
        map = reinterpret_cast<HBA_FCPTARGETMAPPING *>(block.data());
        map->NumberOfEntries = n;
        s = e.GetFcpTargetMappingHandler(h, map);
    }
    EXPECT_EQ(s, HBA_STATUS_OK);
    // The entries are copied out because the block dies with this function. After a failed call
    // the count describes no written entries, so the result is empty.
    return std::vector<HBA_FCPSCSIENTRY>(map->entry, map->entry + (s == HBA_STATUS_OK ? map->NumberOfEntries : 0));
}

// Two fc_hosts without a PCI function give two adapters, each named after its host. The order is
// checked too, since an index means something to the caller only if it stays the same between
// calls.
TEST(CxsfcFixture, AdaptersAreTheFcHostsWithStableNames) {
    const HBA_ENTRYPOINTS e = entriesOver(recorded("normal"));
    EXPECT_EQ(e.GetVersionHandler(), 1u);
    ASSERT_EQ(e.LoadLibraryHandler(), HBA_STATUS_OK);
    // FCoE over a virtual device: no PCI function, one adapter per fc_host.
    const std::vector<std::string> names = adapterNames(e);
    EXPECT_THAT(names, ElementsAre("cxsfc-host0", "cxsfc-host1"));
    EXPECT_EQ(adapterNames(e), names) << "stable across calls";
    for (const std::string &n : names) EXPECT_LT(n.size(), 64u);
    char name[256];
    // Two adapters make 0 and 1 valid, so 2 is the first index past the end.
    EXPECT_EQ(e.GetAdapterNameHandler(2, name), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    EXPECT_EQ(e.GetAdapterNameHandler(0, nullptr), HBA_STATUS_ERROR_ARG);
    // An open has no status to return: an unknown name and a null name both come back as handle 0.
    EXPECT_EQ(openNamed(e, "cxsfc-host7"), 0u);
    EXPECT_EQ(e.OpenAdapterHandler(nullptr), 0u);
    EXPECT_EQ(e.FreeLibraryHandler(), HBA_STATUS_OK);
}

// Reads host1 from the outside in: the adapter, its one port, the remote port discovered behind
// it, and then both ports again by WWN. The later steps reuse p and r from the earlier ones.
TEST(CxsfcFixture, AdapterAndPortAttributesAsTheKernelPrintedThem) {
    const HBA_ENTRYPOINTS e = entriesOver(recorded("normal"));
    e.LoadLibraryHandler();
    const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
    ASSERT_NE(h, 0u);

    HBA_ADAPTERATTRIBUTES a;
    // An identity text left unwritten would read as 0xee bytes instead of the empty string
    // expected below.
    memset(&a, 0xee, sizeof a);
    ASSERT_EQ(e.GetAdapterAttributesHandler(h, &a), HBA_STATUS_OK);
    // fcoe over veth fills none of the identity texts: all empty, not garbage.
    for (const char *text : {a.Manufacturer, a.SerialNumber, a.Model, a.ModelDescription, a.HardwareVersion,
                             a.DriverVersion, a.OptionROMVersion, a.FirmwareVersion})
        EXPECT_STREQ(text, "");
    EXPECT_STREQ(a.NodeSymbolicName, "fcoe v0.1 over fcini");
    EXPECT_STREQ(a.DriverName, "fcoe");
    EXPECT_EQ(wwnHex(a.NodeWWN), "1000020000000a01");
    EXPECT_EQ(a.NumberOfPorts, 1u);
    EXPECT_EQ(a.VendorSpecificID, 0u);

    HBA_PORTATTRIBUTES p;
    memset(&p, 0xee, sizeof p);
    ASSERT_EQ(e.GetAdapterPortAttributesHandler(h, 0, &p), HBA_STATUS_OK);
    EXPECT_EQ(wwnHex(p.PortWWN), "2000020000000a01");
    EXPECT_EQ(wwnHex(p.NodeWWN), "1000020000000a01");
    // The kernel prints the port id as hexadecimal text; the field holds the number, here
    // 0x000a01.
    EXPECT_EQ(p.PortFcId, 0x000a01u);
    EXPECT_EQ(p.PortType, static_cast<HBA_PORTTYPE>(HBA_PORTTYPE_NPORT));
    EXPECT_EQ(p.PortState, static_cast<HBA_PORTSTATE>(HBA_PORTSTATE_ONLINE));
    // Bit n stands for class n, so class 3 is 1 << 3 = 0x8.
    EXPECT_EQ(p.PortSupportedClassofService, 0x8u);
    // Byte 2 bit 0 is FC-4 type 8 (FCP) and byte 7 bit 0 is type 0x20 (CT), in the order in which
    // the kernel prints the bytes.
    EXPECT_EQ(cxstest::toHex(p.PortActiveFc4Types.bits, 8), "0000010000000001");
    EXPECT_EQ(cxstest::toHex(p.PortSupportedFc4Types.bits, 8), "0000010000000001");
    EXPECT_STREQ(p.PortSymbolicName, "fcoe v0.1 over fcini");
    EXPECT_STREQ(p.OSDeviceName, "/sys/class/fc_host/host1");
    EXPECT_EQ(p.PortSpeed, 0x4u);           // "10 Gbit"
    EXPECT_EQ(p.PortSupportedSpeed, 0x0u);  // "unknown"
    EXPECT_EQ(p.PortMaxFrameSize, 2112u);
    EXPECT_EQ(wwnHex(p.FabricName), "0000000000000000");
    // This count bounds the discovered port index: with 1, index 0 is answered below and index 1
    // is refused.
    EXPECT_EQ(p.NumberofDiscoveredPorts, 1u);
    EXPECT_EQ(e.GetAdapterPortAttributesHandler(h, 1, &p), HBA_STATUS_ERROR_ILLEGAL_INDEX);

    HBA_PORTATTRIBUTES r;
    ASSERT_EQ(e.GetDiscoveredPortAttributesHandler(h, 0, 0, &r), HBA_STATUS_OK);
    EXPECT_EQ(wwnHex(r.PortWWN), "2000020000000b01");
    EXPECT_EQ(wwnHex(r.NodeWWN), "1000020000000b01");
    EXPECT_EQ(r.PortFcId, 0x000b01u);
    EXPECT_EQ(r.PortState, static_cast<HBA_PORTSTATE>(HBA_PORTSTATE_ONLINE));
    EXPECT_EQ(r.PortType, static_cast<HBA_PORTTYPE>(HBA_PORTTYPE_NPORT));
    EXPECT_EQ(r.PortSupportedClassofService, 0x8u);
    EXPECT_EQ(cxstest::toHex(r.PortActiveFc4Types.bits, 4), "00000100");  // FCP
    EXPECT_EQ(r.PortMaxFrameSize, 2112u);
    EXPECT_STREQ(r.OSDeviceName, "/sys/class/fc_remote_ports/rport-1:0-0");
    EXPECT_EQ(e.GetDiscoveredPortAttributesHandler(h, 0, 1, &r), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    EXPECT_EQ(e.GetDiscoveredPortAttributesHandler(h, 1, 0, &r), HBA_STATUS_ERROR_ILLEGAL_INDEX);

    // By WWN: the local port, the remote port, and one that is neither.
    HBA_PORTATTRIBUTES w;
    ASSERT_EQ(e.GetPortAttributesByWWNHandler(h, p.PortWWN, &w), HBA_STATUS_OK);
    // Compares whole structures, including the bytes behind each string's terminator. p was filled
    // with 0xee and w was not initialised, so they match only if the library sets the entire
    // structure in both calls.
    EXPECT_EQ(memcmp(&w, &p, sizeof w), 0);
    ASSERT_EQ(e.GetPortAttributesByWWNHandler(h, r.PortWWN, &w), HBA_STATUS_OK);
    EXPECT_EQ(memcmp(&w, &r, sizeof w), 0);
    HBA_WWN other = {{0x50, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(e.GetPortAttributesByWWNHandler(h, other, &w), HBA_STATUS_ERROR_ILLEGAL_WWN);
    e.CloseAdapterHandler(h);
    // A closed handle is refused as a handle, before the adapter behind it matters.
    EXPECT_EQ(e.GetAdapterAttributesHandler(h, &a), HBA_STATUS_ERROR_INVALID_HANDLE);
}

// The expected values are read from the tree at run time, so the test follows the recording and
// repeats none of its numbers.
TEST(CxsfcFixture, StatisticsWithUnkeptCountersAsMinusOne) {
    const std::string tree = recorded("normal");
    const HBA_ENTRYPOINTS e = entriesOver(tree);
    const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
    HBA_PORTSTATISTICS s;
    ASSERT_EQ(e.GetPortStatisticsHandler(h, 0, &s), HBA_STATUS_OK);
    // Reads one statistics file with the library's own attribute and parseNumber. The text is
    // parsed as unsigned and then cast, so 0xffffffffffffffff becomes -1, the same value the
    // structure carries for a counter that is not kept. If parsing fails, the EXPECT reports it
    // and the value stays 0.
    auto counter = [&](const char *file) {
        uint64_t v = 0;
        const std::string path = tree + "/" + kHost1 + "/fc_host/host1/statistics/" + file;
        EXPECT_TRUE(cxsfc::parseNumber(cxsfc::attribute(path), &v));
        return static_cast<HBA_INT64>(v);
    };
    EXPECT_EQ(s.TxFrames, counter("tx_frames"));
    EXPECT_EQ(s.RxFrames, counter("rx_frames"));
    EXPECT_EQ(s.TxWords, counter("tx_words"));
    EXPECT_EQ(s.SecondsSinceLastReset, counter("seconds_since_last_reset"));
    // The equalities above would also hold if both sides were zero; this shows that a real count
    // came through.
    EXPECT_GT(s.TxFrames, 0);
    // libfc keeps no loop or signal counters: the kernel prints all ones.
    for (HBA_INT64 v : {s.LIPCount, s.NOSCount, s.LossOfSyncCount, s.LossOfSignalCount,
                        s.PrimitiveSeqProtocolErrCount, s.DumpedFrames})
        EXPECT_EQ(v, -1);
    e.ResetStatisticsHandler(h, 0);  // no write-only file in the tree: nothing happens
    EXPECT_EQ(e.GetPortStatisticsHandler(h, 1, &s), HBA_STATUS_ERROR_ILLEGAL_INDEX);
    e.CloseAdapterHandler(h);
}

// The same unit appears twice in an entry: ScsiOSLun holds the kernel's number and FcpLun the
// eight bytes used on the wire. For 300, which is 0x012c, the wire form starts with 01 2c. The two
// trees also show that the table follows the tree: the changed one has lost LUN 2 and gained LUN
// 300.
TEST(CxsfcFixture, MappingsCarryTheLinuxLunInFcForm) {
    const struct {
        const char *state;
        std::vector<std::string> rows;  // os bus:target:lun fclun
    } cases[] = {
        {"normal",
         {"/dev/sda 0:0:0 0000000000000000", "/dev/sdc 0:0:1 0001000000000000", "/dev/sdb 0:0:2 0002000000000000"}},
        {"changed",
         {"/dev/sda 0:0:0 0000000000000000", "/dev/sdc 0:0:1 0001000000000000", "/dev/sdd 0:0:300 012c000000000000"}},
    };
    // Rows are expected in LUN order, not in order of device name: in the normal tree sdc at LUN 1
    // comes before sdb at LUN 2.
    for (const auto &c : cases) {
        const HBA_ENTRYPOINTS e = entriesOver(recorded(c.state));
        const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
        ASSERT_NE(h, 0u) << c.state;
        std::vector<std::string> rows;
        for (const HBA_FCPSCSIENTRY &m : mappings(e, h)) {
            EXPECT_EQ(m.FcpId.FcId, 0x000b01u);
            EXPECT_EQ(wwnHex(m.FcpId.PortWWN), "2000020000000b01");
            EXPECT_EQ(wwnHex(m.FcpId.NodeWWN), "1000020000000b01");
            // FcpLun is printed byte by byte as it lies in memory. Comparing it as an integer
            // would make the result depend on the byte order of the machine.
            rows.push_back(std::string(m.ScsiId.OSDeviceName) + " " + std::to_string(m.ScsiId.ScsiBusNumber) + ":" +
                           std::to_string(m.ScsiId.ScsiTargetNumber) + ":" + std::to_string(m.ScsiId.ScsiOSLun) +
                           " " + cxstest::toHex(reinterpret_cast<const unsigned char *>(&m.FcpId.FcpLun), 8));
        }
        EXPECT_EQ(rows, c.rows) << c.state;
        e.CloseAdapterHandler(h);
        // The target side's initiator-only remote port has no units.
        const HBA_HANDLE h0 = openNamed(e, "cxsfc-host0");
        // mappings also expects HBA_STATUS_OK, so an adapter without units has to answer with
        // success and a count of 0, not with an error.
        EXPECT_TRUE(mappings(e, h0).empty());
        e.CloseAdapterHandler(h0);
    }
}

// Covers the case the mappings helper never reaches: a caller who offers no room at all and only
// wants the count.
TEST(CxsfcFixture, MappingSizing) {
    const HBA_ENTRYPOINTS e = entriesOver(recorded("normal"));
    const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
    HBA_FCPTARGETMAPPING none;
    memset(&none, 0xee, sizeof none);
    // Set after the fill, because the library reads this field as the room available; 0xee in each
    // byte would claim a huge table.
    none.NumberOfEntries = 0;
    EXPECT_EQ(e.GetFcpTargetMappingHandler(h, &none), HBA_STATUS_ERROR_MORE_DATA);
    // The total number of units, the same three that the normal rows list, and not the number that
    // fitted.
    EXPECT_EQ(none.NumberOfEntries, 3u);
    // The structure has space for one entry, but the caller declared none, so even that entry
    // keeps its 0xee.
    EXPECT_EQ(reinterpret_cast<unsigned char *>(&none.entry[0])[0], 0xee) << "no room, nothing written";
    EXPECT_EQ(e.GetFcpTargetMappingHandler(h, nullptr), HBA_STATUS_ERROR_ARG);
    e.CloseAdapterHandler(h);
}

// Walks the failures of device commands in the order they can arise: a unit known to sysfs but
// without a node, an unscanned LUN, an unknown remote port, unusable arguments and an unknown
// handle. Each has its own status, and the output buffers are expected to be cleared although no
// command ran.
TEST(CxsfcFixture, DeviceCommandsWithoutDevicesFailCleanly) {
    const HBA_ENTRYPOINTS e = entriesOver(recorded("normal"));
    const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
    // The WWN of host1's remote port. nobody differs from it in a single byte, 0x0c for 0x0b, so a
    // match on part of the name would be noticed.
    const HBA_WWN target = {{0x20, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0b, 0x01}};
    const HBA_WWN nobody = {{0x20, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0c, 0x01}};
    unsigned char rsp[255], sense[256];
    memset(rsp, 0xee, sizeof rsp);
    memset(sense, 0xee, sizeof sense);
    auto lun = [](const char *hex) { return cxstest::fcLun(hex); };
    // The unit is in sysfs, its sg node is not under the (empty) device root.
    EXPECT_EQ(e.ScsiInquiryHandler(h, target, lun("0001000000000000"), 0, 0, rsp, sizeof rsp, sense, sizeof sense),
              HBA_STATUS_ERROR);
    // Zero instead of 0xee: a caller who overlooks the status finds no stale bytes that look like
    // a reply.
    EXPECT_EQ(rsp[0], 0);
    EXPECT_EQ(sense[0], 0);
    // Eight bytes is a length the command accepts, so the error comes from the missing node. With
    // 7, further down, the status is ERROR_ARG.
    EXPECT_EQ(e.ReadCapacityHandler(h, target, lun("0000000000000000"), rsp, 8, sense, sizeof sense),
              HBA_STATUS_ERROR);
    EXPECT_EQ(e.ReportLUNsHandler(h, target, rsp, sizeof rsp, sense, sizeof sense), HBA_STATUS_ERROR);
    // A LUN the kernel has not scanned, a remote port it does not know.
    EXPECT_EQ(e.ScsiInquiryHandler(h, target, lun("0007000000000000"), 0, 0, rsp, sizeof rsp, nullptr, 0),
              HBA_STATUS_ERROR);
    // The calls above have already cleared the buffers, so they are filled again to show that the
    // unknown WWN path clears them as well.
    memset(rsp, 0xee, sizeof rsp);
    memset(sense, 0xee, sizeof sense);
    EXPECT_EQ(e.ScsiInquiryHandler(h, nobody, 0, 0, 0, rsp, sizeof rsp, sense, sizeof sense),
              HBA_STATUS_ERROR_ILLEGAL_WWN);
    // The last byte of each buffer, index 254 of 255 and 255 of 256, shows that the clearing
    // reaches the end.
    EXPECT_EQ(rsp[254], 0);
    EXPECT_EQ(sense[255], 0);
    EXPECT_EQ(e.ReportLUNsHandler(h, nobody, rsp, sizeof rsp, sense, sizeof sense), HBA_STATUS_ERROR_ILLEGAL_WWN);
    // Arguments no command can be made of.
    EXPECT_EQ(e.ScsiInquiryHandler(h, target, 0, 0, 0x80, rsp, sizeof rsp, sense, sizeof sense),
              HBA_STATUS_ERROR_ARG);
    // A page code is one byte in the INQUIRY command, so 0x180 cannot be sent even with the page
    // flag set. The call above fails for another reason: it names page 0x80 while the flag is 0.
    EXPECT_EQ(e.ScsiInquiryHandler(h, target, 0, 1, 0x180, rsp, sizeof rsp, sense, sizeof sense),
              HBA_STATUS_ERROR_ARG);
    EXPECT_EQ(e.ScsiInquiryHandler(h, target, 0, 0, 0, nullptr, 255, sense, sizeof sense), HBA_STATUS_ERROR_ARG);
    EXPECT_EQ(e.ReadCapacityHandler(h, target, 0, rsp, 7, sense, sizeof sense), HBA_STATUS_ERROR_ARG);
    // A REPORT LUNS reply has an 8-byte header followed by 8 bytes per LUN, so 15 bytes cannot
    // hold even one LUN.
    EXPECT_EQ(e.ReportLUNsHandler(h, target, rsp, 15, sense, sizeof sense), HBA_STATUS_ERROR_ARG);
    // The other arguments are usable, so the status can only be about the handle.
    EXPECT_EQ(e.ScsiInquiryHandler(99, target, 0, 0, 0, rsp, sizeof rsp, sense, sizeof sense),
              HBA_STATUS_ERROR_INVALID_HANDLE);
    // CT: no bsg node under the device root.
    unsigned char req[20] = {0x01, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x71, 0x00, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0x08};
    unsigned char ct[256];
    EXPECT_EQ(e.SendCTPassThruHandler(h, req, sizeof req, ct, sizeof ct), HBA_STATUS_ERROR);
    e.CloseAdapterHandler(h);
}

// Calls the listing and selection functions directly, because the entry points do not reveal which
// sg node they chose. A command for a LUN needs that LUN's own node, while REPORT LUNS concerns
// the whole target and can go through another unit's node.
TEST(CxsfcFixture, TheUnitThatTakesEachCommand) {
    const std::string tree = copyOf("normal");
    cxsfc::Roots roots;
    // The sysfs root is the only one set: listing remote ports and units reads no device node.
    roots.sys = tree;
    const std::vector<cxsfc::RemotePort> rports = cxsfc::listRemotePorts(roots, 1);
    // Fatal, since the lines below use rports[0].
    ASSERT_EQ(rports.size(), 1u);
    // Keeps two results apart: "none" means no unit was chosen, an empty string would mean a unit
    // without a node.
    auto sgOf = [](const cxsfc::ScsiDevice *d) { return d == nullptr ? std::string("none") : d->sg; };
    std::vector<cxsfc::ScsiDevice> devices = cxsfc::listScsiDevices(rports[0]);
    ASSERT_EQ(devices.size(), 3u);
    // Node numbers do not follow LUNs: LUN 2 has sg1 and LUN 1 has sg2, so the node must come from
    // the unit's own folder.
    EXPECT_EQ(sgOf(cxsfc::deviceForLun(devices, 2)), "sg1");
    EXPECT_EQ(sgOf(cxsfc::deviceForLun(devices, 3)), "none");
    EXPECT_EQ(sgOf(cxsfc::deviceForReportLuns(devices)), "sg0");
    // LUN 0 without an sg node: REPORT LUNS goes to the next LUN's node.
    fs::remove_all(tree + "/" + kHost1 + "/rport-1:0-0/target1:0:0/1:0:0:0/scsi_generic");
    // The list is a snapshot of the tree, so the removed folder shows only after listing again.
    devices = cxsfc::listScsiDevices(rports[0]);
    ASSERT_EQ(devices.size(), 3u);
    // The unit stays in the list with its block device; it has merely lost its sg node.
    EXPECT_EQ(devices[0].sg, "");
    EXPECT_EQ(devices[0].block, "sda");
    // Without a node LUN 0 cannot take a command, and deviceForLun does not fall back to a
    // neighbour, which would answer for the wrong unit.
    EXPECT_EQ(sgOf(cxsfc::deviceForLun(devices, 0)), "none");
    EXPECT_EQ(sgOf(cxsfc::deviceForReportLuns(devices)), "sg2");
    // Clears the nodes in the list, not in the tree, to reach the case where no unit can take the
    // command.
    for (cxsfc::ScsiDevice &d : devices) d.sg.clear();
    EXPECT_EQ(sgOf(cxsfc::deviceForReportLuns(devices)), "none");
}

// These entry points exist in the table and answer NOT_SUPPORTED for an open handle, so a caller
// can tell a lacking feature from a failed call.
TEST(CxsfcFixture, OperationsTheKernelLacks) {
    const HBA_ENTRYPOINTS e = entriesOver(recorded("normal"));
    const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
    HBA_FCPBINDING binding;
    binding.NumberOfEntries = 1;
    EXPECT_EQ(e.GetFcpPersistentBindingHandler(h, &binding), HBA_STATUS_ERROR_NOT_SUPPORTED);
    HBA_EVENTINFO events[4];
    // On the way in the room for four events. It has to come back as 0, or a caller who looks at
    // the count alone would read four events that were never written.
    HBA_UINT32 count = 4;
    EXPECT_EQ(e.GetEventBufferHandler(h, events, &count), HBA_STATUS_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(count, 0u);
    HBA_MGMTINFO info;
    EXPECT_EQ(e.SetRNIDMgmtInfoHandler(h, &info), HBA_STATUS_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(e.GetRNIDMgmtInfoHandler(h, &info), HBA_STATUS_ERROR_NOT_SUPPORTED);
    HBA_UINT32 size = 0;
    EXPECT_EQ(e.SendRNIDHandler(h, HBA_WWN{}, NODE_WWN, nullptr, &size), HBA_STATUS_ERROR_NOT_SUPPORTED);
    e.CloseAdapterHandler(h);
}

// One handle goes through a series of losses, and each stage builds on the tree the previous one
// left, so the order of the blocks matters. The handle remembers what it found when opened or last
// refreshed; queries check that against the tree and return an error when the two no longer agree.
TEST(CxsfcFixture, APortThatVanishesBetweenCallsIsAnError) {
    const std::string tree = copyOf("normal");
    const HBA_ENTRYPOINTS e = entriesOver(tree);
    const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
    ASSERT_NE(h, 0u);
    HBA_PORTATTRIBUTES p;
    // Shows that index 0 is good before the removal, so the error below has to come from the
    // removal.
    ASSERT_EQ(e.GetDiscoveredPortAttributesHandler(h, 0, 0, &p), HBA_STATUS_OK);

    // The remote port goes (dev_loss_tmo ran out): an error, not its old values.
    fs::remove_all(tree + "/" + kHost1 + "/rport-1:0-0");
    memset(&p, 0xee, sizeof p);
    // ERROR and not ILLEGAL_INDEX: the handle still counts this port, only its files are gone.
    // After the refresh the same index is refused as illegal.
    EXPECT_EQ(e.GetDiscoveredPortAttributesHandler(h, 0, 0, &p), HBA_STATUS_ERROR);
    EXPECT_EQ(wwnHex(p.PortWWN), "0000000000000000");
    // The vanished port contributes no units, yet the table itself is still read with success.
    EXPECT_TRUE(mappings(e, h).empty());
    // A refresh drops it; the handle stays good.
    e.RefreshInformationHandler(h);
    ASSERT_EQ(e.GetAdapterPortAttributesHandler(h, 0, &p), HBA_STATUS_OK);
    EXPECT_EQ(p.NumberofDiscoveredPorts, 0u);
    EXPECT_EQ(e.GetDiscoveredPortAttributesHandler(h, 0, 0, &p), HBA_STATUS_ERROR_ILLEGAL_INDEX);

    // The host comes back under its number with another WWN: not the port
    // that was opened.
    writeFile(tree, std::string(kHost1) + "/fc_host/host1/port_name", "0x2000020000000c01\n");
    // The host number and the paths are unchanged, so a library that went by them alone would
    // report another port's values through this handle.
    EXPECT_EQ(e.GetAdapterPortAttributesHandler(h, 0, &p), HBA_STATUS_ERROR);
    HBA_PORTSTATISTICS s;
    EXPECT_EQ(e.GetPortStatisticsHandler(h, 0, &s), HBA_STATUS_ERROR);

    // The host goes.
    fs::remove_all(tree + "/" + kHost1);
    HBA_ADAPTERATTRIBUTES a;
    EXPECT_EQ(e.GetAdapterAttributesHandler(h, &a), HBA_STATUS_ERROR);
    EXPECT_EQ(e.GetAdapterPortAttributesHandler(h, 0, &p), HBA_STATUS_ERROR);
    e.RefreshInformationHandler(h);
    // A refresh does not rescue the handle once its host has gone; it stays open but keeps failing
    // until it is closed.
    EXPECT_EQ(e.GetAdapterAttributesHandler(h, &a), HBA_STATUS_ERROR);
    // The adapter list is not tied to the handle and shows the tree as it is now, with host0 left.
    EXPECT_THAT(adapterNames(e), ElementsAre("cxsfc-host0"));
    e.CloseAdapterHandler(h);
    e.CloseAdapterHandler(h);  // twice: nothing
}

// The files are damaged before the adapter is opened. Whatever is wrong with a single attribute,
// the call as a whole succeeds and the field comes back empty, cut or zero.
TEST(CxsfcFixture, EmptyAbsentAndOversizedAttributes) {
    const std::string tree = copyOf("normal");
    const std::string host = std::string(kHost1) + "/fc_host/host1/";
    writeFile(tree, host + "model", std::string(1 << 20, 'M'));           // far past one page
    writeFile(tree, host + "manufacturer", std::string(300, 'V') + "\n");  // past its 64-byte field
    writeFile(tree, host + "speed", std::string(100000, ',') + "10 Gbit\n");
    fs::remove(tree + "/" + host + "serial_number");
    fs::remove(tree + "/" + host + "symbolic_name");
    // The copy may already contain firmware_version, in which case the first mkfifo fails; the
    // file is then removed and mkfifo tried again. Opening a FIFO for reading normally waits for a
    // writer, so a plain open and read would hang the test here.
    ASSERT_EQ(mkfifo((tree + "/" + host + "firmware_version").c_str(), 0600) == 0 ||
                  (fs::remove(tree + "/" + host + "firmware_version"),
                   mkfifo((tree + "/" + host + "firmware_version").c_str(), 0600) == 0),
              true);
    const HBA_ENTRYPOINTS e = entriesOver(tree);
    const HBA_HANDLE h = openNamed(e, "cxsfc-host1");
    HBA_ADAPTERATTRIBUTES a;
    ASSERT_EQ(e.GetAdapterAttributesHandler(h, &a), HBA_STATUS_OK);
    // The field takes 256 bytes: 255 characters and the terminator.
    EXPECT_EQ(std::string(a.Model), std::string(255, 'M'));
    // 300 characters are cut to 63, which leaves the last of the 64 bytes for the terminator.
    EXPECT_EQ(std::string(a.Manufacturer), std::string(63, 'V'));
    EXPECT_STREQ(a.SerialNumber, "");
    EXPECT_STREQ(a.NodeSymbolicName, "");
    EXPECT_STREQ(a.FirmwareVersion, "") << "a FIFO is no attribute and does not block";
    HBA_PORTATTRIBUTES p;
    ASSERT_EQ(e.GetAdapterPortAttributesHandler(h, 0, &p), HBA_STATUS_OK);
    EXPECT_EQ(p.PortSpeed, 0u) << "the speed's name lies past the bound read";
    // The symbolic_name file was removed; it is missing from the port's text as well as from the
    // adapter's NodeSymbolicName above.
    EXPECT_STREQ(p.PortSymbolicName, "");
    e.CloseAdapterHandler(h);
}

TEST(CxsfcFixture, PortsOfOnePciDeviceAreOneAdapterInFunctionOrder) {
    // The two hosts moved under two functions of one PCI device (host0 under
    // function 1, host1 under function 0), and a third host's device folder
    // under another device.
    const std::string tree = copyOf("normal");
    // Host numbers and function numbers are crossed on purpose: if ports were ordered by host
    // number, host0 would come first and the WWN checks below would fail.
    relocate(tree, kHost0, "devices/pci0000:00/0000:00:02.0/0000:03:00.1/host0");
    relocate(tree, kHost1, "devices/pci0000:00/0000:00:02.0/0000:03:00.0/host1");
    // The ids are written under function 0 alone, so the adapter's id has to be found there.
    writeFile(tree, "devices/pci0000:00/0000:00:02.0/0000:03:00.0/vendor", "0x1077\n");
    writeFile(tree, "devices/pci0000:00/0000:00:02.0/0000:03:00.0/device", "0x2532\n");
    const HBA_ENTRYPOINTS e = entriesOver(tree);
    // The name is the PCI address without its function digit, which is what the two hosts have in
    // common.
    EXPECT_THAT(adapterNames(e), ElementsAre("cxsfc-pci-0000:03:00"));
    const HBA_HANDLE h = openNamed(e, "cxsfc-pci-0000:03:00");
    ASSERT_NE(h, 0u);
    HBA_ADAPTERATTRIBUTES a;
    ASSERT_EQ(e.GetAdapterAttributesHandler(h, &a), HBA_STATUS_OK);
    EXPECT_EQ(a.NumberOfPorts, 2u);
    // The device id fills the upper 16 bits and the vendor id the lower: 0x2532 << 16 | 0x1077.
    EXPECT_EQ(a.VendorSpecificID, 0x25321077u);
    EXPECT_EQ(wwnHex(a.NodeWWN), "1000020000000a01") << "function 0's port first";
    HBA_PORTATTRIBUTES p0, p1;
    ASSERT_EQ(e.GetAdapterPortAttributesHandler(h, 0, &p0), HBA_STATUS_OK);
    ASSERT_EQ(e.GetAdapterPortAttributesHandler(h, 1, &p1), HBA_STATUS_OK);
    // Port 0 is host1, which sits under function 0, and port 1 is host0 under function 1.
    EXPECT_EQ(wwnHex(p0.PortWWN), "2000020000000a01");
    EXPECT_EQ(wwnHex(p1.PortWWN), "2000020000000b01");
    // Mappings of every port of the adapter, port by port.
    EXPECT_EQ(mappings(e, h).size(), 3u);
    e.CloseAdapterHandler(h);
}

// Fills the handle table to its limit, then frees one place and takes it again. Closing is what
// ends a handle: FreeLibraryHandler leaves it usable.
TEST(CxsfcFixture, HandlesStayValidUntilClosedAndAreBounded) {
    const HBA_ENTRYPOINTS e = entriesOver(recorded("normal"));
    const HBA_HANDLE first = openNamed(e, "cxsfc-host1");
    ASSERT_NE(first, 0u);
    e.FreeLibraryHandler();
    HBA_ADAPTERATTRIBUTES a;
    EXPECT_EQ(e.GetAdapterAttributesHandler(first, &a), HBA_STATUS_OK) << "valid after FreeLibrary";
    std::vector<HBA_HANDLE> handles{first};
    // Starts at 1 because first already occupies one place, so the loop ends with exactly
    // kMaxOpenHandles open.
    for (unsigned i = 1; i < cxsfc::kMaxOpenHandles; ++i) {
        const HBA_HANDLE h = openNamed(e, "cxsfc-host0");
        ASSERT_NE(h, 0u);
        // A handle has to fit in 16 bits, though its type is wider.
        ASSERT_LE(h, 0xFFFFu);
        handles.push_back(h);
    }
    EXPECT_EQ(openNamed(e, "cxsfc-host0"), 0u) << "no more than the table holds";
    // One close has to free exactly the place that the next open needs.
    e.CloseAdapterHandler(handles[5]);
    const HBA_HANDLE again = openNamed(e, "cxsfc-host0");
    EXPECT_NE(again, 0u);
    // Index 5 is left out because its handle is closed, so its value may be given out again. The
    // others are still open and must not be repeated.
    for (size_t i = 0; i < handles.size(); ++i)
        if (i != 5) {
            EXPECT_NE(handles[i], again) << "never a handle in use";
        }
    // This list still contains the handle closed above. If its value was given out again, this
    // loop closes it and the last close finds nothing left to do, which is allowed.
    for (HBA_HANDLE h : handles) e.CloseAdapterHandler(h);
    e.CloseAdapterHandler(again);
}

}  // namespace
