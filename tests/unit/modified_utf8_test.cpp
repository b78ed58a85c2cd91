// The repair of texts for the JVM: modified UTF-8 passes unchanged (no
// repair), every byte of anything else that is not part of a sequence
// becomes '?', overlong forms included but for C0 80, the form of NUL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modified_utf8.h"

namespace {

struct Case {
    const char *what;
    std::string text;
    std::string repaired;  // empty: the text needs no repair
};

TEST(ModifiedUtf8Repair, KeepsSequencesAndReplacesEveryOtherByte) {
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "EMC SYMMETRIX", ""},
        {"two-byte form", "caf\xC3\xA9", ""},
        {"lowest two-byte value", "\xC2\x80", ""},
        {"NUL as modified UTF-8 writes it", "a\xC0\x80" "b", ""},
        {"three-byte form", "\xE2\x82\xAC", ""},
        {"lowest three-byte value", "\xE0\xA0\x80", ""},
        {"surrogate half, as modified UTF-8 writes supplementary characters", "\xED\xA0\xBD\xED\xB8\x80", ""},
        {"overlong 'A' with lead C1", "x\xC1\x81y", "x??y"},
        {"overlong with lead C0 other than NUL", "\xC0\x81", "??"},
        {"overlong with lead C0, highest value", "\xC0\xBF", "??"},
        {"overlong three-byte NUL", "\xE0\x80\x80", "???"},
        {"overlong three-byte, highest value below 0x800", "\xE0\x9F\xBF" "ok", "???ok"},
        {"stray continuation byte", "a\x80" "b", "a?b"},
        {"four-byte form", "\xF0\x9F\x98\x80", "????"},
        {"cut two-byte form at the end", "ab\xC3", "ab?"},
        {"cut three-byte form at the end", "\xE2\x82", "??"},
        {"lead without continuation", "\xC3" "A", "?A"},
        {"bytes F8 to FF", "\xF8\xFF", "??"},
        {"good sequences kept around a bad one", "\xC3\xA9\xC1\x81\xE2\x82\xAC", "\xC3\xA9??\xE2\x82\xAC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = repairedUtf(c.text.c_str());
        EXPECT_EQ(out, c.repaired);
        if (!out.empty()) {
            EXPECT_EQ(out.size(), c.text.size()) << "the repair changed the length";
        }
    }
}

TEST(ModifiedUtf8Repair, SequenceLengthsOfEachLead) {
    const struct {
        const char *bytes;
        size_t length;
    } cases[] = {
        {"A", 1},          {"\x7F", 1},         {"\xC2\xA9", 2},     {"\xDF\xBF", 2},     {"\xC0\x80", 2},
        {"\xC0\x81", 0},   {"\xC1\xBF", 0},     {"\xE0\xA0\x80", 3}, {"\xEF\xBF\xBF", 3}, {"\xE0\x9F\xBF", 0},
        {"\xE1\x80\x80", 3}, {"\x80", 0},       {"\xBF", 0},         {"\xF0\x90\x80\x80", 0}, {"\xC2", 0},
        {"\xE2\x82", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(modifiedUtf8SequenceLength(reinterpret_cast<const unsigned char *>(c.bytes)), c.length);
    }
}

// Plain ASCII is passed over several bytes at a time: a bad byte or a good
// sequence is found at every position of a long text, the last included.
TEST(ModifiedUtf8Repair, FindsASequenceAtEveryPositionOfALongText) {
    for (size_t length = 1; length <= 25; ++length) {
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", at " << at);
            std::string bad(length, 'a');
            bad[at] = '\x80';
            std::string repaired = bad;
            repaired[at] = '?';
            EXPECT_TRUE(modifiedUtf8NeedsRepair(bad.c_str()));
            EXPECT_EQ(repairedUtf(bad.c_str()), repaired);
            std::string good(length, 'a');
            good.insert(at, "\xC3\xA9");
            EXPECT_FALSE(modifiedUtf8NeedsRepair(good.c_str()));
        }
        EXPECT_FALSE(modifiedUtf8NeedsRepair(std::string(length, 'a').c_str()));
    }
}

// A reply field as text, against the plain byte-by-byte reading: every
// size up to 40, a zero at every place or none, a high byte before or
// after it. The field and the text are allocated to their exact sizes, so
// a word read or written past either shows under the address sanitizer.
TEST(CopyFieldText, MatchesTheByteByByteReadingOfEveryField) {
    for (size_t size = 0; size <= 40; ++size) {
        for (size_t zeroAt = 0; zeroAt <= size; ++zeroAt) {  // size: no zero
            for (size_t highAt = 0; highAt <= size; ++highAt) {  // size: no high byte
                SCOPED_TRACE(testing::Message() << "size " << size << ", zero at " << zeroAt << ", high at " << highAt);
                std::vector<unsigned char> field(size);
                for (size_t k = 0; k < size; ++k) field[k] = static_cast<unsigned char>('A' + k % 26);
                if (highAt < size) field[highAt] = 0xE9;
                if (zeroAt < size) field[zeroAt] = 0;
                std::string expected;
                bool expectedSevenBit = true;
                for (size_t k = 0; k < size && field[k] != 0; ++k) {
                    expected += static_cast<char>(field[k]);
                    if (field[k] >= 0x80) expectedSevenBit = false;
                }
                std::vector<char> out(size + 1, 'x');
                const bool sevenBit = copyFieldText(out.data(), field.data(), size);
                EXPECT_EQ(expected, std::string(out.data()));
                EXPECT_EQ(expectedSevenBit, sevenBit);
            }
        }
    }
}

}  // namespace
