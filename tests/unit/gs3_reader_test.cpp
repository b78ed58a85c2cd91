// The checked CT reader and writer, and the response decoders over bytes
// and a length, without a fabric: one good record, then every truncated
// length of it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Zone.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "gs3.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Text = std::unique_ptr<char[]>;
using cxstest::fromHex;

std::string hex(const unsigned char *p, size_t n) { return cxstest::toHex(p, n); }

// Trace output of fn at level 1.
template <typename F>
std::string atLevelOne(F &&fn) {
    return cxstest::atLevel(1, fn);
}

// ---- the reader ----

// One reader call on the record "before" from cursor 0; with a length one
// byte short of what the field needs it must fail and leave its output.
struct ReadCase {
    const char *name;
    const char *bytes;
    int needs;  // bytes the field takes
    std::function<bool(CtReader &, std::string *)> read;
    const char *value;
};

// A reader call for a number field, its output starting at 7, shown in
// decimal.
template <typename T>
std::function<bool(CtReader &, std::string *)> number(bool (CtReader::*read)(T &, const char *)) {
    return [read](CtReader &r, std::string *v) {
        T value = 7;
        const bool ok = (r.*read)(value, "f");
        *v = std::to_string(value);
        return ok;
    };
}

// A reader call for a text field; "(none)" when it gave no text.
std::function<bool(CtReader &, std::string *)> text(bool (CtReader::*read)(Text &, const char *)) {
    return [read](CtReader &r, std::string *v) {
        Text t;
        const bool ok = (r.*read)(t, "f");
        *v = t ? t.get() : "(none)";
        return ok;
    };
}

const ReadCase kReads[] = {
    {"byte", "ab", 1, number(&CtReader::byte), "171"},
    {"firstByte", "11223344", 4, number(&CtReader::firstByte), "17"},
    {"lastByte", "11223344", 4, number(&CtReader::lastByte), "68"},
    {"u16", "8002", 2, number(&CtReader::u16), "32770"},
    {"i32", "fffffffe", 4, number(&CtReader::i32), "-2"},
    {"u24Skip8", "ff0a0b0c ffffffff", 8, number(&CtReader::u24Skip8), "658188"},
    {"wwn", "200000e08b0a1b2c", 8, text(&CtReader::wwn), "200000E08B0A1B2C"},
    {"portId", "00010200", 4, text(&CtReader::portId), "010200"},
    {"name", "05000000 6162636465000000", 12, text(&CtReader::name), "abcde"},
    {"skip", "00000000 00", 5,
     [](CtReader &r, std::string *v) {
         const bool ok = r.skip(5, "f");
         *v = std::to_string(r.cursor());
         return ok;
     },
     "5"},
};

TEST(CtReaderTest, EachFieldIsCheckedAndConsumedInOneCall) {
    for (const ReadCase &c : kReads) {
        SCOPED_TRACE(c.name);
        Bytes b = fromHex(c.bytes);
        {
            CtReader rd(b.data(), static_cast<int>(b.size()));
            std::string value;
            EXPECT_TRUE(c.read(rd, &value));
            EXPECT_EQ(c.value, value);
            EXPECT_EQ(c.needs, rd.cursor());
            EXPECT_TRUE(rd.ok());
        }
        {
            CtReader rd(b.data(), c.needs - 1);
            std::string value;
            EXPECT_FALSE(c.read(rd, &value));
            EXPECT_EQ(0, rd.cursor());
            EXPECT_STREQ("f", rd.badField());
            EXPECT_NE(c.value, value) << "nothing read";
        }
    }
}

TEST(CtReaderTest, FailsOnceAndStaysFailedNamingTheFirstField) {
    const unsigned char b[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    CtReader rd(b, 6);
    int first = 0, second = 0;
    EXPECT_TRUE(rd.i32(first, "first"));
    EXPECT_FALSE(rd.i32(second, "second"));
    unsigned char byte = 0;
    EXPECT_FALSE(rd.byte(byte, "third")) << "fits, but the reader has failed";
    EXPECT_EQ(0, byte);
    EXPECT_EQ(1, first);
    EXPECT_STREQ("second", rd.badField());
    EXPECT_EQ("op:Error: malformed CT response: second does not fit the 6-byte payload\n",
              atLevelOne([&] { rd.traceMalformed("op"); }));
    EXPECT_EQ("", cxstest::atLevel(0, [&] { rd.traceMalformed("op"); }));
}

TEST(CtReaderTest, CountsAreCheckedAgainstWhatIsLeft) {
    // 16 bytes: the count word, then 12.
    const struct {
        const char *word;
        int entrySize;
        const char *bad;  // null: fits
    } cases[] = {
        {"00000003", 4, nullptr}, {"00000004", 4, "entries"}, {"00000001", 12, nullptr},
        {"00000002", 12, "entries"}, {"00000000", 12, nullptr}, {"ffffffff", 1, "entries"},
        {"7fffffff", 12, "entries"}, {"80000000", 1, "entries"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.word) + " x " + std::to_string(c.entrySize));
        Bytes b = fromHex(c.word);
        b.resize(16, 0);
        CtReader rd(b.data(), 16);
        int n = -7;
        EXPECT_EQ(c.bad == nullptr, rd.count(n, c.entrySize, "count", "entries"));
        if (c.bad) {
            EXPECT_STREQ(c.bad, rd.badField());
            EXPECT_EQ(-7, n);
        }
    }
    const unsigned char shortWord[3] = {0, 0, 1};
    CtReader rd(shortWord, 3);
    int n = 0;
    EXPECT_FALSE(rd.count(n, 4, "count", "entries"));
    EXPECT_STREQ("count", rd.badField());
}

// ---- the writer ----

TEST(CtWriterTest, WritesEachFieldInItsLayoutAndCountsItsSize) {
    unsigned char payload[64];
    std::memset(payload, 0, sizeof payload);
    CtWriter out(payload, 64);
    out.name("abcde");
    out.i32(-2);
    out.firstByte(2);
    out.byte(0x7F);
    out.u16(0x0203);
    out.skip(5);
    out.u24Skip8(0x0A0B0C);
    out.wwn("200000E08B0A1B2C");
    out.portId("010200");
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(48, out.size());
    EXPECT_EQ("050000006162636465000000"  // name
              "fffffffe"                  // i32
              "02000000"                  // firstByte
              "7f"                        // byte
              "0203"                      // u16
              "0000000000"                // skip
              "000a0b0c00000000"          // u24Skip8
              "200000e08b0a1b2c"          // wwn
              "00010200"                  // portId
              + std::string(32, '0'),
              hex(payload, sizeof payload));
}

TEST(CtWriterTest, FieldPastTheCapacityIsNotWrittenAndTheSizeGoesOnCounting) {
    unsigned char payload[16];
    std::memset(payload, 0xEE, sizeof payload);
    CtWriter out(payload, 10);
    out.i32(1);
    EXPECT_TRUE(out.ok());
    out.wwn("1122334455667788");  // 4 + 8 > 10
    EXPECT_FALSE(out.ok());
    out.byte(0x55);  // would fit at offset 4, but the writer has failed
    out.name(std::string(300, 'n').c_str());  // counted by its low 8 bits: 4 + 44
    EXPECT_EQ(4 + 8 + 1 + 48, out.size());
    EXPECT_EQ("00000001eeeeeeeeeeeeeeeeeeeeeeee", hex(payload, sizeof payload));
}

TEST(CtWriterTest, ExactFitIsOk) {
    unsigned char payload[12] = {};
    CtWriter out(payload, 12);
    out.i32(7);
    out.wwn("0102030405060708");
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(12, out.size());
    EXPECT_EQ("000000070102030405060708", hex(payload, 12));
}

// ---- decoders over bytes and a length ----

// zs: zone z1 with a WWN member, domain 1 port 4 and fabric address 010203;
// zone z2 with one member of unknown type 9.
const char kZoneSet[] =
    "02000000 7a730000 00000002"
    "02000000 7a310000 00000003"
    "01000000 200000e08b0a1b2c"
    "02000000 01000400 00000000"
    "03000000 00010203 00000000"
    "02000000 7a320000 00000001"
    "09000000 11111111 11111111";

// Every length short of the whole record fails with one trace; the whole
// record decodes.
template <typename Decode>
void everyTruncationFails(const Bytes &record, Decode decode) {
    for (size_t length = 0; length < record.size(); ++length) {
        SCOPED_TRACE(length);
        // A copy of exactly length bytes, so a read past it shows under the
        // address sanitizer.
        std::unique_ptr<unsigned char[]> cut(new unsigned char[length + 1]);
        std::memcpy(cut.get(), record.data(), length);
        bool ok = true;
        std::string out = atLevelOne([&] { ok = decode(cut.get(), static_cast<int>(length)); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(1u, cxstest::countStarts(out, "fuzz:Error: malformed CT response: ")) << out;
    }
}

TEST(CtDecoders, ZoneSetWholeAndTruncated) {
    const Bytes record = fromHex(kZoneSet);
    bool ok = false;
    std::unique_ptr<ZoneSet> zs;
    std::string out = atLevelOne([&] { zs = decodeZoneSet(record.data(), static_cast<int>(record.size()), "fuzz", true, &ok); });
    ASSERT_TRUE(ok);
    EXPECT_EQ("fuzz:Warning: Zone member of unknown type 9 passed over\n", out);
    ASSERT_NE(nullptr, zs);
    EXPECT_STREQ("zs", zs->getName());
    ASSERT_EQ(2, zs->getZoneArraySize());
    const Zone *z1 = zs->getZoneArray()[0];
    ASSERT_EQ(3, z1->getZoneMemberArraySize());
    EXPECT_STREQ("200000E08B0A1B2C", z1->getZoneMemberArray()[0]->getName());
    EXPECT_EQ(1, z1->getZoneMemberArray()[1]->getDomain());
    EXPECT_EQ(4, z1->getZoneMemberArray()[1]->getPort());
    EXPECT_EQ(0x010203u, z1->getZoneMemberArray()[2]->getFabricAddress());
    EXPECT_EQ(0, zs->getZoneArray()[1]->getZoneMemberArraySize());

    everyTruncationFails(record, [](const unsigned char *p, int n) {
        bool ok = true;
        std::unique_ptr<ZoneSet> built = decodeZoneSet(p, n, "fuzz", true, &ok);
        EXPECT_EQ(nullptr, built);
        return ok;
    });
}

TEST(CtDecoders, WwnListWholeAndTruncated) {
    // Two 12-byte entries: a WWN and a type word each.
    const Bytes record = fromHex("00000002 1000000000000001 00000002 2000000000000002 00000003");
    Text list(decodeWwnList(record.data(), static_cast<int>(record.size()), 12, "fuzz"));
    ASSERT_NE(nullptr, list);
    EXPECT_STREQ("1000000000000001", list.get());
    EXPECT_STREQ("2000000000000002", list.get() + 17);
    EXPECT_EQ('\0', list[34]);
    everyTruncationFails(record, [](const unsigned char *p, int n) {
        Text cut(decodeWwnList(p, n, 12, "fuzz"));
        return cut != nullptr;
    });
}

TEST(CtDecoders, ZoneSetNamesWholeAndTruncated) {
    const Bytes record = fromHex("00000002 02000000 61620000 00000000 01000000 63000000 00000000");
    std::vector<std::string> names;
    ASSERT_TRUE(decodeZoneSetNames(record.data(), static_cast<int>(record.size()), &names));
    EXPECT_EQ((std::vector<std::string>{"ab", "c"}), names);
    for (size_t length = 0; length < record.size(); ++length) {
        SCOPED_TRACE(length);
        std::unique_ptr<unsigned char[]> cut(new unsigned char[length + 1]);
        std::memcpy(cut.get(), record.data(), length);
        names = {"stale"};
        bool ok = true;
        std::string out = atLevelOne([&] { ok = decodeZoneSetNames(cut.get(), static_cast<int>(length), &names); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(0u, out.find("getZoneLibrary:Error: malformed CT response: ")) << out;
    }
}

}  // namespace
