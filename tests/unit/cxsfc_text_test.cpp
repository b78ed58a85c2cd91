// libcxsfc's readings of the FC transport's attribute texts, in every form
// the 6.1 kernel prints them, and the Linux LUN number in FC form.
#include <gtest/gtest.h>

#include <cstring>

#include "cxsfc_text.h"
#include "test_support.h"

namespace {

using namespace cxsfc;

// Checks the conversions between the kernel's attribute texts and the HBA API's values, which need
// no sysfs tree and keep no state between calls. Inputs mostly keep the newline that ends a sysfs
// attribute. There are two ways of refusing a text: the speed, class, type, state and FC-4 readers
// return zero or an unknown value, while the readers of WWNs, numbers and names return false.
// Lists are read name by name and their bits combined, so 1, 2, 4 and 8 Gbit give 0x1 | 0x2 | 0x8
// | 0x10 = 0x1B, and a name that is not known adds nothing.
TEST(CxsfcText, EverySpeedTheKernelPrints) {
    // The names of scsi_transport_fc.c, each with the FC-HBA bit it stands for.
    const struct {
        const char *text;
        HBA_PORTSPEED bits;
    } cases[] = {
        {"1 Gbit\n", 0x1},         {"2 Gbit\n", 0x2},     {"4 Gbit\n", 0x8},       {"10 Gbit\n", 0x4},
        {"8 Gbit\n", 0x10},        {"16 Gbit\n", 0x20},   {"32 Gbit\n", 0x40},     {"20 Gbit\n", 0x80},
        {"40 Gbit\n", 0x100},      {"50 Gbit\n", 0x200},  {"100 Gbit\n", 0x400},   {"25 Gbit\n", 0x800},
        {"64 Gbit\n", 0x1000},     {"128 Gbit\n", 0x2000}, {"256 Gbit\n", 0x4000}, {"Not Negotiated\n", 0x8000},
        {"unknown\n", 0},          {"", 0},               {"3 Gbit\n", 0},
        // lists, as supported_speeds prints them
        {"1 Gbit, 2 Gbit, 4 Gbit, 8 Gbit\n", 0x1B},
        {"4 Gbit, 10 Gbit, 16 Gbit, 32 Gbit, 64 Gbit\n", 0x8 | 0x4 | 0x20 | 0x40 | 0x1000},
        {"10 Gbit, bogus, 25 Gbit\n", 0x4 | 0x800},
    };
    for (const auto &c : cases) EXPECT_EQ(parseSpeeds(c.text), c.bits) << "[" << c.text << "]";
}

// Class n sets bit n: classes 1, 2, 3, 4 and 6 give 0x2 + 0x4 + 0x8 + 0x10 + 0x40 = 0x5E.
TEST(CxsfcText, ClassesTypesAndStates) {
    EXPECT_EQ(parseClasses("Class 3\n"), 0x8u);
    EXPECT_EQ(parseClasses("Class 1, Class 2, Class 3, Class 4, Class 6\n"), 0x5Eu);
    EXPECT_EQ(parseClasses("unspecified\n"), 0u);

    // The whole text has to match, explanation in parentheses included: a bare "NPort" is unknown.
    // A virtual NPIV port is reported as an ordinary N_Port.
    const struct {
        const char *text;
        HBA_PORTTYPE type;
    } types[] = {{"Unknown\n", HBA_PORTTYPE_UNKNOWN},
                 {"Other\n", HBA_PORTTYPE_OTHER},
                 {"Not Present\n", HBA_PORTTYPE_NOTPRESENT},
                 {"NPort (fabric via point-to-point)\n", HBA_PORTTYPE_NPORT},
                 {"NLPort (fabric via loop)\n", HBA_PORTTYPE_NLPORT},
                 {"LPort (private loop)\n", HBA_PORTTYPE_LPORT},
                 {"Point-To-Point (direct nport connection)\n", HBA_PORTTYPE_PTP},
                 {"NPIV VPORT\n", HBA_PORTTYPE_NPORT},
                 {"", HBA_PORTTYPE_UNKNOWN},
                 {"NPort\n", HBA_PORTTYPE_UNKNOWN}};
    for (const auto &c : types) EXPECT_EQ(parsePortType(c.text), c.type) << c.text;

    // The kernel has more states than the table has results: Blocked, Deleted and Not Present
    // become offline, and Marginal counts as online because the port still works.
    const struct {
        const char *text;
        HBA_PORTSTATE state;
    } states[] = {{"Online\n", HBA_PORTSTATE_ONLINE},         {"Offline\n", HBA_PORTSTATE_OFFLINE},
                  {"Blocked\n", HBA_PORTSTATE_OFFLINE},       {"Deleted\n", HBA_PORTSTATE_OFFLINE},
                  {"Not Present\n", HBA_PORTSTATE_OFFLINE},   {"Bypassed\n", HBA_PORTSTATE_BYPASSED},
                  {"Diagnostics\n", HBA_PORTSTATE_DIAGNOSTICS}, {"Linkdown\n", HBA_PORTSTATE_LINKDOWN},
                  {"Error\n", HBA_PORTSTATE_ERROR},           {"Loopback\n", HBA_PORTSTATE_LOOPBACK},
                  {"Marginal\n", HBA_PORTSTATE_ONLINE},       {"Unknown\n", HBA_PORTSTATE_UNKNOWN},
                  {"", HBA_PORTSTATE_UNKNOWN}};
    for (const auto &c : states) EXPECT_EQ(parsePortState(c.text), c.state) << c.text;
}

// The bitmap is made of big-endian 32-bit words, so type t lies in word t / 32 and its low types
// in that word's last byte. Type 8 is therefore byte 2 bit 0, and type 0x20 is word 1, byte 7, bit
// 0. The printed bytes are taken over in their order without swapping.
TEST(CxsfcText, Fc4BitmapsKeepTheKernelsByteOrder) {
    // active_fc4s of the rig's initiator: FCP (type 8) and CT (type 0x20).
    const HBA_FC4TYPES rig = parseFc4s(
        "0x00 0x00 0x01 0x00 0x00 0x00 0x00 0x01 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 "
        "0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 \n");
    unsigned char want[32] = {};
    want[2] = 0x01;
    want[7] = 0x01;
    EXPECT_EQ(memcmp(rig.bits, want, 32), 0);

    // More than 32 tokens: the rest is ignored; a bad token leaves its byte 0.
    std::string longer;
    // 40 tokens for 32 bytes: the reader must stop at the end of the array, not at the end of the
    // text.
    for (int i = 0; i < 40; ++i) longer += "0xff ";
    const HBA_FC4TYPES full = parseFc4s(longer);
    for (unsigned char b : full.bits) EXPECT_EQ(b, 0xff);
    // A token keeps its position even when it cannot be read, so 0x04 still lands in byte 3. 0x1ff
    // does not fit in a byte and gives 0, not a truncated 0xff.
    const HBA_FC4TYPES bad = parseFc4s("0x01 zz 0x1ff 0x04\n");
    EXPECT_EQ(bad.bits[0], 0x01);
    EXPECT_EQ(bad.bits[1], 0x00);
    EXPECT_EQ(bad.bits[2], 0x00);
    EXPECT_EQ(bad.bits[3], 0x04);
    EXPECT_EQ(parseFc4s("").bits[0], 0);

    // Roles of remote ports: FCP is type 8 (byte 2, bit 0), as in the host bitmap.
    const HBA_FC4TYPES fcp = rolesToFc4s("FCP Target, FCP Initiator\n");
    const unsigned char fcpOnly[32] = {0, 0, 0x01};
    // Comparing all 32 bytes shows that target and initiator roles set the same one bit and
    // nothing else.
    EXPECT_EQ(memcmp(fcp.bits, fcpOnly, 32), 0);
    const HBA_FC4TYPES nvme = rolesToFc4s("NVMe Target\n");  // type 0x28: word 1, byte 6, bit 0
    EXPECT_EQ(nvme.bits[6], 0x01);
    EXPECT_EQ(rolesToFc4s("unknown\n").bits[2], 0);
}

// Both readers accept what the kernel's formats can produce and return false for the rest. A WWN
// is right-aligned: the text's last digit is the last half-byte, and missing leading digits are
// zero.
TEST(CxsfcText, WwnsAndNumbers) {
    HBA_WWN w;
    ASSERT_TRUE(parseWwn("0x2000020000000a01\n", &w));
    EXPECT_EQ(cxstest::toHex(w.wwn, 8), "2000020000000a01");
    ASSERT_TRUE(parseWwn("0x0\n", &w));  // fabric_name without a fabric
    EXPECT_EQ(cxstest::toHex(w.wwn, 8), "0000000000000000");
    ASSERT_TRUE(parseWwn("0xabc", &w));  // %llx drops leading zeros
    EXPECT_EQ(cxstest::toHex(w.wwn, 8), "0000000000000abc");
    // w still holds 0xabc when the loop starts, so the zeros show that a failed read clears the
    // result. The third text has 17 digits, one more than eight bytes can hold.
    for (const char *bad : {"", "0x", "0x12345678901234567", "0x20g0", "wwn"}) {
        EXPECT_FALSE(parseWwn(bad, &w)) << bad;
        EXPECT_EQ(cxstest::toHex(w.wwn, 8), "0000000000000000") << bad;
    }

    uint64_t v = 0;
    EXPECT_TRUE(parseNumber("0x000a01\n", &v));
    EXPECT_EQ(v, 0xa01u);
    // Reading stops at the blank, so a unit after the number does no harm, whereas text without a
    // leading number is refused below.
    EXPECT_TRUE(parseNumber("2112 bytes\n", &v));
    EXPECT_EQ(v, 2112u);
    EXPECT_TRUE(parseNumber("0xffffffffffffffff\n", &v));  // an unkept counter
    EXPECT_EQ(v, UINT64_MAX);
    // The last two are too large for 64 bits, the decimal one by exactly 1; they are refused and
    // not wrapped around. The same goes for -1, which would otherwise pass for a counter that is
    // not kept.
    for (const char *bad : {"", "off\n", "-1\n", "0x\n", "18446744073709551616\n", "0x1ffffffffffffffff\n"})
        EXPECT_FALSE(parseNumber(bad, &v)) << bad;
}

// The number is cut into 16-bit levels, lowest first, and each level is written with its high byte
// first. 0x1234567890abcdef has the levels cdef, 90ab, 5678 and 1234, which gives
// cdef90ab56781234.
TEST(CxsfcText, LinuxLunsInFcForm) {
    // int_to_scsilun's forms: peripheral LUNs below 256, flat space (0x40..),
    // a peripheral bus number (300 = 01 2C), and the four levels.
    const struct {
        uint64_t lun;
        const char *fc;
    } cases[] = {
        {0, "0000000000000000"},
        {1, "0001000000000000"},
        {255, "00ff000000000000"},
        {300, "012c000000000000"},
        {0x4001, "4001000000000000"},
        {0x7fff, "7fff000000000000"},
        {0x0b03d204, "d2040b0300000000"},  // the kernel's own example
        {0x1234567890abcdefull, "cdef90ab56781234"},
        {UINT64_MAX, "ffffffffffffffff"},
    };
    for (const auto &c : cases) {
        unsigned char fc[8];
        lunToFcLun(c.lun, fc);
        EXPECT_EQ(cxstest::toHex(fc, 8), c.fc) << c.lun;
        // The way back has to restore the number exactly, as a LUN a caller passes in is compared
        // with the kernel's number.
        EXPECT_EQ(fcLunToLun(fc), c.lun) << c.fc;
    }
}

// The names of sysfs folders and device nodes have to match from the first character to the last,
// so a name with something extra in front or behind is no match.
TEST(CxsfcText, ObjectNames) {
    Hctl h;
    ASSERT_TRUE(parseHctl("1:0:0:300", &h));
    EXPECT_EQ(h.host, 1u);
    EXPECT_EQ(h.lun, 300u);
    // The LUN part takes the full 64 bits. The host part takes 32, so 4294967296, which is 2 to
    // the power of 32, is refused below.
    ASSERT_TRUE(parseHctl("4:2:7:18446744073709551615", &h));
    EXPECT_EQ(h.lun, UINT64_MAX);
    for (const char *bad : {"1:0:0", "1:0:0:0:0", "target1:0:0", "1:0:0:x", "1::0:0", "4294967296:0:0:0", ""})
        EXPECT_FALSE(parseHctl(bad, &h)) << bad;

    RportName r;
    // The number is the part after the second separator, read as decimal: 12, not its first digit.
    ASSERT_TRUE(parseRportName("rport-1:0-12", &r));
    EXPECT_EQ(r.host, 1u);
    EXPECT_EQ(r.number, 12u);
    for (const char *bad : {"rport-1:0", "rport-1-0", "port-1:0-0", "rport-1:0-0x", "rport-:0-0"})
        EXPECT_FALSE(parseRportName(bad, &r)) << bad;

    uint32_t n = 0;
    EXPECT_TRUE(parseHostName("host12", &n));
    EXPECT_EQ(n, 12u);
    EXPECT_FALSE(parseHostName("host", &n));
    EXPECT_FALSE(parseHostName("host1a", &n));
    // The prefix must be followed by a number; the prefix alone is not enough.
    EXPECT_TRUE(isNumberedName("sg3", "sg"));
    EXPECT_FALSE(isNumberedName("sg", "sg"));
    EXPECT_TRUE(isDeviceNodeName("sdaa"));
    EXPECT_TRUE(isDeviceNodeName("sr0"));
    // The refused names include an empty one, one with a slash and the parent folder, none of
    // which names an entry inside a directory.
    for (const char *bad : {"", "..", "sd/a", "Sda", "0sd", "sd-a"}) EXPECT_FALSE(isDeviceNodeName(bad)) << bad;
}

// copyText drops blanks and the newline at the end, cuts what does not fit and always terminates,
// as the cases here show one after the other.
TEST(CxsfcText, TextsAreCutToTheirFieldAndTerminated) {
    char field[8];
    // Filled with x so that a missing terminator would let stray characters into the comparison.
    memset(field, 'x', sizeof field);
    copyText(field, sizeof field, "FCRIG   \n");
    EXPECT_STREQ(field, "FCRIG");
    copyText(field, sizeof field, std::string(5000, 'A'));
    // Eight bytes hold seven characters and the terminator, whatever the length of the source.
    EXPECT_EQ(std::string(field), "AAAAAAA");
    // The length 5 is given explicitly, because a string built from the literal alone would
    // already end at the zero byte and the case would not arise.
    copyText(field, sizeof field, std::string("ab\0cd", 5));  // a zero byte ends it
    EXPECT_STREQ(field, "ab");
    copyText(field, sizeof field, "\n");
    EXPECT_STREQ(field, "");
}

}  // namespace
