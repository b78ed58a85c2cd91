// Value conversions: every code table, the WWN helpers, property keys, the
// sense data dump and hex digit reading, at trace level 0 and at 7 (raw
// values appended).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "snia_util_codes.h"
#include "snia_util_format.h"
#include "snia_util_keys.h"
#include "snia_util_trace.h"
#include "test_support.h"

namespace {

// Saves the process-wide trace level before each test and puts it back afterwards, so a test may
// set any level without changing the output that later tests see.
class Convert : public ::testing::Test {
protected:
    void SetUp() override { saved_ = process.dflag.load(); }
    void TearDown() override { process.dflag.store(saved_); }
    static void level(int l) { process.dflag.store(l); }

private:
    int saved_ = 0;
};

// Fills the WWN from its first byte on and leaves the rest zero. The list length is not checked,
// so a caller must pass at most eight values.
HBA_WWN wwnOf(std::initializer_list<int> bytes) {
    HBA_WWN w{};
    int i = 0;
    for (int b : bytes) w.wwn[i++] = static_cast<HBA_UINT8>(b);
    return w;
}

// Sets the bit of each FC-4 TYPE: bit TYPE mod 32 of word TYPE / 32, each
// word's first byte most significant.
HBA_FC4TYPES fc4Of(std::initializer_list<int> types) {
    // The bitmap starts all zero, so an empty list gives a port with no FC-4 types.
    HBA_FC4TYPES t{};
    for (int type : types) {
        // TYPE 0x08 gives word 0, bit 8, so byte 0 * 4 + (3 - 1) = 2 gets 0x01. TYPE 0x20 gives
        // word 1, bit 0, so byte 1 * 4 + 3 = 7 gets 0x01. The Fc4Types test sets these same two
        // bytes by hand.
        int word = type / 32, bit = type % 32;
        t.bits[word * 4 + (3 - bit / 8)] |= static_cast<HBA_UINT8>(1u << (bit % 8));
    }
    return t;
}

// Numbers without a name, at both ends of the range, must give the question marks and not read
// past the names. This includes 12, the number that the text search returns when it finds nothing.
TEST_F(Convert, ManufacturerNumberToText) {
    const struct {
        unsigned num;
        const char *text;
    } cases[] = {{0, "???"},  {1, "QLogic"},   {2, "JNI"},        {3, "Emulex"}, {4, "TROIKA"},
                 {5, "HP"},   {6, "Agilent"},  {7, "CNT"},        {8, "Adaptec"}, {9, "SSB"},
                 {10, "Interphase"}, {11, "LSI"}, {12, "???"}, {13, "???"}, {255, "???"}};
    for (const auto &c : cases) EXPECT_STREQ(hbaMfrNumToStr(static_cast<uint8_t>(c.num)), c.text) << c.num;
}

// The name may stand anywhere in the text, but case counts: "xHPx" gives 5 while "hp" gives 12.
// Empty and null texts also give 12. The two directions are not inverses: number 8 has the text
// "Adaptec", yet that text gives 12.
TEST_F(Convert, ManufacturerNumberFromText) {
    const struct {
        const char *text;
        unsigned num;
    } cases[] = {
        {"QLogic-QLA2340-0", 1}, {"my qlogic card", 1}, {"JNI FCE-6460", 2},  {"Emulex LP9002", 3},
        {"TROIKA Zentai", 4},     {"HPA6795A", 5},       {"xHPx", 5},           {"Agilent", 6},
        {"CNT", 7},               {"Adaptec", 12},       {"SSB", 9},            {"Interphase 5540", 10},
        {"LSI7202", 11},          {"", 12},              {nullptr, 12},         {"hp", 12},
        {"QLOGIC", 12},           {"H P", 12},
        // The first name of the search order that occurs wins.
        {"JNI-HP", 2},            {"HP-Emulex", 3},      {"SSB-Interphase", 10}, {"LSI SSB", 9},
        {"CNT HP", 5},            {"Agilent CNT", 6},    {"qlogic JNI", 1},
    };
    // The message needs its own branch for null, since streaming a null char pointer is undefined.
    for (const auto &c : cases)
        EXPECT_EQ(getHbaMfrNumFromString(c.text), c.num) << (c.text ? c.text : "(null)");
}

// Only 1 and 2 have a text of their own; the values tried on either side and the largest byte must
// fall back to "Undefined".
TEST_F(Convert, StateText) {
    EXPECT_STREQ(hbaStateNumStr(0), "Undefined");
    EXPECT_STREQ(hbaStateNumStr(1), "SNIA Discovery ON");
    EXPECT_STREQ(hbaStateNumStr(2), "SNIA Discovery OFF");
    EXPECT_STREQ(hbaStateNumStr(3), "Undefined");
    EXPECT_STREQ(hbaStateNumStr(255), "Undefined");
}

// The result is 1 for equal and 0 for different, unlike memcmp, where 0 means equal.
TEST_F(Convert, SameAndCopyWWN) {
    HBA_WWN a = wwnOf({0x20, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55});
    EXPECT_EQ(sameWWN(a, a), 1);
    for (int i = 0; i < 8; ++i) {
        HBA_WWN b = a;
        // One flipped bit in each byte in turn shows that all eight bytes take part in the
        // comparison. Both argument orders are tried.
        b.wwn[i] ^= 0x01;
        EXPECT_EQ(sameWWN(a, b), 0) << "byte " << i;
        EXPECT_EQ(sameWWN(b, a), 0) << "byte " << i;
    }
    // The target starts with values that differ from every source byte, so a byte the copy left
    // out would show.
    HBA_WWN dst = wwnOf({9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(copyWWN(a, &dst), 1);
    EXPECT_EQ(memcmp(dst.wwn, a.wwn, 8), 0);
}

// An all-zero WWN becomes a single blank in the text but is still traced as sixteen zeros, so the
// table keeps the two forms apart.
TEST_F(Convert, MakeWWNTextAndTrace) {
    const struct {
        HBA_WWN wwn;
        const char *text, *traced;
    } cases[] = {
        {wwnOf({0x20, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55}), "2000001122334455", "2000001122334455"},
        {wwnOf({0, 0, 0, 0, 0, 0, 0, 0}), " ", "0000000000000000"},
        {wwnOf({0, 0, 0, 0, 0, 0, 0, 1}), "0000000000000001", "0000000000000001"},
        {wwnOf({0xab, 0xcd, 0xef, 0xff, 0x0a, 0x0b, 0x0c, 0x0d}), "ABCDEFFF0A0B0C0D", "ABCDEFFF0A0B0C0D"},
    };
    for (int lvl : {0, 2, 7}) {
        level(lvl);
        for (const auto &c : cases) {
            // Sixteen hex digits and the terminator fill this exactly. The fill with 'x' makes a
            // missing terminator visible, because no zero byte is there beforehand.
            char text[17];
            memset(text, 'x', sizeof text);
            const char *label = "Local HBA Port          ";
            std::string out = cxstest::captureStdout([&] { makeWWN(text, c.wwn, label); });
            EXPECT_STREQ(text, c.text);
            std::string line = std::string("\tProcessing ") + label + " WWN: " + c.traced + "\n";
            // The trace line appears from level 2 on, while the text is made at every level. Level
            // 0 must print nothing at all.
            EXPECT_EQ(out, lvl >= 2 ? line : "") << "level " << lvl;
        }
    }
}

TEST_F(Convert, FormatWWNEveryByteValueInBothCases) {
    // Each byte value once, at each of the eight places in turn.
    for (int value = 0; value < 256; ++value) {
        for (int place = 0; place < 8; ++place) {
            // The eight bytes all differ and together hold each hex digit once, so a swapped byte,
            // swapped halves or a wrong digit changes the text.
            unsigned char bytes[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
            bytes[place] = static_cast<unsigned char>(value);
            // One byte more than the text needs; it keeps its 'x' if the formatter stays within
            // WWN_TEXT_SIZE, terminator included.
            char upper[WWN_TEXT_SIZE + 1], lower[WWN_TEXT_SIZE + 1], expectUpper[32], expectLower[32];
            memset(upper, 'x', sizeof upper);
            memset(lower, 'x', sizeof lower);
            snprintf(expectUpper, sizeof expectUpper, "%02X%02X%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2],
                     bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
            snprintf(expectLower, sizeof expectLower, "%02x%02x%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                     bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
            // This compares pointers: formatWWN must return the buffer it was given, which lets
            // the lower-case check below use the call directly as a string.
            ASSERT_EQ(upper, formatWWN(upper, bytes));
            ASSERT_STREQ(expectUpper, upper);
            ASSERT_EQ('x', upper[WWN_TEXT_SIZE]) << "nothing written past the text";
            ASSERT_STREQ(expectLower, formatWWN(lower, bytes, true));
            ASSERT_EQ('x', lower[WWN_TEXT_SIZE]);
        }
    }
}

// Each factory builds a position text from its numbers, and key() joins tag, underscore and
// position: port(0, 1) gives "A0P1", and with "PA_PWWN" the key "PA_PWWN_A0P1".
TEST_F(Convert, PropertyKeysByPosition) {
    PropertyKeys adapter = PropertyKeys::adapter(3);
    PropertyKeys port = PropertyKeys::port(0, 1);
    PropertyKeys discovered = PropertyKeys::discoveredPort(2, 0, 17);
    PropertyKeys unit = PropertyKeys::unit(1, 2, 3, 255);
    const struct {
        PropertyKeys *keys;
        const char *position, *tag, *key;
    } cases[] = {
        {&adapter, "A3", "A_MF", "A_MF_A3"},
        {&port, "A0P1", "PA_PWWN", "PA_PWWN_A0P1"},
        {&discovered, "A2P0DP17", "NOL", "NOL_A2P0DP17"},
        {&unit, "A1P2DP3L255", "S_UNITSN", "S_UNITSN_A1P2DP3L255"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(c.position, c.keys->position());
        const KnownText made = c.keys->key(c.tag);
        EXPECT_STREQ(c.key, made.text);
        EXPECT_TRUE(made.sevenBit);
        // A key made from the position text is the same key.
        PropertyKeys again(c.keys->position());
        EXPECT_STREQ(c.key, again.key(c.tag).text);
        EXPECT_TRUE(again.key(c.tag).sevenBit);
    }
    // A byte of 0x80 or more in the tag or the position text: the key is
    // not marked seven-bit, so the JVM gets it only after the repair check.
    EXPECT_FALSE(PropertyKeys::adapter(0).key("A_\xC3\xA9").sevenBit);
    // Here the high byte sits in the position and the tag is plain, so the mark has to take both
    // parts into account.
    EXPECT_FALSE(PropertyKeys("A0P\xFF").key("S_SN").sevenBit);
    EXPECT_TRUE(PropertyKeys("A0P1").key("S_SN").sevenBit);
    // The widest position and a long tag stay inside the key.
    PropertyKeys widest = PropertyKeys::unit(4294967295u, 4294967295u, 4294967295u, 4294967295u);
    // The largest 32-bit numbers give the longest position text: 11 + 11 + 12 + 11 = 45
    // characters.
    EXPECT_STREQ("A4294967295P4294967295DP4294967295L4294967295", widest.position());
    const std::string tag(200, 'T');
    // The 200-character tag alone fills the key, so the underscore and the position are lost
    // entirely and 95 characters remain before the terminator.
    EXPECT_EQ(95u, strlen(widest.key(tag.c_str()).text));
    PropertyKeys none(nullptr);
    // A null position counts as an empty one, and the key then ends with the underscore.
    EXPECT_STREQ("", none.position());
    EXPECT_STREQ("S_SN_", none.key("S_SN").text);
}

TEST_F(Convert, DiscoveredPortKeysBecomeEachUnitsInTurn) {
    // One object serves every unit of a discovered port: each unit's
    // number replaces the last one's, longer or shorter, and its keys are
    // those unit() makes.
    PropertyKeys keys = PropertyKeys::discoveredPort(1, 2, 3);
    // The order mixes growing and shrinking numbers on purpose. Going from 255 to 5 must give
    // "L5"; if the old digits were not cut off, the text would read "L555".
    for (unsigned int l : {0u, 9u, 10u, 255u, 5u, 4294967295u, 7u}) {
        keys.toUnit(l);
        PropertyKeys made = PropertyKeys::unit(1, 2, 3, l);
        EXPECT_STREQ(made.position(), keys.position()) << l;
        EXPECT_STREQ(made.key("S_UNITSN").text, keys.key("S_UNITSN").text) << l;
        EXPECT_TRUE(keys.key("S_DT").sevenBit);
    }
    EXPECT_STREQ("S_LUN_A1P2DP3L7", keys.key("S_LUN").text);
}

// snprintf into 96 bytes sets the expected cut. With the 45-character position, a tag of 49 gives
// 49 + 1 + 45 = 95 and just fits; 50 loses the last digit; from 95 on only the tag is left.
TEST_F(Convert, PropertyKeysCutAsTheirPrintfFormWould) {
    // Every tag length around the buffer's end, at the widest position.
    PropertyKeys widest = PropertyKeys::unit(4294967295u, 4294967295u, 4294967295u, 4294967295u);
    for (size_t n = 0; n <= 100; ++n) {
        SCOPED_TRACE(n);
        const std::string tag(n, 'T');
        char expected[96];
        snprintf(expected, sizeof expected, "%s_%s", tag.c_str(), widest.position());
        EXPECT_STREQ(expected, widest.key(tag.c_str()).text);
    }
    // A position text longer than the keys hold is cut at 47 characters.
    const std::string longPosition(60, 'P');
    // The position is shortened when the object is made, so position() and key() both show the cut
    // form. A null tag counts as empty, which leaves the underscore in front.
    PropertyKeys cut(longPosition.c_str());
    EXPECT_EQ(std::string(47, 'P'), cut.position());
    EXPECT_EQ("_" + std::string(47, 'P'), cut.key(nullptr).text);
}

// The C library's own output is the expected value, so both formatters must agree with printf
// character for character. LLONG_MIN matters because its magnitude does not fit a long long, so it
// cannot simply be negated.
TEST_F(Convert, DecimalAndWholeMicrosTextsAreTheirPrintfForms) {
    const long long numbers[] = {0,    1,     9,      10,      99,           100,  101,     512,
                                 1000, 12345, 123456, 2097151, 4294967295LL, -1,   -10,     -100,
                                 -101, INT_MIN, LLONG_MAX, LLONG_MIN, 999999999999999999LL,
                                 // Each side of the powers of ten, where the digit count changes.
                                 999, 9999, 99999, 100000, 99999999, 100000000, 999999999, 1000000000,
                                 9999999999LL, 10000000000LL, 1000000000000000000LL, LLONG_MIN + 1};
    for (long long v : numbers) {
        SCOPED_TRACE(v);
        char expected[32], text[DECIMAL_TEXT_SIZE + 4];
        snprintf(expected, sizeof expected, "%lld", v);
        // The returned pointer marks the terminator, so a caller can go on writing there without
        // strlen; the difference below is the text length.
        char *end = formatDecimal(text, v);
        EXPECT_STREQ(expected, text);
        EXPECT_EQ(strlen(expected), static_cast<size_t>(end - text));
    }
    // The list covers padding to width three (1.0 gives "  1"), the sign of negative zero, and
    // ties, which go to the even number in the default rounding mode: 0.5 to 0, 1.5 and 2.5 both
    // to 2. 1e20 lies beyond the long long range, and NaN and the infinities have no digits.
    const double micros[] = {0.0, -0.0, 1.0, 12.0, 123.0, 1234.0, 999999999.0, 0.5, 1.5, 2.5, 12.4, -3.0,
                             1e15, 1e20, std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double v : micros) {
        SCOPED_TRACE(v);
        char expected[64], text[64];
        snprintf(expected, sizeof expected, "%3.0f", v);
        formatWholeMicros(text, v);
        EXPECT_STREQ(expected, text);
    }
}

// Bits 1, 2 and 4 each add a speed. Other bits add no text but remain visible in the raw value:
// 0xA is 8 + 2, so it reads " 2Gbps  (A)" at level 7.
TEST_F(Convert, PortSpeed) {
    const struct {
        HBA_UINT32 speed;
        const char *plain, *raw;
    } cases[] = {
        {0, "  ", "  (0)"},
        {1, " 1Gbps  ", " 1Gbps  (1)"},
        {2, " 2Gbps  ", " 2Gbps  (2)"},
        {3, " 1Gbps  2Gbps  ", " 1Gbps  2Gbps  (3)"},
        {4, " 10Gbps  ", " 10Gbps  (4)"},
        {7, " 1Gbps  2Gbps  10Gbps  ", " 1Gbps  2Gbps  10Gbps  (7)"},
        {8, "  ", "  (8)"},
        {0xA, " 2Gbps  ", " 2Gbps  (A)"},
        {0xFFFFFFFF, " 1Gbps  2Gbps  10Gbps  ", " 1Gbps  2Gbps  10Gbps  (FFFFFFFF)"},
    };
    char text[256];
    for (const auto &c : cases) {
        level(0);
        getPortSpeed(text, c.speed);
        EXPECT_STREQ(text, c.plain) << c.speed;
        level(7);
        getPortSpeed(text, c.speed);
        EXPECT_STREQ(text, c.raw) << c.speed;
    }
}

// The codes are joined with commas, and a single blank stands for no known type. Types missing
// from the table are dropped without a mark.
TEST_F(Convert, Fc4Types) {
    const struct {
        HBA_FC4TYPES types;
        const char *text;
    } cases[] = {
        {fc4Of({}), " "},
        {fc4Of({0x08, 0x20}), "3, D"},
        {fc4Of({0x01}), " "},  // not in the table
        {fc4Of({0x01, 0x08}), "3"},
        {fc4Of({0x16, 0x17}), "9, A"},  // table order, not TYPE order
        {fc4Of({0x40}), "H"},
        {fc4Of({0x60, 0xFF}), " "},  // words beyond the third are not read
        {fc4Of({0x04, 0x05, 0x08, 0x09, 0x11, 0x12, 0x13, 0x15, 0x16, 0x17, 0x19, 0x1A, 0x20, 0x21, 0x23, 0x24, 0x40}),
         "1, 2, 3, 4, 5, 6, 7, 8, 9, A, B, C, D, E, F, G, H"},
    };
    char text[256];
    // Both levels expect the same text: unlike the speed and class conversions, this one appends
    // no raw value at level 7.
    for (int lvl : {0, 7}) {
        level(lvl);
        for (const auto &c : cases) {
            getFc4Type(text, c.types);
            EXPECT_STREQ(text, c.text) << "level " << lvl;
        }
    }
    // The example bitmap as raw bytes: byte 2 = 0x01, byte 7 = 0x01.
    HBA_FC4TYPES raw{};
    raw.bits[2] = 0x01;
    raw.bits[7] = 0x01;
    getFc4Type(text, raw);
    EXPECT_STREQ(text, "3, D");
}

// Bit 0 stands for class F and bit n for class n. 0x5F has bits 0 to 4 and 6 set, which gives "F,
// 1, 2, 3, 4, 6". A bit without a label, even the top one, shows only in the raw value.
TEST_F(Convert, ClassOfService) {
    const struct {
        HBA_UINT32 cos;
        const char *plain, *raw;
    } cases[] = {
        {0, " ", "  (0)"},
        {0x0C, "2, 3", "2, 3 (C)"},
        {0x01, "F", "F (1)"},
        {0x5F, "F, 1, 2, 3, 4, 6", "F, 1, 2, 3, 4, 6 (5F)"},
        {0x20, " ", "  (20)"},  // class 5 has no label
        {0x80000008, "3", "3 (80000008)"},
    };
    char text[256];
    for (const auto &c : cases) {
        level(0);
        getCOS(text, c.cos);
        EXPECT_STREQ(text, c.plain) << c.cos;
        level(7);
        getCOS(text, c.cos);
        EXPECT_STREQ(text, c.raw) << c.cos;
    }
}

// Both functions have the same signature, so one table can drive them through a function pointer.
// Value 1 gives a blank, while 0 and values outside the known ones give "Unrecognized". The raw
// value is in upper-case hex: 20 becomes "(14)".
TEST_F(Convert, StaticBufferTexts) {
    const struct {
        const char *(*fn)(HBA_UINT32);
        HBA_UINT32 value;
        const char *plain, *raw;
    } cases[] = {
        {PortTypeToStr, 0, "Unrecognized", "Unrecognized (0)"},
        {PortTypeToStr, 1, " ", "  (1)"},
        {PortTypeToStr, 2, "Other Port Type", "Other Port Type (2)"},
        {PortTypeToStr, 3, "Port Not Present", "Port Not Present (3)"},
        {PortTypeToStr, 4, "Unrecognized", "Unrecognized (4)"},
        {PortTypeToStr, 5, "NPORT", "NPORT (5)"},
        {PortTypeToStr, 6, "NLPORT", "NLPORT (6)"},
        {PortTypeToStr, 7, "FLPORT", "FLPORT (7)"},
        {PortTypeToStr, 8, "FPORT", "FPORT (8)"},
        {PortTypeToStr, 9, "EPORT", "EPORT (9)"},
        {PortTypeToStr, 10, "GPORT", "GPORT (A)"},
        {PortTypeToStr, 11, "Unrecognized", "Unrecognized (B)"},
        {PortTypeToStr, 19, "Unrecognized", "Unrecognized (13)"},
        {PortTypeToStr, 20, "LPORT", "LPORT (14)"},
        {PortTypeToStr, 21, "PTP", "PTP (15)"},
        {PortTypeToStr, 22, "Unrecognized", "Unrecognized (16)"},
        {PortTypeToStr, 0xFFFFFFFF, "Unrecognized", "Unrecognized (FFFFFFFF)"},
        {PortStateToStr, 0, "Unrecognized", "Unrecognized (0)"},
        {PortStateToStr, 1, " ", "  (1)"},
        {PortStateToStr, 2, "ONLINE", "ONLINE (2)"},
        {PortStateToStr, 3, "OFFLINE", "OFFLINE (3)"},
        {PortStateToStr, 4, "BYPASSED", "BYPASSED (4)"},
        {PortStateToStr, 5, "DIAGNOSTICS", "DIAGNOSTICS (5)"},
        {PortStateToStr, 6, "LINKDOWN", "LINKDOWN (6)"},
        {PortStateToStr, 7, "ERROR", "ERROR (7)"},
        {PortStateToStr, 8, "LOOPBACK", "LOOPBACK (8)"},
        {PortStateToStr, 9, "Unrecognized", "Unrecognized (9)"},
    };
    for (const auto &c : cases) {
        // Level 6 is the last one without the raw value, so this pair pins the exact threshold.
        // Each result is checked before the next call, which overwrites the buffer.
        level(6);
        EXPECT_STREQ(c.fn(c.value), c.plain) << c.value;
        level(7);
        EXPECT_STREQ(c.fn(c.value), c.raw) << c.value;
    }
}

// The place in this array is the device type code, so the order must not change. The spelling of
// each text is compared exactly.
TEST_F(Convert, ScsiDeviceTypes) {
    const char *texts[] = {"Direct-Access",
                           "Sequencial-Access",
                           "Printer",
                           "Processor",
                           "Write-Once",
                           "CD-ROM",
                           "Scanner",
                           "Optical Memory",
                           "Medium Changer",
                           "Communications",
                           "Graphics Arts Pre-Press (A)",
                           "Graphics Arts Pre-Press (B)",
                           "Storage Array Controller",
                           "Enclosure Services"};
    for (unsigned t = 0; t < 14; ++t) {
        level(0);
        EXPECT_STREQ(ScsiDeviceTypeString(static_cast<uint8_t>(t)), texts[t]);
        level(7);
        char raw[64];
        // Types 10 and 11 already end in a letter in brackets, so at level 7 they read "(A) (A)"
        // and "(B) (B)".
        snprintf(raw, sizeof raw, "%s (%X)", texts[t], t);
        EXPECT_STREQ(ScsiDeviceTypeString(static_cast<uint8_t>(t)), raw);
    }
    level(0);
    EXPECT_STREQ(ScsiDeviceTypeString(14), "Unknown");
    // The fallback text applies from 14 upwards, and at level 7 it still carries the code, so an
    // unknown type can be identified.
    EXPECT_STREQ(ScsiDeviceTypeString(0x1F), "Unknown");
    level(7);
    EXPECT_STREQ(ScsiDeviceTypeString(0x1F), "Unknown (1F)");
    EXPECT_STREQ(ScsiDeviceTypeString(255), "Unknown (FF)");
}

// Each function owns one buffer: a later call changes an earlier result.
TEST_F(Convert, StaticBufferIsReused) {
    level(0);
    const char *first = PortTypeToStr(5);
    const char *second = PortTypeToStr(21);
    // Equal pointers show that the first result now reads "PTP" as well. A caller that needs both
    // texts must copy the first before the second call.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "PTP");
    const char *state = PortStateToStr(2);
    // The port state has a buffer of its own, so asking for it leaves the port type text intact.
    EXPECT_NE(state, second);
    EXPECT_STREQ(second, "PTP");
}

// Builds a sense buffer of exactly the given size with zeros after the listed bytes. The list must
// not be longer than the size, since nothing checks it.
std::vector<unsigned char> senseOf(std::initializer_list<int> head, size_t size) {
    std::vector<unsigned char> s(size, 0);
    size_t i = 0;
    for (int b : head) s[i++] = static_cast<unsigned char>(b);
    return s;
}

// The dump length is 8 plus byte 7, at most 32: a length byte of 10 gives 18 bytes, and 200 gives
// 32 instead of 208. Sixteen bytes go on a line, with a blank after the eighth. The result is -1
// for invalid data or an illegal request and 0 in the other cases.
TEST_F(Convert, SenseData) {
    const std::string notValid = "\tSCSI Request Sense Data Not Valid (device non-SCSI or non-responsive).\n";
    const std::string head = "\tSCSI Request Sense Data:\n\t\t";
    const struct {
        const char *name;
        std::vector<unsigned char> sense;
        int result;
        std::string out;
    } cases[] = {
        {"illegal request, 18 bytes", senseOf({0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0}, 18), -1,
         head + "700005000000000a 0000000024000000\n\t\t0000\n" + "\t\t(SCSI ILLEGAL REQUEST)\n"},
        {"length capped at 32", senseOf({0x70, 0, 0, 0, 0, 0, 0, 200}, 32), 0,
         head + "70000000000000c8 0000000000000000\n\t\t0000000000000000 0000000000000000\n"},
        {"length 255 reads 32 bytes only", senseOf({0xF0, 0, 0x06, 0, 0, 0, 0, 255}, 32), 0,
         head + "f0000600000000ff 0000000000000000\n\t\t0000000000000000 0000000000000000\n" +
             "\t\t(UNIT ATTENTION -- Next Request May Work)\n"},
        {"not valid", senseOf({0x00, 0, 0, 0, 0, 0, 0, 10}, 18), -1, notValid},
        {"not valid, deferred code 0x60", senseOf({0x60, 0, 0, 0, 0, 0, 0, 10}, 18), -1, notValid},
        {"key without response code", senseOf({0x00, 0, 0x05, 0, 0, 0, 0, 0}, 8), -1,
         head + "0000050000000000 \n" + "\t\t(SCSI ILLEGAL REQUEST)\n"},
        {"whole byte 2 compared (ILI set)", senseOf({0x70, 0, 0x25, 0, 0, 0, 0, 0}, 8), 0,
         head + "7000250000000000 \n"},
        {"medium error", senseOf({0x71, 0, 0x03, 0, 0, 0, 0, 8}, 16), 0,
         head + "7100030000000008 0000000000000000\n"},
    };
    for (const auto &c : cases) {
        // Heap copies of exactly the given size: ASan sees any read past them.
        for (int lvl : {0, 2}) {
            // The level decides only whether the dump is printed; the result must be the same at
            // both, since callers may act on it with tracing off.
            level(lvl);
            std::vector<unsigned char> heap(c.sense);
            int result = 0;
            std::string out = cxstest::captureStdout([&] { result = ProcessRequestSenseData(heap.data()); });
            EXPECT_EQ(result, c.result) << c.name;
            EXPECT_EQ(out, lvl >= 2 ? c.out : "") << c.name;
        }
    }
}

TEST_F(Convert, HexDigits) {
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(asciiHexCharToNum(c), c - '0');
    for (char c = 'A'; c <= 'F'; ++c) EXPECT_EQ(asciiHexCharToNum(c), c - 'A' + 10);
    for (char c = 'a'; c <= 'f'; ++c) EXPECT_EQ(asciiHexCharToNum(c), c - 'a' + 10);
    // The characters next to the three digit ranges catch an off-by-one bound, and 16 is the
    // answer for a non-digit. '\xff' is negative where char is signed, so it must not serve as a
    // table index unconverted. The unary plus prints the number instead of the character.
    for (char c : {'G', 'g', '/', ':', '@', '`', ' ', '\0', 'x', '\xff'}) EXPECT_EQ(asciiHexCharToNum(c), 16) << +c;
}

// Reading starts at the offset and stops at the count, at eight digits or at the first non-digit.
// In the last case the digits read so far still count: "12G4" gives 0x12 plus the trace line. A
// count of zero gives 0 without a trace.
TEST_F(Convert, NumberFromHexText) {
    const std::string error = "getUNumFromString():Error: got number larger than hex digit (10).\n";
    const struct {
        const char *text;
        unsigned offset, count, value;
        bool traced;
    } cases[] = {
        {"12ab", 0, 4, 0x12AB, false},
        {"12ab", 2, 2, 0xAB, false},
        {"123456789A", 0, 10, 0x12345678, false},  // 8 digits at most
        {"123456789A", 2, 8, 0x3456789A, false},
        {"ffffffff", 0, 8, 0xFFFFFFFF, false},
        {"12G4", 0, 4, 0x12, true},
        {"12", 0, 4, 0x12, true},  // the terminator stops the reading
        {"12", 2, 1, 0, true},
        {"12", 5, 2, 0, true},  // offset past the end: nothing past it is read
        {"1234", 1, 0, 0, false},
    };
    for (const auto &c : cases) {
        level(2);
        std::vector<char> heap(c.text, c.text + strlen(c.text) + 1);  // exact size, for ASan
        // Starts at a value that no case expects, so a zero must really come from the function.
        unsigned value = 1;
        std::string out = cxstest::captureStdout([&] { value = getUNumFromString(heap.data(), c.offset, c.count); });
        EXPECT_EQ(value, c.value) << c.text << " " << c.offset << " " << c.count;
        EXPECT_EQ(out, c.traced ? error : "") << c.text << " " << c.offset << " " << c.count;
    }
    // A null text gives 0, the same as a text without digits, so the result alone cannot tell a
    // caller that reading failed.
    EXPECT_EQ(getUNumFromString(nullptr, 0, 4), 0u);
}

// Loops over these tables stop at the end row, so it must stay last. In fc4List both fields have
// to be zero to end the loop, as either alone may be zero in a real row; cosList ends at the null
// label. Adding a row means changing the counts here.
TEST_F(Convert, TablesEndWithSentinels) {
    size_t rows = 0;
    while (fc4List[rows].word != 0 || fc4List[rows].mask != 0) ++rows;
    EXPECT_EQ(rows, 17u);
    // The codes run on from "9" to "A", which pins the row order that getFc4Type uses for its
    // output.
    EXPECT_STREQ(fc4List[8].code, "9");
    EXPECT_STREQ(fc4List[9].code, "A");
    rows = 0;
    while (cosList[rows].label != nullptr) ++rows;
    EXPECT_EQ(rows, 6u);
    EXPECT_EQ(cosList[rows].mask, 0u);
}

}  // namespace
