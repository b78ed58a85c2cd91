// The REPORT LUNS reply read from its bytes and length: the announced list
// length and count, the count examined (at least 1, at most 256), the
// entries the reply holds, each entry's addressing and its FC LUN.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "report_luns.h"
#include "test_support.h"
#include "wire_bytes.h"

namespace {

// Builds a zero-filled reply and writes the big-endian length word only when its four bytes fit,
// so a size of 3 or 0 gives a reply with no readable length.
std::vector<unsigned char> reply(uint32_t listLength, size_t size) {
    std::vector<unsigned char> r(size, 0);
    if (size >= 4) putBe32(r.data(), listLength);
    return r;
}

TEST(ReportLunsReply, CountsWhatItAnnouncesAndWhatItHolds) {
    const struct {
        const char *what;
        uint32_t listLength;
        size_t size;
        // With eight bytes to an entry and an eight-byte header, announced is listLength / 8
        // rounded down, count is announced kept within 1 to 256, and held is the whole entries
        // that fit: (1024 - 8) / 8 = 127, while 8 + 7 bytes hold none.
        uint32_t announced, count, held;
    } cases[] = {
        {"two entries", 16, 1024, 2, 2, 127},
        {"empty list counts as one", 0, 1024, 0, 1, 127},
        {"length not a whole entry", 15, 1024, 1, 1, 127},
        {"more than 256 announced", 8 * 300, 1024, 300, 256, 127},
        {"exactly 256", 8 * 256, 8 + 8 * 256, 256, 256, 256},
        {"largest length", 0xFFFFFFFFu, 1024, 0x1FFFFFFFu, 256, 127},
        {"second reply of 200 entries", 8 * 200, 8 + 8 * 200, 200, 200, 200},
        {"part of an entry past the header", 8, 8 + 7, 1, 1, 0},
        {"header only", 8, 8, 1, 1, 0},
        {"shorter than the length word", 0, 3, 0, 1, 0},
        {"nothing", 0, 0, 0, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> r = reply(c.listLength, c.size);
        const ReportLunsList list = parseReportLuns(r.data(), r.size());
        EXPECT_EQ(list.listLength, c.size >= 4 ? c.listLength : 0u);
        EXPECT_EQ(list.announced, c.announced);
        EXPECT_EQ(list.count, c.count);
        EXPECT_EQ(list.held, c.held);
    }
    // A null reply must hold nothing whatever length comes with it; count still keeps its floor of
    // 1.
    const ReportLunsList none = parseReportLuns(nullptr, 1024);
    EXPECT_EQ(none.held, 0u);
    EXPECT_EQ(none.count, 1u);
}

TEST(ReportLunsReply, EntriesInsideTheReplyWithTheirAddressing) {
    // Three entries: LUN 0, LUN 5, and one with a flat-space address.
    std::vector<unsigned char> r = cxstest::fromHex("00000018 00000000 0000000000000000 0005000000000000 4001000000000000");
    LunEntry e = {nullptr, false, 0};
    ASSERT_TRUE(lunEntryAt(r.data(), r.size(), 0, &e));
    EXPECT_EQ(e.bytes, r.data() + 8);
    EXPECT_TRUE(e.peripheral);
    EXPECT_EQ(e.lun, 0);
    ASSERT_TRUE(lunEntryAt(r.data(), r.size(), 1, &e));
    EXPECT_EQ(e.bytes, r.data() + 16);
    EXPECT_TRUE(e.peripheral);
    EXPECT_EQ(e.lun, 5);
    ASSERT_TRUE(lunEntryAt(r.data(), r.size(), 2, &e));
    EXPECT_FALSE(e.peripheral);
    // Bytes 40 01: the nonzero byte 0 clears the peripheral flag, yet the LUN number is still
    // taken from byte 1.
    EXPECT_EQ(e.lun, 1);

    // Past the reply the entry is refused and the output left as it was.
    LunEntry untouched = {r.data(), true, 42};
    EXPECT_FALSE(lunEntryAt(r.data(), r.size(), 3, &untouched));
    // Entry 2 takes bytes 24 to 31, so a reply of 31 bytes cuts off its last byte and the entry is
    // refused whole.
    EXPECT_FALSE(lunEntryAt(r.data(), r.size() - 1, 2, &untouched));
    // In 32 bits the offset 8 + 8 * 0xFFFFFFFF wraps to 0 and would look inside the reply, so the
    // bound check must not wrap.
    EXPECT_FALSE(lunEntryAt(r.data(), r.size(), 0xFFFFFFFFu, &untouched));
    EXPECT_EQ(untouched.bytes, r.data());
    EXPECT_EQ(untouched.lun, 42);

    // Bytes 0, 2 and 3 each make an entry not peripheral-addressed.
    for (int byte : {0, 2, 3}) {
        SCOPED_TRACE(byte);
        std::vector<unsigned char> one = cxstest::fromHex("00000008 00000000 0007000000000000");
        // The entry starts as plain LUN 7, so the one byte set here is what makes it not
        // peripheral.
        one[8 + byte] = 1;
        ASSERT_TRUE(lunEntryAt(one.data(), one.size(), 0, &e));
        EXPECT_FALSE(e.peripheral);
    }
}

TEST(ReportLunsReply, DirectFcLunIsTheEntryOrTheLunByteAsTheFirstHostWord) {
    const std::vector<unsigned char> entry = cxstest::fromHex("0005000000000000");
    uint64_t asStored;
    memcpy(&asStored, entry.data(), sizeof asStored);
    EXPECT_EQ(directFcLun(entry.data(), false), asStored);
    // With the flag set, the LUN byte becomes the first four-byte host word and the second word is
    // zero, so the 64-bit value differs between byte orders although its words do not.
    const uint64_t alternate = directFcLun(entry.data(), true);
    EXPECT_EQ(getHost32(&alternate), 5u);
    EXPECT_EQ(getHost32(reinterpret_cast<const unsigned char *>(&alternate) + 4), 0u);
}

}  // namespace
