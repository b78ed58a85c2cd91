// Diagnostic dumps: the texts byte for byte, vendor fields without a
// terminator, 64-bit counters, and mapping tables whose count exceeds the
// block that holds them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "publisher.h"
#include "sample_records.h"
#include "snia_util_dump.h"
#include "snia_util_publish.h"
#include "snia_util_trace.h"
#include "test_support.h"

namespace {

using cxstest::atLevel;
using cxstest::wwnOf;

// Sets the process-wide process.dflag to 1 for each test and puts back the value it found, so a
// level left behind by one test can't change what the next one prints.
class Dump : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = process.dflag.load();
        process.dflag.store(1);
    }
    void TearDown() override { process.dflag.store(saved_); }

private:
    // The flag as SetUp found it. TearDown writes it back even after a failed ASSERT, because
    // gtest still runs TearDown then.
    int saved_ = 0;
};

// Shared by the direct dump test and the publisher test, so a change to a label or its padding
// must be made only here. The spaces after a label without a value are part of the byte-for-byte
// match.
const char kAdapterDump[] =
    "\n"
    "\tManufacturer:        QLogic Corporation\n"
    "\tSerialNumber:        S123\n"
    "\tModel:               QLA2340\n"
    "\tModelDescription:    2 Gb PCI-X HBA\n"
    "\tNode WWN:            200000E08B0A1B2C\n"
    "\tNodeSymbolicName:    \n"
    "\tHardwareVersion:     2.0\n"
    "\tDriverVersion:       8.00.02\n"
    "\tOptionROMVersion:    1.43\n"
    "\tFirmwareVersion:     3.03.19\n"
    "\tVendorSpecificID:    4215\n"
    "\tNumberOfPorts:       2\n";

TEST_F(Dump, AdapterAttributes) {
    hba_AdapterAttributes a = cxstest::sampleAdapter("");
    EXPECT_EQ(atLevel(1, [&] { PrintHbaAttr(&a); }), kAdapterDump);
    EXPECT_EQ(atLevel(0, [&] { PrintHbaAttr(&a); }), "");
}

// The publishers' dump form prints each record's heading and its dump, at
// level 1 only, whatever the latency kept.
TEST_F(Dump, PublisherDumpFormPrintsHeadingAndRecord) {
    hba_AdapterAttributes a = cxstest::sampleAdapter("");
    HBA_PORTATTRIBUTES p = cxstest::samplePort();
    // The expected port text is taken from PrintPortAttr itself, so this test checks only the
    // heading and the order; PortAttributes pins the port text literally. The ASSERT below keeps
    // an empty dump from reducing the comparison to the heading alone.
    const std::string portDump = atLevel(1, [&] { PrintPortAttr(&p); });
    ASSERT_NE(portDump, "");
    Publisher dumps;
    // The closures capture the records and the publisher by reference and run twice per case, at
    // level 1 and at level 0, so both must outlive the loop.
    const struct {
        const char *name;
        std::function<void()> publish;
        std::string expected;
    } cases[] = {
        {"adapter", [&] { populateAdapterAttributes(dumps, &a, 2, 1500.0); },
         std::string("\n\tPORT Attributes for HBA 2\n\n") + kAdapterDump},
        {"port", [&] { populateAdapterPortAttributes(dumps, &p, 2, 1); },
         "\n\tPORT Attributes for HBA 2, Port 1\n\n" + portDump},
        {"discovered port", [&] { populateAdapterDiscoveredPortAttributes(dumps, &p, 2, 1, 7); },
         "\n\tPORT Attributes for HBA 2, Port 1, DiscoveredPort 7\n\n" + portDump},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(atLevel(1, c.publish), c.expected);
        EXPECT_EQ(atLevel(0, c.publish), "");
    }
    // A null record prints nothing, not even the heading, and a level as high as 8 does not change
    // that.
    EXPECT_EQ(atLevel(8, [&] { populateAdapterAttributes(dumps, nullptr, 0, 0.0); }), "");
}

// A vendor that fills a field to its end without a terminator: the dump
// stops at the field's end instead of running into the next one.
TEST_F(Dump, UnterminatedVendorFields) {
    hba_AdapterAttributes a = cxstest::sampleAdapter("");
    memset(a.Manufacturer, 'M', sizeof a.Manufacturer);
    memset(a.FirmwareVersion, 'F', sizeof a.FirmwareVersion);
    std::string out = atLevel(1, [&] { PrintHbaAttr(&a); });
    // The match runs from the label through exactly 64 letters to the newline and the next label,
    // so one character too many or too few fails it. The firmware field below is checked the same
    // way at 256.
    EXPECT_NE(out.find("\tManufacturer:        " + std::string(64, 'M') + "\n\tSerialNumber:        S123\n"),
              std::string::npos);
    EXPECT_NE(out.find("\tFirmwareVersion:     " + std::string(256, 'F') + "\n\tVendorSpecificID:    4215\n"),
              std::string::npos);

    // The two 256-byte names print on neighbouring lines, so a single search covers the end of
    // both. Everything else in the record stays zero.
    HBA_PORTATTRIBUTES p{};
    memset(p.PortSymbolicName, 'S', sizeof p.PortSymbolicName);
    memset(p.OSDeviceName, 'O', sizeof p.OSDeviceName);
    out = atLevel(1, [&] { PrintPortAttr(&p); });
    EXPECT_NE(out.find("\tPortSymbolicName:    " + std::string(256, 'S') + "\n\tOSDeviceName:        " +
                       std::string(256, 'O') + "\n\tPortSupportedSpeed:  "),
              std::string::npos);
}

TEST_F(Dump, PortAttributes) {
    // The sample port without FC-4 types, with another name, speeds and count.
    HBA_PORTATTRIBUTES p = cxstest::samplePort();
    // With both FC-4 type sets zeroed, the expected text goes from PortSupportedCOS straight to
    // PortSymbolicName.
    p.PortSupportedFc4Types = HBA_FC4TYPES{};
    p.PortActiveFc4Types = HBA_FC4TYPES{};
    SET_TEXT(p, PortSymbolicName, "port zero");
    // Speeds print as a set of bits: 6 is 2 + 4 and gives "2Gig  10Gig  ", while a PortSpeed of 0
    // leaves only the label and its padding.
    p.PortSupportedSpeed = 6;
    p.PortSpeed = 0;
    p.NumberofDiscoveredPorts = 3;
    const char expected[] =
        "\n"
        "\tNode WWN:            200000E08B0A1B2C\n"
        "\tPort WWN:            210000E08B0A1B2C\n"
        "\tPortFcId:            0x10200\n"
        "\tPortType:            NPORT\n"
        "\tPortState:           ONLINE\n"
        "\tPortSupportedCOS:    C\n"
        "\tPortSymbolicName:    port zero\n"
        "\tOSDeviceName:        /dev/fc0\n"
        "\tPortSupportedSpeed:  2Gig  10Gig  \n"
        "\tPortSpeed:           \n"
        "\tPortMaxFrameSize:    2048\n"
        "\tFabricName:          100000051E000001\n"
        "\tNumDiscoveredPorts:  3\n";
    EXPECT_EQ(atLevel(1, [&] { PrintPortAttr(&p); }), expected);
    EXPECT_EQ(atLevel(0, [&] { PrintPortAttr(&p); }), "");
    // At level 7 the converted texts carry their raw values.
    std::string raw = atLevel(7, [&] { PrintPortAttr(&p); });
    // Level 7 appends the number in parentheses after the converted name, so the lines differ from
    // the level 1 text and are searched for separately.
    EXPECT_NE(raw.find("\tPortType:            NPORT (5)\n\tPortState:           ONLINE (2)\n"), std::string::npos);
}

TEST_F(Dump, PortSpeedAndWWN) {
    // Bits 1, 2 and 4 each add a name followed by two spaces, in that order, so 3 gives "1Gig
    // 2Gig  ". A value with none of these bits, such as 0 or 8, still ends the line.
    const struct {
        HBA_UINT32 speed;
        const char *text;
    } cases[] = {{0, "\n"},
                 {1, "1Gig  \n"},
                 {2, "2Gig  \n"},
                 {3, "1Gig  2Gig  \n"},
                 {4, "10Gig  \n"},
                 {6, "2Gig  10Gig  \n"},
                 {7, "1Gig  2Gig  10Gig  \n"},
                 {8, "\n"}};
    for (const auto &c : cases) EXPECT_EQ(atLevel(1, [&] { PrintPortSpeed(c.speed); }), c.text) << c.speed;
    // The bytes 0x00 and 0x0a check that each byte keeps two digits and that letters are upper
    // case. PrintWWN adds no newline; the caller's line supplies it.
    HBA_WWN w = wwnOf({0x00, 0x0a, 0xb0, 0xff, 0x01, 0x23, 0x45, 0x67});
    EXPECT_EQ(atLevel(1, [&] { PrintWWN(w.wwn); }), "000AB0FF01234567");
}

TEST_F(Dump, PortStatisticsUseAll64Bits) {
    HBA_PORTSTATISTICS s{};
    // Needs more than 32 bits: cut to its low half it would print 0x3456789A. In the same way
    // TxWords, 0x100000000, would shrink to 0x0.
    s.SecondsSinceLastReset = 0x123456789ALL;
    s.TxFrames = 0xFFFFFFFFLL;
    s.TxWords = 0x100000000LL;
    s.RxFrames = 0;
    // The fields are signed but print as unsigned hex, so -1 must appear as sixteen F digits and
    // not with a minus sign.
    s.RxWords = -1;
    // The values 1 to 7 are all different, so two counters printed under each other's label would
    // fail the comparison.
    s.LIPCount = 1;
    s.NOSCount = 2;
    s.ErrorFrames = 3;
    s.DumpedFrames = 4;
    s.LinkFailureCount = 5;
    s.LossOfSyncCount = 6;
    s.LossOfSignalCount = 7;
    s.PrimitiveSeqProtocolErrCount = 0x7FFFFFFFFFFFFFFFLL;
    s.InvalidTxWordCount = 0xABCDEF;
    s.InvalidCRCCount = 0x10;
    const char expected[] =
        "\t\tSeconds Since Last Reset: 0x123456789A\n"
        "\t\tNo. of Transmitted Frames: 0xFFFFFFFF\n"
        "\t\tNo. of Transmitted Words: 0x100000000\n"
        "\t\tNo. of Received Frames: 0x0\n"
        "\t\tNo. of Received Words: 0xFFFFFFFFFFFFFFFF\n"
        "\t\tLIP Count: 0x1\n"
        "\t\tNOS Count: 0x2\n"
        "\t\tNo. of Error Frames: 0x3\n"
        "\t\tNo. of Dumped Frames: 0x4\n"
        "\t\tLink Failure Count: 0x5\n"
        "\t\tLoss of Sync Count: 0x6\n"
        "\t\tLoss of Signal Count: 0x7\n"
        "\t\tPrimitive Seq Protocol Error Count: 0x7FFFFFFFFFFFFFFF\n"
        "\t\tInvalid Tx Word Count: 0xABCDEF\n"
        "\t\tInvalid CRC Count: 0x10\n";
    // This is the PrintHbaAttr overload for port statistics, chosen by the pointer type; the
    // adapter tests call the same name with adapter attributes.
    EXPECT_EQ(atLevel(1, [&] { PrintHbaAttr(&s); }), expected);
    EXPECT_EQ(atLevel(0, [&] { PrintHbaAttr(&s); }), "");
}

// A block with room for exactly `room` entries (heap, so ASan sees any read
// past it) and a count field that may claim more.
struct MappingBlock {
    // Owned by the block: allocated in the constructor and freed in the destructor, so a block
    // must not be copied.
    HBA_FCPTARGETMAPPING *table;
    explicit MappingBlock(HBA_UINT32 room, HBA_UINT32 count) {
        // The struct itself already has space for one entry, so room 3 adds two more. The test for
        // room > 1 keeps room 0 from wrapping the unsigned room - 1 to 4294967295.
        size_t size = sizeof(HBA_FCPTARGETMAPPING) + (room > 1 ? room - 1 : 0) * sizeof(HBA_FCPSCSIENTRY);
        table = static_cast<HBA_FCPTARGETMAPPING *>(calloc(1, size));
        // Stored as given, independent of room. The loop below fills room entries, so a larger
        // count never makes the constructor write past the block.
        table->NumberOfEntries = count;
        for (HBA_UINT32 k = 0; k < room; ++k) {
            HBA_FCPSCSIENTRY &e = table->entry[k];
            snprintf(e.ScsiId.OSDeviceName, sizeof e.ScsiId.OSDeviceName, "/dev/sd%u", k);
            e.ScsiId.ScsiBusNumber = 0;
            e.ScsiId.ScsiTargetNumber = 1;
            // The LUN and the FCP LUN both grow with k, which makes the printed lines
            // distinguishable; bus and target stay 0 and 1 so that tests can count lines by " 000
            // 001 ".
            e.ScsiId.ScsiOSLun = k;
            // The mapping table prints this in decimal, while the port dump shows the same number
            // as 0x10200.
            e.FcpId.FcId = 66048;
            e.FcpId.NodeWWN = wwnOf({0x50, 0x06, 0x04, 0x84, 0x3E, 0x4F, 0x1A, 0x2B});
            e.FcpId.PortWWN = wwnOf({0x50, 0x06, 0x04, 0x84, 0x3E, 0x4F, 0x1A, 0x2C});
            // Printed as two 32-bit halves, low half first: entry 1 reads 0x55667789 11223344.
            e.FcpId.FcpLun = 0x1122334455667788ULL + k;
        }
    }
    ~MappingBlock() { free(table); }
};

const char kMappingHeading[] =
    "\tOS DEVICE NAME  BUS/TGT/LUN  FC ID     NODE WWN         PORT WWN           FCP LUN\n";


TEST_F(Dump, MappingTableLines) {
    // Names are right-aligned in 15 columns, so /dev/sd0 gets seven spaces after the tab. Unlike
    // the port dump, WWNs are in lower case here.
    MappingBlock block(2, 2);
    std::string expected = std::string(kMappingHeading) +
                           "\t       /dev/sd0 000 001 000 66048 500604843e4f1a2b 500604843e4f1a2c  0x55667788 11223344\n"
                           "\t       /dev/sd1 000 001 001 66048 500604843e4f1a2b 500604843e4f1a2c  0x55667789 11223344\n";
    EXPECT_EQ(atLevel(1, [&] { PrintFcpTargetMapping(block.table, 2); }), expected);
    EXPECT_EQ(atLevel(0, [&] { PrintFcpTargetMapping(block.table, 2); }), "");
}

TEST_F(Dump, MappingTableWithoutEntries) {
    // The one entry is filled in, but a count of 0 decides: the note replaces both heading and
    // lines. A null table prints nothing at all.
    MappingBlock block(1, 0);
    EXPECT_EQ(atLevel(1, [&] { PrintFcpTargetMapping(block.table, 1); }),
              "\n\t\t***>>> NOTE: No FCP Target Mapping Entries!\n\n");
    EXPECT_EQ(atLevel(1, [&] { PrintFcpTargetMapping(nullptr, 1); }), "");
}

TEST_F(Dump, MappingTableOf300Entries) {
    MappingBlock block(300, 300);
    std::string out = atLevel(1, [&] { PrintFcpTargetMapping(block.table, 300); });
    // rfind from position 0 can match only at the very start, so this checks that the output
    // begins with the heading.
    EXPECT_EQ(out.rfind(kMappingHeading, 0), 0u);
    EXPECT_EQ(cxstest::countStarts(out, " 000 001 "), 300u);
    size_t lines = 0;
    for (char c : out) lines += c == '\n';
    EXPECT_EQ(lines, 301u);  // heading and one line per entry
    EXPECT_NE(out.find(" /dev/sd299 000 001 299 66048 "), std::string::npos);
}

// The count is the vendor's word: only the entries the block holds print.
TEST_F(Dump, MappingCountBeyondTheBlock) {
    // The number of lines is the smaller of room and count, and the note gives count minus room: 5
    // - 1 = 4, and 1000000 - 3 = 999997. Without an excess there is no note.
    const struct {
        HBA_UINT32 room, count;
        size_t lines;
        const char *note;
    } cases[] = {
        {1, 5, 1, "\t(4 more entries counted than the table holds; not shown)\n"},
        {3, 1000000, 3, "\t(999997 more entries counted than the table holds; not shown)\n"},
        {3, 3, 3, nullptr},
        {4, 2, 2, nullptr},  // a block larger than the count: the count holds
    };
    for (const auto &c : cases) {
        MappingBlock block(c.room, c.count);
        // The second argument is the number of entries the block can hold, passed separately
        // because the count inside the table may exceed it.
        std::string out = atLevel(1, [&] { PrintFcpTargetMapping(block.table, c.room); });
        EXPECT_EQ(cxstest::countStarts(out, " 000 001 "), c.lines) << c.room << "/" << c.count;
        if (c.note)
            EXPECT_NE(out.find(c.note), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("more entries"), std::string::npos) << out;
    }
}

TEST_F(Dump, MappingDeviceNameWithoutTerminator) {
    MappingBlock block(1, 1);
    memset(block.table->entry[0].ScsiId.OSDeviceName, 'd', 256);
    std::string out = atLevel(1, [&] { PrintFcpTargetMapping(block.table, 1); });
    // A name wider than its column prints in full without padding, and the bus number must follow
    // after exactly 256 letters.
    EXPECT_NE(out.find("\t" + std::string(256, 'd') + " 000 001 000 66048 "), std::string::npos);
}

}  // namespace
