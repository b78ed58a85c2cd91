// The rig fabric's zone database: the wire layout both ways, what it keeps
// of each member, membership by every identifier type, and its text form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fab_zone.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// zs1 with zone z1: the WWN 200000E08B0A1B2C and domain 1 port 4.
const char kExample[] =
    "030000007a733100" "00000001" "020000007a310000" "00000002" "01000000200000e08b0a1b2c"
    "020000000100040000000000";

// Starts zeroed and frees itself, so a refused decode or an early return from an ASSERT needs no
// cleanup in the test.
struct ZoneSet {
    fab_zoneset zs{};
    ~ZoneSet() { fab_zs_free(&zs); }
};

// A zeroed database is also a meaningful one: it has no active zone set.
struct Db {
    fab_zonedb db{};
    ~Db() { fab_zonedb_free(&db); }
};

// A negative length becomes a word that is not hex, so an encoding that did not fit fails the
// comparison in plain sight.
std::string encode(const fab_zoneset &zs) {
    Bytes out(8192);
    long n = fab_zs_encode(&zs, out.data(), out.size());
    return n < 0 ? "overflow" : cxstest::toHex(out.data(), static_cast<size_t>(n));
}

TEST(FabricZoneSet, DecodesAndEncodesTheSameBytes) {
    // A name is a length byte, three reserved bytes and the text padded to a multiple of four:
    // 03000000 7a733100 is zs1. A four-byte count follows it. Each member takes 12 bytes: its
    // type, three reserved bytes and an eight-byte identifier.
    Bytes in = cxstest::fromHex(kExample);
    ZoneSet z;
    ASSERT_EQ(0, fab_zs_decode(in.data(), in.size(), &z.zs));
    EXPECT_STREQ("zs1", z.zs.name);
    ASSERT_EQ(1u, z.zs.nzones);
    EXPECT_STREQ("z1", z.zs.zones[0].name);
    ASSERT_EQ(2u, z.zs.zones[0].nmembers);
    EXPECT_EQ(1, z.zs.zones[0].members[0].type);
    EXPECT_EQ(2, z.zs.zones[0].members[1].type);
    EXPECT_EQ(kExample, encode(z.zs));
}

TEST(FabricZoneSet, EveryCutOfTheDefinitionIsRefused) {
    Bytes in = cxstest::fromHex(kExample);
    // The example is 48 bytes long, so the cuts run from 0 to 47. The full length is left out
    // because it decodes.
    for (size_t n = 0; n < in.size(); ++n) {
        SCOPED_TRACE(n);
        // An exact-size copy, so that a read past it is caught.
        Bytes cut(in.begin(), in.begin() + static_cast<long>(n));
        ZoneSet z;
        EXPECT_EQ(-1, fab_zs_decode(cut.data(), cut.size(), &z.zs));
        // Nothing may remain of what was read before the cut. At 36 bytes the zone and its first
        // member are complete, yet no zone is kept.
        EXPECT_EQ(0u, z.zs.nzones);
    }
}

TEST(FabricZoneSet, CountsBeyondThePayloadAreRefusedBeforeAllocating) {
    // 0x7fffffff zones announced in an 8-byte definition.
    Bytes in = cxstest::fromHex("00000000" "7fffffff");
    ZoneSet z;
    EXPECT_EQ(-1, fab_zs_decode(in.data(), in.size(), &z.zs));
    // One unnamed zone announces 0xffffffff members with no bytes behind them. The same object is
    // used again, so the first refusal must have left it fit for another decode.
    Bytes members = cxstest::fromHex("00000000" "00000001" "00000000" "ffffffff");
    EXPECT_EQ(-1, fab_zs_decode(members.data(), members.size(), &z.zs));
}

TEST(FabricZoneSet, KeepsOnlyTheIdentifierBytesOfEachType) {
    // Members with stray bytes: reserved bytes 1-3 set, and identifier bytes
    // a type does not use. An unknown type keeps all eight.
    Bytes in = cxstest::fromHex(
        "00000000" "00000001" "00000000" "00000003"
        "02ffffff" "0100040506070809"
        "03ffffff" "ff0102030a0b0c0d"
        "07000000" "1122334455667788");
    ZoneSet z;
    ASSERT_EQ(0, fab_zs_decode(in.data(), in.size(), &z.zs));
    // The reserved bytes come back as zero. Type 2 keeps 01 00 04 and clears the other five bytes.
    // Type 3 clears the leading ff, keeps the address 010203 and clears the rest.
    EXPECT_EQ("0000000000000001000000000000000302000000010004000000000003000000000102030000000007000000"
              "1122334455667788",
              encode(z.zs));
}

TEST(FabricZoneSet, NamesEndAtAZeroByteAndEncodingNeverPassesItsRoom) {
    Bytes in = cxstest::fromHex("05000000" "61620063" "64000000" "00000000");
    ZoneSet z;
    ASSERT_EQ(0, fab_zs_decode(in.data(), in.size(), &z.zs));
    // The length byte says 5, but the name stops at the zero after ab. The remaining bytes are
    // still stepped over, or the zone count would be read from the wrong place.
    EXPECT_STREQ("ab", z.zs.name);
    // The new length is 2, not the 5 that came in, so this encoding is 12 bytes long where the
    // input had 16.
    EXPECT_EQ("0200000061620000" "00000000", encode(z.zs));
    // The call is told of 10 bytes and the eleventh is a guard. The name fills bytes 0 to 7 and
    // the zone count needs 8 to 11, so a count written without checking the room would hit the
    // guard.
    Bytes room(11, 0xEE);
    EXPECT_EQ(-1, fab_zs_encode(&z.zs, room.data(), 10));
    EXPECT_EQ(0xEE, room[10]);
}

struct MemberCase {
    const char *text;  // in the database's text form
    bool initiator, target;
};

TEST(FabricZoneSet, MembersNameAPortByEveryIdentifierType) {
    const fab_port_id initiator = {0x010100, 0x2000020000000A01ULL, 0x1000020000000A01ULL};
    const fab_port_id target = {0x010200, 0x2000020000000B01ULL, 0x1000020000000B01ULL};
    // The port number is compared with the middle byte of the address: 1~2 is 0x010200. 257 is
    // 0x101, whose low byte is 1, so 1~257 would wrongly match the initiator if it were cut to a
    // byte. An address may drop its leading zero, as ^10100 does.
    const MemberCase cases[] = {
        {"2000020000000a01", true, false},  // port name
        {"1000020000000A01", true, false},  // node name
        {"2000020000000b01", false, true},
        {"1~1", true, false},               // domain 1, port 1: the area byte
        {"1~2", false, true},
        {"2~1", false, false},
        {"1~257", false, false},
        {"^10100", true, false},
        {"^010200", false, true},
        {"^10101", false, false},
    };
    for (const MemberCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The set is marked active because the member is then read from the database's active set.
        std::string text = std::string("zoneset s active\nzone z\nmember ") + c.text + "\n";
        Db d;
        char err[128] = "";
        ASSERT_EQ(0, fab_zonedb_parse(text.c_str(), &d.db, err, sizeof err)) << err;
        const fab_member &m = d.db.active.zones[0].members[0];
        EXPECT_EQ(c.initiator, fab_member_matches(&m, &initiator) == 1);
        EXPECT_EQ(c.target, fab_member_matches(&m, &target) == 1);
    }
}

TEST(FabricZoneSet, PortsMeetOnlyInACommonZone) {
    const fab_port_id a = {0x010100, 0xA1, 0xA2}, b = {0x010200, 0xB1, 0xB2}, c = {0x010300, 0xC1, 0xC2};
    Db d;
    EXPECT_EQ(1, fab_zoned(&d.db, &a, &b));  // nothing active: everyone meets
    char err[128] = "";
    // Zone ab names one port by WWN and the other by address. Port c is matched by domain 1 and
    // area byte 3, and is alone in its zone.
    const char *text =
        "zoneset prod active\n"
        "zone ab\nmember 00000000000000a1\nmember ^10200\n"
        "zone c\nmember 1~3\n";
    ASSERT_EQ(0, fab_zonedb_parse(text, &d.db, err, sizeof err)) << err;
    EXPECT_EQ(1, fab_zoned(&d.db, &a, &b));
    EXPECT_EQ(1, fab_zoned(&d.db, &b, &a));
    // Being in the active set is not enough: c has a zone, but shares it with neither a nor b.
    EXPECT_EQ(0, fab_zoned(&d.db, &a, &c));
    EXPECT_EQ(0, fab_zoned(&d.db, &b, &c));
    // A null zone set deactivates zoning, so the pair refused just above may meet again.
    fab_zonedb_activate(&d.db, nullptr);
    EXPECT_EQ(1, fab_zoned(&d.db, &a, &c));
    char hex[16];
    fab_zonedb_active_hex(&d.db, hex, sizeof hex);
    EXPECT_STREQ("none", hex);
}

TEST(FabricZoneSet, TextFormKeepsDefinedSetsApartFromTheActiveOne) {
    const char *text =
        "# comment\n"
        "zoneset lib1\nzone a\nmember 1~1\n"
        "zoneset zs1 active   # this one is enforced\n"
        "zone z1\nmember 200000E08B0A1B2C\nmember 1~4\n"
        "zoneset lib2\n";
    Db d;
    char err[128] = "";
    ASSERT_EQ(0, fab_zonedb_parse(text, &d.db, err, sizeof err)) << err;
    ASSERT_EQ(1, d.db.has_active);
    // The text describes the same set as the wire example, so the parser must produce members that
    // encode to the same bytes, whatever the case of the WWN's digits.
    EXPECT_EQ(kExample, encode(d.db.active));
    // The active set stands between the two others in the text but is not listed among them, and
    // lib1 and lib2 keep their order.
    ASSERT_EQ(2u, d.db.ndefined);
    EXPECT_STREQ("lib1", d.db.defined[0].name);
    EXPECT_STREQ("lib2", d.db.defined[1].name);
    // A zone set without zones is valid.
    EXPECT_EQ(0u, d.db.defined[1].nzones);
    // The 48 bytes need 96 hex digits and a terminator.
    char hex[256];
    fab_zonedb_active_hex(&d.db, hex, sizeof hex);
    EXPECT_STREQ(kExample, hex);
}

TEST(FabricZoneSet, TextFormErrorsNameTheirLine) {
    // The bad members each miss a limit: 14 digits where a WWN has 16, domain 256 where a byte
    // ends at 255, an address beyond 24 bits, and a digit that is not hex.
    const struct {
        const char *text, *error;
    } cases[] = {
        {"zone z\n", "line 1: zone outside a zone set"},
        {"zoneset s\nmember 1~1\n", "line 2: member outside a zone"},
        {"zoneset s\nzone z\nmember 20000000000001\n", "line 3: member '20000000000001' is no WWN, D~P or ^ADDRESS"},
        {"zoneset s\nzone z\nmember 256~1\n", "line 3: member '256~1' is no WWN, D~P or ^ADDRESS"},
        {"zoneset s\nzone z\nmember ^1000000\n", "line 3: member '^1000000' is no WWN, D~P or ^ADDRESS"},
        {"zoneset s\nzone z\nmember 200000000000000g\n", "line 3: member '200000000000000g' is no WWN, D~P or ^ADDRESS"},
        {"zoneset a active\nzoneset b active\nzone z\n", "line 2: a second active zone set"},
        {"zoneset a enabled\n", "line 1: only 'active' may follow a zone set name"},
        {"zonset a\n", "line 1: unknown line 'zonset'"},
        {"zoneset\n", "line 1: want KEYWORD NAME"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Db d;
        char err[128] = "";
        EXPECT_EQ(-1, fab_zonedb_parse(c.text, &d.db, err, sizeof err));
        EXPECT_STREQ(c.error, err);
        // A failed parse leaves the database empty, even where a valid active zone set came before
        // the bad line.
        EXPECT_EQ(0, d.db.has_active);
        EXPECT_EQ(0u, d.db.ndefined);
    }
}

}  // namespace
