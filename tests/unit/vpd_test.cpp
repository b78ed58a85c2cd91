// Vital product data pages read from their bytes and the count held: the
// header, page 0x83's designation descriptors (never past the page length's
// offset or the bytes held) and page 0x80's serial field. One good page and
// small mutations of it; every truncation in a loop, each in a heap block of
// exactly its size so that AddressSanitizer sees a read past it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "vpd.h"

namespace {

// Page 0x83 with two descriptors: an ASCII one at byte 4 (3 identifier
// bytes, ending at 11) and a binary one at byte 11 (4 bytes, ending at 19).
const char kGoodPage[] = "00 83 00 0f  02 01 00 03 41 42 43  01 03 00 04 de ad be ef";
const size_t kGoodSize = 19;
const size_t kSecondAt = 11;

std::vector<unsigned char> goodPage() { return cxstest::fromHex(kGoodPage); }

// The first `held` bytes of a page in a block of exactly that size.
std::unique_ptr<unsigned char[]> exactCopy(const std::vector<unsigned char> &page, size_t held) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[held == 0 ? 1 : held]);
    if (held != 0) memcpy(block.get(), page.data(), held);
    return block;
}

struct Walk {
    std::vector<Designator> found;
    bool cut = false;
    size_t endOffset = 0;
};

Walk walk(const VpdPage &page) {
    Walk w;
    Designator d;
    size_t offset = kFirstDesignator;
    while (nextDesignator(page, offset, &d, &w.cut)) {
        w.found.push_back(d);
        offset = d.end();
    }
    w.endOffset = d.offset;
    return w;
}

TEST(VpdPage, HeaderReadsCodeAndTheTwoByteLength) {
    std::vector<unsigned char> b = goodPage();
    VpdPage page;
    ASSERT_TRUE(readVpdPage(b.data(), b.size(), &page));
    EXPECT_EQ(page.bytes, b.data());
    EXPECT_EQ(page.held, kGoodSize);
    EXPECT_EQ(page.code, 0x83);
    EXPECT_EQ(page.length, 0x0f);

    // Byte 2 is the length's high byte: 0x0104 is 260, not 4.
    b[2] = 0x01;
    b[3] = 0x04;
    ASSERT_TRUE(readVpdPage(b.data(), b.size(), &page));
    EXPECT_EQ(page.length, 0x0104);

    VpdPage untouched = {nullptr, 99, 7, 7};
    EXPECT_FALSE(readVpdPage(nullptr, 255, &untouched));
    for (size_t held = 0; held < VPD_HEADER_SIZE; ++held) EXPECT_FALSE(readVpdPage(b.data(), held, &untouched));
    EXPECT_EQ(untouched.bytes, nullptr);
    EXPECT_EQ(untouched.held, 99u);
}

TEST(VpdDesignators, GoodPageGivesEachDescriptorThenTheEnd) {
    std::vector<unsigned char> b = goodPage();
    VpdPage page;
    ASSERT_TRUE(readVpdPage(b.data(), b.size(), &page));
    Walk w = walk(page);
    ASSERT_EQ(w.found.size(), 2u);
    EXPECT_FALSE(w.cut);
    EXPECT_EQ(w.endOffset, kGoodSize);

    const Designator &ascii = w.found[0];
    EXPECT_EQ(ascii.offset, kFirstDesignator);
    EXPECT_EQ(ascii.codeSet, 2);
    EXPECT_EQ(ascii.type, 1);
    EXPECT_EQ(ascii.length, 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ascii.id), 3), "ABC");
    EXPECT_EQ(ascii.end(), kSecondAt);

    const Designator &binary = w.found[1];
    EXPECT_EQ(binary.offset, kSecondAt);
    EXPECT_EQ(binary.codeSet, 1);
    EXPECT_EQ(binary.type, 3);
    EXPECT_EQ(binary.length, 4);
    EXPECT_EQ(binary.id, b.data() + kSecondAt + DESIGNATOR_HEADER_SIZE);
    EXPECT_EQ(cxstest::toHex(binary.id, 4), "deadbeef");

    // Only the low nibbles of bytes 0 and 1 name code set and type.
    b[4] = 0xF2;
    b[5] = 0xB1;
    ASSERT_TRUE(readVpdPage(b.data(), b.size(), &page));
    w = walk(page);
    ASSERT_EQ(w.found.size(), 2u);
    EXPECT_EQ(w.found[0].codeSet, 2);
    EXPECT_EQ(w.found[0].type, 1);
}

TEST(VpdDesignators, DescriptorsStartBelowThePageLengthTakenAsAnOffset) {
    // Each page length from 0 to the good page's: a descriptor is read when
    // it starts below the length, whole as it is in the bytes held.
    for (unsigned int length = 0; length <= 0x0f; ++length) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> b = goodPage();
        b[3] = static_cast<unsigned char>(length);
        VpdPage page;
        ASSERT_TRUE(readVpdPage(b.data(), b.size(), &page));
        Walk w = walk(page);
        const size_t expected = length > kSecondAt ? 2 : length > kFirstDesignator ? 1 : 0;
        EXPECT_EQ(w.found.size(), expected);
        EXPECT_FALSE(w.cut);
    }
}

TEST(VpdDesignators, DescriptorRunningPastTheBytesHeldIsTheEnd) {
    const struct {
        const char *what;
        size_t at;              // the descriptor whose length is changed
        unsigned char length;   // its new identifier length
        size_t found;           // descriptors read before the end
    } cases[] = {
        {"second one byte past", kSecondAt, 5, 1},
        {"second 255 bytes", kSecondAt, 0xFF, 1},
        {"first past the reply", kFirstDesignator, 0xFF, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b = goodPage();
        b[c.at + 3] = c.length;
        std::unique_ptr<unsigned char[]> block = exactCopy(b, b.size());
        VpdPage page;
        ASSERT_TRUE(readVpdPage(block.get(), b.size(), &page));
        Walk w = walk(page);
        EXPECT_EQ(w.found.size(), c.found);
        EXPECT_TRUE(w.cut);
        EXPECT_EQ(w.endOffset, c.at);
    }
}

TEST(VpdDesignators, LengthBeyondTheReplyIsWalkedWithinIt) {
    // 0x0104 announces more than a 255-byte reply holds: the descriptors are
    // read up to the reply's end, the zero bytes after the good ones as
    // empty descriptors, and the walk ends at the reply without a cut one.
    std::vector<unsigned char> b = goodPage();
    b[2] = 0x01;
    b[3] = 0x04;
    b.resize(255, 0);
    std::unique_ptr<unsigned char[]> block = exactCopy(b, b.size());
    VpdPage page;
    ASSERT_TRUE(readVpdPage(block.get(), b.size(), &page));
    Walk w = walk(page);
    EXPECT_FALSE(w.cut);
    EXPECT_EQ(w.endOffset, 255u);
    ASSERT_EQ(w.found.size(), 2u + (255 - kGoodSize) / DESIGNATOR_HEADER_SIZE);
    EXPECT_EQ(w.found[1].length, 4);
    EXPECT_EQ(w.found.back().offset, 251u);
    EXPECT_EQ(w.found.back().length, 0);

    // One byte less and the last header no longer fits: that one is cut.
    block = exactCopy(b, 254);
    ASSERT_TRUE(readVpdPage(block.get(), 254, &page));
    w = walk(page);
    EXPECT_TRUE(w.cut);
    EXPECT_EQ(w.endOffset, 251u);
}

TEST(VpdDesignators, EveryTruncationStaysInsideTheBytesHeld) {
    const std::vector<unsigned char> b = goodPage();
    for (size_t held = 0; held <= b.size(); ++held) {
        SCOPED_TRACE(held);
        std::unique_ptr<unsigned char[]> block = exactCopy(b, held);
        VpdPage page;
        if (!readVpdPage(block.get(), held, &page)) {
            EXPECT_LT(held, static_cast<size_t>(VPD_HEADER_SIZE));
            continue;
        }
        Walk w = walk(page);
        for (const Designator &d : w.found) EXPECT_LE(d.end(), held);
        // A descriptor is whole in what is held or it is the cut end; none
        // starts at the held end.
        const size_t whole = held >= kGoodSize ? 2 : held >= kSecondAt ? 1 : 0;
        EXPECT_EQ(w.found.size(), whole);
        const bool cut = held != kFirstDesignator && held != kSecondAt && held != kGoodSize;
        EXPECT_EQ(w.cut, cut);
        if (cut) {
            EXPECT_EQ(w.endOffset, whole == 0 ? kFirstDesignator : kSecondAt);
        }
    }
}

TEST(VpdDesignators, CutFlagIsOptional) {
    std::vector<unsigned char> b = goodPage();
    b[kSecondAt + 3] = 0xFF;
    VpdPage page;
    ASSERT_TRUE(readVpdPage(b.data(), b.size(), &page));
    Designator d{};
    EXPECT_TRUE(nextDesignator(page, kFirstDesignator, &d, nullptr));
    EXPECT_FALSE(nextDesignator(page, d.end(), &d, nullptr));
    EXPECT_EQ(d.offset, kSecondAt);
}

TEST(VpdUnitSerial, FieldIsTheAnnouncedBytesWithinThoseHeld) {
    const struct {
        const char *what;
        std::string page;
        size_t held;  // 0: all of the page
        size_t size;
    } cases[] = {
        {"as announced", "00 80 00 05 53 4e 31 32 33", 0, 5},
        {"shorter than the bytes after it", "00 80 00 03 53 4e 31 32 33", 0, 3},
        {"empty", "00 80 00 00 53 4e", 0, 0},
        {"announced past the bytes held", "00 80 00 05 53 4e 31 32 33", 7, 3},
        {"header only", "00 80 00 05", 0, 0},
        // The length is bytes 2 and 3: a long page is not read as its low byte.
        {"high byte set", "00 80 01 02 53 4e 31 32 33", 0, 5},
        {"length 0x0104, cut by the bytes held", "00 80 01 04 53 4e 31 32 33 34 35", 0, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b = cxstest::fromHex(c.page);
        const size_t held = c.held != 0 ? c.held : b.size();
        std::unique_ptr<unsigned char[]> block = exactCopy(b, held);
        VpdPage page;
        ASSERT_TRUE(readVpdPage(block.get(), held, &page));
        const VpdField serial = unitSerialField(page);
        EXPECT_EQ(serial.bytes, block.get() + VPD_HEADER_SIZE);
        EXPECT_EQ(serial.size, c.size);
    }
}

}  // namespace
