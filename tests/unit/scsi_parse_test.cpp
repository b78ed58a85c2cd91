// Parsers of INQUIRY, vital product data and READ CAPACITY answers, in test
// mode (nothing published, null helper): their traces, the vendor flags and
// the serial texts, and the bounds kept on every record read.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cxsniahba_scsi.h"
#include "publisher.h"
#include "publisher_host.h"
#include "snia_util_keys.h"
#include "test_support.h"

namespace {

using cxstest::atLevel;

// The identity of unit a/p/d/l through the dump form: nothing published.
int standardAttrs(const InquiryReply *reply, unsigned int a, unsigned int p, unsigned int d,
                  unsigned int l, int *symmetrix, int *clariion) {
    PropertyKeys keys = PropertyKeys::unit(a, p, d, l);
    Publisher dumps;
    return PopulateStandardLUNAttrs(reply, keys, dumps, symmetrix, clariion);
}

// The capacity of unit A0P0DP0L0 through the dump form, or through a host
// form without a helper (nothing can be published, no dump is traced).
void capacity(const ReadCapacityReply *cap, bool dumps) {
    PropertyKeys keys("A0P0DP0L0");
    const HostTarget noHelper{nullptr, nullptr};
    Publisher out = dumps ? Publisher() : Publisher(&noHelper);
    PopuLateCapacityData(cap, out, keys);
}

// A heap record of exactly 255 bytes, so that AddressSanitizer sees any read
// past its end.
std::unique_ptr<InquiryReply> record(const std::vector<unsigned char> &bytes) {
    std::unique_ptr<InquiryReply> r(new InquiryReply);
    memset(r->data, 0, sizeof r->data);
    memcpy(r->data, bytes.data(), std::min(bytes.size(), sizeof r->data));
    return r;
}

std::vector<unsigned char> standardData(unsigned char byte0, const std::string &vendor, const std::string &product,
                                        const std::string &revision) {
    std::vector<unsigned char> b(36, 0);
    b[0] = byte0;
    memcpy(&b[8], vendor.data(), std::min<size_t>(vendor.size(), 8));
    memcpy(&b[16], product.data(), std::min<size_t>(product.size(), 16));
    memcpy(&b[32], revision.data(), std::min<size_t>(revision.size(), 4));
    return b;
}

// ---- standard INQUIRY data ----

struct VendorCase {
    const char *name;
    std::string vendor, product;
    int clariion, symmetrix;
    const char *vendorTrace, *productTrace;
};

class StandardAttrs : public ::testing::TestWithParam<VendorCase> {};

TEST_P(StandardAttrs, SetsTheVendorFlagsAndTracesTheFieldsAsReceived) {
    const VendorCase &c = GetParam();
    auto r = record(standardData(0x00, c.vendor, c.product, "5670"));
    int symmetrix = 0, clariion = 0;
    std::string out = atLevel(8, [&] {
        EXPECT_EQ(0, standardAttrs(r.get(), 0, 0, 0, 0, &symmetrix, &clariion));
    });
    EXPECT_EQ(c.clariion, clariion);
    EXPECT_EQ(c.symmetrix, symmetrix);
    EXPECT_NE(std::string::npos, out.find(c.vendorTrace)) << out;
    EXPECT_NE(std::string::npos, out.find(c.productTrace)) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Vendors, StandardAttrs,
    ::testing::Values(
        VendorCase{"Clariion", "DGC     ", "RAID 5          ", 1, 0, "\tVendor ID is: DGC     \n",
                   "\tProduct ID is: RAID 5          \n"},
        VendorCase{"Symmetrix", "EMC     ", "SYMMETRIX       ", 0, 1, "\tVendor ID is: EMC     \n",
                   "\tProduct ID is: SYMMETRIX       \n"},
        // The product is CLARiiON before the Symmetrix test sees it.
        VendorCase{"DgcSymmetrix", "DGC     ", "SYMMETRIX       ", 1, 0, "\tVendor ID is: DGC     \n",
                   "\tProduct ID is: SYMMETRIX       \n"},
        VendorCase{"OtherVendorSymmetrix", "HITACHI ", "SYMMETRIX       ", 0, 0, "\tVendor ID is: HITACHI \n",
                   "\tProduct ID is: SYMMETRIX       \n"},
        VendorCase{"EmcOther", "EMC     ", "INVISTA         ", 0, 0, "\tVendor ID is: EMC     \n",
                   "\tProduct ID is: INVISTA         \n"},
        VendorCase{"Blanks", "        ", "                ", 0, 0, "\tVendor ID is:         \n",
                   "\tProduct ID is:                 \n"},
        // Texts end at their first zero byte.
        VendorCase{"ShortTexts", std::string("AB\0\0\0\0\0\0", 8), std::string("XY\0Z", 4), 0, 0,
                   "\tVendor ID is: AB\n", "\tProduct ID is: XY\n"}),
    [](const ::testing::TestParamInfo<VendorCase> &info) { return std::string(info.param.name); });

TEST(StandardAttrsTrace, ShowsHeaderTypeRevisionAndLatencyByteForByte) {
    std::vector<unsigned char> b = standardData(0x01, "QUANTUM ", "DLT7000         ", "2150");
    b[2] = 0x05;
    b[3] = 0x02;
    b[4] = 0x1F;
    auto r = record(b);
    int symmetrix = 0, clariion = 0;
    std::string out = atLevel(8, [&] {
        standardAttrs(r.get(), 1, 2, 3, 4, &symmetrix, &clariion);
    });
    EXPECT_EQ(0u, out.find("\tSCSI Inquiry Header = 0x01 00 05 02 1f 00 00 00 \n\n\tScsiDevType is: 0x1\n")) << out;
    EXPECT_NE(std::string::npos, out.find("\tFW Revision = 2150\n")) << out;
    // The Linux timer measures nothing: "%3.0f" of zero.
    EXPECT_NE(std::string::npos, out.find("\tLUN S_TIM_A1P2DP3L4 Latency is   0\n")) << out;
    // Nothing below level 6 is printed: the fields are fine detail.
    EXPECT_EQ("", atLevel(5, [&] {
                  standardAttrs(r.get(), 1, 2, 3, 4, &symmetrix, &clariion);
              }));
}

TEST(StandardAttrsTrace, EachDetailLineFromItsOwnLevelOn) {
    auto r = record(standardData(0x01, "QUANTUM ", "DLT7000         ", "2150"));
    const char kHeader[] = "\tSCSI Inquiry Header = 0x01 00 00 00 00 00 00 00 \n\n";
    const char kTypeText[] = "\tScsiDevType is: Sequencial-Access (1)\n";
    const char kLatency[] = "\tLUN S_TIM_A0P0DP0L0 Latency is   0\n";
    const struct {
        int level;
        bool latency, header, typeText;
    } cases[] = {
        {5, false, false, false}, {6, true, false, false}, {7, true, true, false}, {8, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        std::string out = atLevel(c.level, [&] {
            standardAttrs(r.get(), 0, 0, 0, 0, nullptr, nullptr);
        });
        EXPECT_EQ(c.latency, out.find(kLatency) != std::string::npos) << out;
        EXPECT_EQ(c.header, out.find(kHeader) != std::string::npos) << out;
        EXPECT_EQ(c.typeText, out.find(kTypeText) != std::string::npos) << out;
        EXPECT_EQ(c.header, atLevel(c.level, [&] { traceInquiryHeader(r.get()); }) == kHeader);
    }
}

TEST(StandardAttrsTrace, RevisionFillingItsFieldIsCutAtFourCharacters) {
    // Bytes 36 on are vendor-specific: the revision must not run into them.
    std::vector<unsigned char> b = standardData(0x00, "ACME    ", "DISK            ", "1234");
    b.resize(60, 'Q');
    auto r = record(b);
    std::string out = atLevel(6, [&] {
        standardAttrs(r.get(), 0, 0, 0, 0, nullptr, nullptr);
    });
    EXPECT_NE(std::string::npos, out.find("\tFW Revision = 1234\n")) << out;
    EXPECT_NE(std::string::npos, out.find("\tProduct ID is: DISK            \n")) << out;
}

// ---- vital product data ----

struct SerialCase {
    const char *name;
    uint32_t page;
    std::string pageHex;   // the record's first bytes
    std::string before;    // the output text before the call
    std::string expected;  // the output text after it
    int level;
    std::string trace;  // expected somewhere in the output ("" : nothing printed)
};

std::vector<unsigned char> hex(const std::string &h) { return cxstest::fromHex(h); }

class SerialNumber : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialNumber, ExtractsTheTextWithinTheRecord) {
    const SerialCase &c = GetParam();
    auto r = record(hex(c.pageHex));
    char out[256];
    memset(out, 'x', sizeof out);
    memcpy(out, c.before.c_str(), c.before.size() + 1);
    std::string trace = atLevel(c.level, [&] { GetSerialNoFromInqData(r.get(), c.page, out); });
    EXPECT_EQ(c.expected, std::string(out));
    if (c.trace.empty())
        EXPECT_EQ("", trace);
    else
        EXPECT_NE(std::string::npos, trace.find(c.trace)) << trace;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SerialNumber,
    ::testing::Values(
        // Page 0x80: length 10 with two leading blanks kept.
        SerialCase{"UnitSerialLeadingBlanks", 0x80, "00 80 00 0a 2020 4b 31 32 33 34 35 36 37", "old", "  K1234567",
                   6, "\tUnit Serial Number:   K1234567\n"},
        SerialCase{"UnitSerialStopsAtZero", 0x80, "00 80 00 08 41 42 43 00 44 45 46 47", "old", "ABC", 6,
                   "\tUnit Serial Number: ABC\n"},
        SerialCase{"UnitSerialLengthBound", 0x80, "00 80 00 03 41 42 43 44 45", "old", "ABC", 6,
                   "\tUnit Serial Number: ABC\n"},
        SerialCase{"UnitSerialEmpty", 0x80, "00 80 00 00 41 42", "old", "", 2, ""},
        // Its length is bytes 2 and 3 as well: a page announcing 0x0104 bytes
        // keeps all the serial bytes it holds, not the low byte's four.
        SerialCase{"UnitSerialTwoBytePageLength", 0x80, "00 80 01 04 53 45 52 49 41 4c 31", "old", "SERIAL1", 6,
                   "\tUnit Serial Number: SERIAL1\n"},
        // Page 0x83, code set 1 (binary): hex digits of the first descriptor.
        SerialCase{"BinaryIdentifier", 0x83, "00 83 00 0c 01 03 00 08 60 06 01 60 ab cd ef 01", "old",
                   "60060160ABCDEF01", 6, "\tUnique LUN Serial Number: 60060160ABCDEF01\n"},
        SerialCase{"AsciiIdentifier", 0x83, "00 83 00 07 02 01 00 03 41 42 43", "old", "ABC", 6,
                   "\tUnique LUN Serial Number: ABC\n"},
        SerialCase{"AsciiZeroBytesDropped", 0x83, "00 83 00 08 02 01 00 04 41 00 42 43", "old", "ABC", 6,
                   "\tUnique LUN Serial Number: ABC\n"},
        // Longer than a word, zero bytes inside and at the end of a word.
        SerialCase{"AsciiLongZeroBytesDropped", 0x83,
                   "00 83 00 1a 02 01 00 16 41 42 43 00 45 46 47 48 49 4a 4b 4c 00 4e 4f 50 51 52 53 54 55 00", "old",
                   "ABCEFGHIJKLNOPQRSTU", 6, "\tUnique LUN Serial Number: ABCEFGHIJKLNOPQRSTU\n"},
        SerialCase{"CodeSetZeroEmpty", 0x83, "00 83 00 07 00 01 00 03 41 42 43", "old", "", 2, ""},
        SerialCase{"IdentifierTypeZeroNoTrace", 0x83, "00 83 00 06 01 00 00 02 12 34", "old", "1234", 6, ""},
        SerialCase{"IdentifierTypeAboveFourKept", 0x83, "00 83 00 06 01 05 00 02 12 34", "old", "1234", 2,
                   "\t\nUnique LUN serial number is not valid\n"},
        SerialCase{"NoDescriptorLeavesOutput", 0x83, "00 83 00 00", "old", "old", 2, ""},
        // The page length is bytes 2 and 3: a page longer than 255 bytes
        // (0x0104) is walked within the reply, not as one of 4 bytes.
        SerialCase{"TwoBytePageLength", 0x83, "00 83 01 04 02 01 00 03 41 42 43", "old", "ABC", 6,
                   "\tUnique LUN Serial Number: ABC\n"},
        // Walked up to the reply's end, where the page is cut.
        SerialCase{"LongestPageLength", 0x83, "00 83 ff ff 01 03 00 02 ab cd", "old", "ABCD", 2,
                   "GetSerialNoFromInqData:Error: Device identification descriptor at byte 254 runs past the reply; "
                   "not used.\n"},
        // Later descriptors serve the trace only.
        SerialCase{"FirstDescriptorWins", 0x83, "00 83 00 0d 02 01 00 03 41 42 43 01 03 00 02 ab cd", "old", "ABC",
                   6, "\tUnique LUN Serial Number: ABCD\n"}),
    [](const ::testing::TestParamInfo<SerialCase> &info) { return std::string(info.param.name); });

// The flag that lets a serial text skip the repair check on its way to the
// JVM: true only when the page wrote the text and no byte of it is 0x80 or
// more. A wrong true would hand the JVM bytes that are not modified UTF-8.
TEST(SerialNumberSevenBit, TrueOnlyForATextWrittenWithoutHighBytes) {
    const struct {
        const char *name;
        uint32_t page;
        const char *pageHex;
        const char *expected;
        bool sevenBit;
    } cases[] = {
        {"UnitSerialPlain", 0x80, "00 80 00 04 41 42 43 44", "ABCD", true},
        {"UnitSerialHighByte", 0x80, "00 80 00 04 41 c3 a9 44", "A\xc3\xa9" "D", false},
        // Longer than eight bytes: read a word at a time up to the word holding the zero.
        {"UnitSerialLongPlain", 0x80, "00 80 00 0c 41 42 43 44 45 46 47 48 49 00 4a 4b", "ABCDEFGHI", true},
        {"UnitSerialHighByteInTheFirstWord", 0x80, "00 80 00 0c 41 42 43 44 45 46 47 c3 48 00 4a 4b",
         "ABCDEFG\xc3" "H", false},
        {"UnitSerialHighByteAfterTheZero", 0x80, "00 80 00 0a 41 42 00 44 45 46 47 48 e9 4a", "AB", true},
        {"BinaryIdentifierIsHex", 0x83, "00 83 00 08 01 03 00 04 ff 80 00 7f", "FF80007F", true},
        {"AsciiIdentifierPlain", 0x83, "00 83 00 07 02 01 00 03 41 42 43", "ABC", true},
        {"AsciiIdentifierHighByte", 0x83, "00 83 00 07 02 01 00 03 41 e9 43", "A\xe9" "C", false},
        // Only the first descriptor's text is the serial; a later one's bytes do not count.
        {"LaterDescriptorHighByte", 0x83, "00 83 00 0e 02 01 00 03 41 42 43 02 01 00 03 e9 e9 e9", "ABC", true},
        // Nothing written: out is left as it was, whatever it holds.
        {"NoDescriptor", 0x83, "00 83 00 00", "", false},
        {"SupportedPagesWritesNothing", 0x00, "00 00 00 02 80 83", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = record(hex(c.pageHex));
        char out[256];
        out[0] = '\0';
        bool sevenBit = !c.sevenBit;
        atLevel(0, [&] { sevenBit = GetSerialNoFromInqData(r.get(), c.page, out); });
        EXPECT_EQ(std::string(c.expected), std::string(out));
        EXPECT_EQ(c.sevenBit, sevenBit);
    }
}

TEST(SerialNumberBounds, DescriptorRunningPastTheRecordIsNotUsed) {
    // Page length 255, one descriptor claiming 255 identifier bytes from
    // byte 8: it would end at byte 263 of a 255-byte record.
    std::vector<unsigned char> b(255, 0x41);
    b[0] = 0;
    b[1] = 0x83;
    b[2] = 0;
    b[3] = 0xFF;
    b[4] = 0x02;
    b[5] = 0x01;
    b[6] = 0;
    b[7] = 0xFF;
    auto r = record(b);
    char out[256] = "old";
    std::string trace = atLevel(2, [&] { GetSerialNoFromInqData(r.get(), 0x83, out); });
    EXPECT_STREQ("old", out);
    EXPECT_EQ("GetSerialNoFromInqData:Error: Device identification descriptor at byte 4 runs past the reply; not used.\n", trace);
}

TEST(SerialNumberBounds, SecondDescriptorPastTheRecordKeepsTheFirst) {
    std::vector<unsigned char> b(255, 0);
    const unsigned char head[] = {0x00, 0x83, 0x00, 0xFF, 0x02, 0x01, 0x00, 0x02, 'O', 'K', 0x01, 0x03, 0x00, 0xF8};
    memcpy(b.data(), head, sizeof head);
    auto r = record(b);
    char out[256] = "old";
    std::string trace = atLevel(2, [&] { GetSerialNoFromInqData(r.get(), 0x83, out); });
    EXPECT_STREQ("OK", out);
    EXPECT_EQ("GetSerialNoFromInqData:Error: Device identification descriptor at byte 10 runs past the reply; not used.\n", trace);
}

TEST(SerialNumberBounds, LongBinaryIdentifierIsCutToTheText) {
    // 200 identifier bytes need 400 digits; the text holds 255 characters.
    std::vector<unsigned char> b(255, 0xAB);
    const unsigned char head[] = {0x00, 0x83, 0x00, 204, 0x01, 0x08, 0x00, 200};
    memcpy(b.data(), head, sizeof head);
    auto r = record(b);
    char out[256];
    memset(out, 'x', sizeof out);
    out[0] = '\0';
    std::string trace = atLevel(2, [&] { GetSerialNoFromInqData(r.get(), 0x83, out); });
    std::string text(out);
    EXPECT_EQ(254u, text.size());
    EXPECT_EQ(std::string::npos, text.find_first_not_of("AB"));
    EXPECT_NE(std::string::npos, trace.find("GetSerialNoFromInqData:Warning: Unique LUN serial number cut to 255 characters.\n")) << trace;
}

TEST(SerialNumberBounds, UnitSerialOfLength255StaysInTheRecord) {
    std::vector<unsigned char> b(255, 'S');
    b[0] = 0;
    b[1] = 0x80;
    b[2] = 0;
    b[3] = 0xFF;
    auto r = record(b);
    char out[256];
    GetSerialNoFromInqData(r.get(), 0x80, out);
    EXPECT_EQ(std::string(251, 'S'), std::string(out));
}

TEST(SerialNumberBounds, NullArgumentsDoNothing) {
    auto r = record(hex("00 80 00 02 41 42"));
    char out[256] = "old";
    EXPECT_EQ("", atLevel(8, [&] {
                  GetSerialNoFromInqData(nullptr, 0x80, out);
                  GetSerialNoFromInqData(r.get(), 0x80, nullptr);
              }));
    EXPECT_STREQ("old", out);
}

struct TracePageCase {
    const char *name;
    uint32_t page;
    std::string pageHex;
    std::string trace;
};

class TraceOnlyPage : public ::testing::TestWithParam<TracePageCase> {};

TEST_P(TraceOnlyPage, TracesAtLevelThreeAndLeavesTheText) {
    const TracePageCase &c = GetParam();
    auto r = record(hex(c.pageHex));
    char out[256] = "old";
    EXPECT_EQ(c.trace, atLevel(3, [&] { GetSerialNoFromInqData(r.get(), c.page, out); }));
    EXPECT_EQ("", atLevel(2, [&] { GetSerialNoFromInqData(r.get(), c.page, out); }));
    EXPECT_STREQ("old", out);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TraceOnlyPage,
    ::testing::Values(
        TracePageCase{"SupportedPages", 0x00, "00 00 00 03 00 80 83",
                      "Supported vital product data pages = 3\n0x00 0x80 0x83 \n"},
        TracePageCase{"OperatingDefinition", 0x82, "00 82 00 05 03 55 4e 58",
                      "\tASCII implemented operating definition page length = 5\n\tDescription Length = 3\nUNX\n"},
        TracePageCase{"OtherPage", 0x81, "00 81 00 02 41 42", ""}),
    [](const ::testing::TestParamInfo<TracePageCase> &info) { return std::string(info.param.name); });

TEST(TraceOnlyPageBounds, SupportedPagesCountIsBoundByTheRecord) {
    std::vector<unsigned char> b(255, 0x80);
    b[0] = 0;
    b[1] = 0;
    b[2] = 0;
    b[3] = 0xFF;
    auto r = record(b);
    char text[256] = "old";
    std::string out = atLevel(3, [&] { GetSerialNoFromInqData(r.get(), 0x00, text); });
    // 251 page codes fit after the header.
    EXPECT_EQ(251u, cxstest::countStarts(out, "0x80 "));
}

TEST(TraceOnlyPageBounds, DescriptionWithoutTerminatorEndsAtTheRecord) {
    std::vector<unsigned char> b(255, 'D');
    b[0] = 0;
    b[1] = 0x82;
    b[2] = 0;
    b[3] = 0xFF;
    b[4] = 0xFF;
    auto r = record(b);
    char out[256] = "old";
    std::string trace = atLevel(3, [&] { GetSerialNoFromInqData(r.get(), 0x82, out); });
    EXPECT_NE(std::string::npos, trace.find("\tDescription Length = 255\n" + std::string(250, 'D') + "\n")) << trace;
}

// ---- READ CAPACITY data ----

struct CapacityCase {
    const char *name;
    std::string bytes;
    bool published;
    std::string trace;
};

class Capacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(Capacity, ReadsBigEndianWordsAndKeepsOnlySupportedBlockLengths) {
    const CapacityCase &c = GetParam();
    ReadCapacityReply cap;
    std::vector<unsigned char> b = hex(c.bytes);
    ASSERT_EQ(8u, b.size());
    memcpy(&cap, b.data(), 8);
    // In test mode the capacity summary shows whether the record was taken.
    std::string out = atLevel(2, [&] { capacity(&cap, true); });
    EXPECT_EQ(0u, out.find(c.trace)) << out;
    EXPECT_EQ(c.published, out.find("\tBlksPerMb: ") != std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Records, Capacity,
    ::testing::Values(
        CapacityCase{"Disk2GB", "00 3F FF FF 00 00 02 00", true,
                     "\tLBA: 0x3FFFFF\n\tBlkSz: 0x200\n\tBlksPerMb: 0.00048810.5\n\tBlkCnt: 4194304\n\tTotalMb: 2048\n"},
        CapacityCase{"Block256", "00 00 00 FF 00 00 01 00", true, "\tLBA: 0xFF\n\tBlkSz: 0x100\n"},
        CapacityCase{"Block1024", "00 00 00 FF 00 00 04 00", true, "\tLBA: 0xFF\n\tBlkSz: 0x400\n"},
        CapacityCase{"Block2048", "00 00 00 FF 00 00 08 00", true, "\tLBA: 0xFF\n\tBlkSz: 0x800\n"},
        CapacityCase{"Block4096", "00 00 00 FF 00 00 10 00", true, "\tLBA: 0xFF\n\tBlkSz: 0x1000\n"},
        CapacityCase{"Block520", "00 3F FF FF 00 00 02 08", false, "\tLBA: 0x3FFFFF\n\tBlkSz: 0x208\n"},
        CapacityCase{"Block0", "00 3F FF FF 00 00 00 00", false, "\tLBA: 0x3FFFFF\n\tBlkSz: 0x0\n"},
        CapacityCase{"Block8192", "00 3F FF FF 00 00 20 00", false, "\tLBA: 0x3FFFFF\n\tBlkSz: 0x2000\n"},
        // The block count wraps as a 32-bit number does.
        CapacityCase{"LastBlockMax", "FF FF FF FF 00 00 02 00", true,
                     "\tLBA: 0xFFFFFFFF\n\tBlkSz: 0x200\n\tBlksPerMb: 0.00048810.5\n\tBlkCnt: 0\n\tTotalMb: 0\n"}),
    [](const ::testing::TestParamInfo<CapacityCase> &info) { return std::string(info.param.name); });

TEST(CapacityOutsideTestMode, PrintsNoSummary) {
    ReadCapacityReply cap;
    memcpy(&cap, hex("00 3F FF FF 00 00 02 00").data(), 8);
    // No helper: nothing can be published, and no test-mode summary.
    EXPECT_EQ("\tLBA: 0x3FFFFF\n\tBlkSz: 0x200\n",
              atLevel(8, [&] { capacity(&cap, false); }));
}

TEST(ReadCapacityAndPopulate, SendsNothingForDeviceTypesWithoutCapacity) {
    for (uint8_t type : {1, 2, 3, 6, 8, 9, 0x0C, 0x1F}) {
        int rc = -5;
        std::string out = atLevel(8, [&] {
            PropertyKeys keys("A0P0DP0L0");
            Publisher dumps;
            rc = ReadCapacityAndPopuLate(type, 0, HBA_WWN{}, 0, dumps, keys);
        });
        EXPECT_EQ(0, rc) << int(type);
        EXPECT_EQ("", out) << int(type);
    }
}

// ---- byte order, mapping hooks ----

TEST(ByteOrder, ProbeMatchesTheCompilersByteOrder) {
    EXPECT_EQ(__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__, is_big_endian());
}

TEST(MappingHooks, LeaveTheTableUnchanged) {
    const size_t bytes = sizeof(HBA_FCPTARGETMAPPING) + 2 * sizeof(HBA_FCPSCSIENTRY);
    std::vector<unsigned char> block(bytes);
    for (size_t k = 0; k < bytes; ++k) block[k] = static_cast<unsigned char>(k * 7 + 3);
    HBA_FCPTARGETMAPPING *table = reinterpret_cast<HBA_FCPTARGETMAPPING *>(block.data());
    table->NumberOfEntries = 3;
    std::vector<unsigned char> copy = block;
    FixOSDeviceNameForEmulex(table);
    FixSCSIBusNo(table);
    EXPECT_EQ(copy, block);
}

TEST(Mappings, HandleZeroIsRefused) {
    HBA_FCPTARGETMAPPING dummy{};
    FcpMappings m{&dummy, 7};
    const HostTarget noHelper{nullptr, nullptr};
    std::string out = atLevel(2, [&] { m = GetFcpMappings(0, Publisher(&noHelper)); });
    EXPECT_EQ(nullptr, m.table);
    EXPECT_EQ(0u, m.usable());
    EXPECT_EQ("GetFcpMappings called with invalid handle\n", out);
}

}  // namespace
