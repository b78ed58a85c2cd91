// The CT fields through the checked reader and writer, the dump and the
// response checks, without a fabric.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gs3.h"
#include "snia_util_trace.h"
#include "test_support.h"
#include "wire_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using cxstest::fromHex;

// Takes a byte count, so the result holds two digits for each byte. The digits come out in lower
// case without spaces, which is why some tests compare them directly with a literal such as
// 01000000200000e08b0a1b2c.
std::string hex(const unsigned char *p, size_t n) { return cxstest::toHex(p, n); }

// ---- wire rules ----

TEST(Gs3Wire, NameFieldSizes) {
    // The lengths sit on both sides of a multiple of four. A field is a 4-byte length word plus
    // the text rounded up to four: 0 gives 4, 4 gives 4 + 4 = 8, 5 gives 4 + 8 = 12, and 255 gives
    // 4 + 256 = 260.
    const int lengths[] = {0, 1, 2, 3, 4, 5, 8, 9, 255};
    const int sizes[] = {4, 8, 8, 8, 8, 12, 12, 16, 260};
    for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i)
        EXPECT_EQ(sizes[i], ctNameFieldSize(lengths[i])) << "length " << lengths[i];
}

// ---- the fields as one table ----

// A checked read at *cursor in a whole payload; the cursor moves past it.
template <typename T>
long long readAt(const unsigned char *p, int *cursor, bool (CtReader::*field)(T &, const char *)) {
    // The reader is told that the buffer is CT_PAYLOAD_SIZE long, so p must point to a whole
    // payload. Smaller buffers go through readTextAt, which takes the length.
    CtReader rd(p, CT_PAYLOAD_SIZE, *cursor);
    // Value-initialized because EXPECT_TRUE does not end the function: after a failed read a
    // defined zero is returned instead of an indeterminate value.
    T value{};
    EXPECT_TRUE((rd.*field)(value, "field"));
    *cursor = rd.cursor();
    // Widening to long long lets one result column serve the signed and unsigned readers alike:
    // fffffffe read by i32 stays -2, and 8002 read by u16 stays 0x8002.
    return value;
}

// Blocks deduction from the value argument of writeAt, so T comes from the member pointer alone.
// Otherwise an int literal such as 0x05 could conflict with the field's own parameter type and the
// call would not compile; now it is converted to that type.
template <typename T>
struct Same {
    using type = T;
};

// A checked write at *cursor: the bytes before it skipped, so they keep
// their value; the cursor moves past the field.
template <typename T>
long long writeAt(unsigned char *p, int *cursor, void (CtWriter::*field)(T), typename Same<T>::type value) {
    CtWriter out(p);
    out.skip(*cursor);
    (out.*field)(value);
    // The skip and the field share one writer, so a failure of either shows here. Its size counts
    // from the payload start and is therefore directly the new cursor, without adding the old one.
    EXPECT_TRUE(out.ok());
    *cursor = static_cast<int>(out.size());
    // A write has no value to report. The constant zero gives writes the same signature as reads,
    // so both fit CodecCase::op and its result column.
    return 0;
}

// A checked text read at *cursor in a payload of length bytes.
char *readTextAt(const unsigned char *p, int length, int *cursor,
                 bool (CtReader::*field)(std::unique_ptr<char[]> &, const char *)) {
    // The length is a parameter here, unlike in readAt, because TextReaders works on a 64-byte
    // buffer and the reader must not be told it has more.
    CtReader rd(p, length, *cursor);
    std::unique_ptr<char[]> text;
    EXPECT_TRUE((rd.*field)(text, "field"));
    *cursor = rd.cursor();
    // Ownership of the array passes to the caller, who has to free it with delete[]. TextReaders
    // does so by putting the pointer straight into a unique_ptr. A field that left no text comes
    // back as null, which the caller checks.
    return text.release();
}

// One field read or written on a payload prepared from `before` (the rest
// 0xEE, so untouched bytes show), from cursor `start`.
struct CodecCase {
    // Shown through SCOPED_TRACE, since all rows run inside one test and a failure would otherwise
    // not tell which row it came from.
    const char *name;
    // Hex text laid over the start of the payload; spaces between groups are allowed. An empty
    // string leaves the whole payload at 0xEE, as the write cases want.
    const char *before;
    int start;
    // Receives the payload and the cursor, and must leave the cursor behind the field. Reads
    // return the value they found.
    std::function<long long(unsigned char *, int *)> op;
    // Giving more bytes than the field writes is how a row proves that the neighbours are
    // untouched: 7fee for a one-byte write checks that the second byte is still 0xEE.
    const char *after;  // expected bytes from offset 0 (as many as given)
    // Distance from start, not an absolute position. It can exceed the bytes that carry data:
    // firstByte uses one byte but advances 4, and u24Skip8 uses three but advances 8.
    int advance;
    long long result;  // of a read; 0 for a write
};

// In the u24Skip8 rows, reading ff0a0b0c ignores byte 0 and yields 0x0A0B0C, then passes over four
// more bytes. Writing 0xFF0A0B0C drops the top byte: byte 0 and the four skipped bytes keep 0xEE,
// so the result is ee0a0b0c eeeeeeee.
const CodecCase kCodecCases[] = {
    {"i32 positive", "12345678", 0, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::i32); }, "12345678",
     4, 0x12345678},
    {"i32 negative", "fffffffe", 0, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::i32); }, "fffffffe",
     4, -2},
    {"i32 at cursor", "00000000 00000101", 4, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::i32); },
     "00000000 00000101", 4, 0x101},
    {"write i32", "", 0, [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::i32, 0x01020304); },
     "01020304", 4, 0},
    {"write i32 minus one", "", 0, [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::i32, -1); },
     "ffffffff", 4, 0},
    {"byte", "abcd", 0, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::byte); }, "abcd", 1, 0xAB},
    {"byte at cursor", "abcd", 1, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::byte); }, "abcd", 1,
     0xCD},
    {"firstByte", "11223344", 0, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::firstByte); },
     "11223344", 4, 0x11},
    {"lastByte", "11223344", 0, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::lastByte); }, "11223344",
     4, 0x44},
    {"u16", "8002", 0, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::u16); }, "8002", 2, 0x8002},
    {"u24Skip8", "ff0a0b0c ffffffff", 0, [](unsigned char *p, int *c) { return readAt(p, c, &CtReader::u24Skip8); },
     "ff0a0b0c ffffffff", 8, 0x0A0B0C},
    {"write firstByte leaves bytes 1-3", "", 0,
     [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::firstByte, 0x05); }, "05eeeeee", 4, 0},
    {"write byte", "", 0, [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::byte, 0x7F); }, "7fee", 1,
     0},
    {"write u16", "", 0, [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::u16, 0x0203); }, "0203ee", 2,
     0},
    {"write u24Skip8", "", 0, [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::u24Skip8, 0xFF0A0B0Cu); },
     "ee0a0b0c eeeeeeee", 8, 0},
    {"write wwn upper case", "", 0,
     [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::wwn, "200000E08B0A1B2C"); }, "200000e08b0a1b2c ee",
     8, 0},
    {"write wwn lower case", "", 0,
     [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::wwn, "200000e08b0a1b2c"); }, "200000e08b0a1b2c ee",
     8, 0},
    {"write wwn at cursor", "", 4,
     [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::wwn, "1000000000000001"); },
     "eeeeeeee 1000000000000001 ee", 8, 0},
    {"write portId leaves byte 0", "", 0,
     [](unsigned char *p, int *c) { return writeAt(p, c, &CtWriter::portId, "010200"); }, "ee010200 ee", 4, 0},
};

TEST(Gs3Codec, TableOfFields) {
    for (const CodecCase &tc : kCodecCases) {
        SCOPED_TRACE(tc.name);
        // A full-size payload, because readAt constructs its reader with CT_PAYLOAD_SIZE whatever
        // the row needs.
        unsigned char payload[CT_PAYLOAD_SIZE];
        std::memset(payload, 0xEE, sizeof payload);
        Bytes before = fromHex(tc.before);
        std::copy(before.begin(), before.end(), payload);
        int cursor = tc.start;
        long long result = tc.op(payload, &cursor);
        Bytes after = fromHex(tc.after);
        // Both sides are turned into text by the same function, so spaces and letter case in the
        // table do not matter, and a mismatch prints as readable hex. Only as many bytes as the
        // row lists are compared.
        EXPECT_EQ(cxstest::toHex(after.data(), after.size()), hex(payload, after.size()));
        EXPECT_EQ(tc.start + tc.advance, cursor);
        EXPECT_EQ(tc.result, result);
    }
}

// firstByte stores one byte but moves the writer by a whole word, so the WWN starts at offset 4
// and the total is 4 + 8 = 12. Bytes 1 to 3 read as zero because the buffer started zeroed, not
// because firstByte wrote them.
TEST(Gs3Codec, ByteWrittenThenWwnFourBytesLater) {
    unsigned char payload[16] = {0};
    CtWriter out(payload, sizeof payload);
    out.firstByte(0x01);
    out.wwn("200000E08B0A1B2C");
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(12, out.size());
    EXPECT_EQ("01000000200000e08b0a1b2c", hex(payload, 12));
}

// Writer and reader must agree on both the position of the value, bytes 1 to 3, and the four bytes
// passed over after it. The buffer is exactly the 8 bytes of the field, so neither side has room
// to go further.
TEST(Gs3Codec, Byte123RoundTrip) {
    unsigned char payload[8] = {0};
    CtWriter out(payload, sizeof payload);
    out.u24Skip8(0x0A0B0C);
    EXPECT_TRUE(out.ok());
    CtReader rd(payload, sizeof payload);
    unsigned int value = 0;
    EXPECT_TRUE(rd.u24Skip8(value, "field"));
    EXPECT_EQ(0x0A0B0Cu, value);
    EXPECT_EQ(8, rd.cursor());
}

// ---- texts read from the payload ----

struct TextCase {
    const char *name;
    const char *bytes;
    // The WWN, port identifier and name readers share this signature, which lets one loop drive
    // them all.
    bool (CtReader::*field)(std::unique_ptr<char[]> &, const char *);
    const char *text;
    // Bytes consumed from the payload, which differs from the text length: a name of 5 takes a
    // 4-byte length word, 5 characters and 3 bytes of padding, 12 in all.
    int advance;
};

// The zero-byte row shows that the length word governs the cursor and not the text: the C string
// ends after ab, yet all 12 bytes are consumed. For the name of 0 the following 61 belongs to the
// next field, so the cursor stops at 4.
const TextCase kTextCases[] = {
    {"wwn", "200000e08b0a1b2c", &CtReader::wwn, "200000E08B0A1B2C", 8},
    {"wwn upper case digits", "abcdef0123456789", &CtReader::wwn, "ABCDEF0123456789", 8},
    {"portId", "00010200", &CtReader::portId, "010200", 4},
    {"portId ignores byte 0", "ffabcdef", &CtReader::portId, "ABCDEF", 4},
    {"name of 5", "05000000 6162636465000000", &CtReader::name, "abcde", 12},
    {"name of 0", "00000000 61", &CtReader::name, "", 4},
    {"name of 4", "04000000 61626364 99", &CtReader::name, "abcd", 8},
    {"name with a zero byte inside", "05000000 6162006465000000", &CtReader::name, "ab", 12},
};

TEST(Gs3Codec, TextReaders) {
    for (const TextCase &tc : kTextCases) {
        SCOPED_TRACE(tc.name);
        unsigned char payload[64];
        // With 0xEE behind the field there is no zero to end a text by luck. The name of 4 fills
        // its padded space completely and is followed by 99, so the reader has to supply the
        // terminator itself.
        std::memset(payload, 0xEE, sizeof payload);
        Bytes b = fromHex(tc.bytes);
        std::memcpy(payload, b.data(), b.size());
        int cursor = 0;
        std::unique_ptr<char[]> text(readTextAt(payload, sizeof payload, &cursor, tc.field));
        // Fatal, because EXPECT_STREQ below would compare against null and the row could say
        // nothing more.
        ASSERT_NE(nullptr, text.get());
        EXPECT_STREQ(tc.text, text.get());
        EXPECT_EQ(tc.advance, cursor);
    }
}

// ---- name fields ----

struct NameCase {
    // A std::string, unlike the other tables, so that the trace label can be joined with + and the
    // text passed on through c_str().
    std::string text;
    const char *bytes;  // expected field bytes
    int advance;
};

// Steps through the padding cases: no text at all, one and two characters padded to a word,
// exactly one word without extra padding, and one character beyond it. So abcd ends at 4 + 4 = 8
// and abcde at 4 + 8 = 12.
TEST(Gs3Codec, PutNameFields) {
    const NameCase cases[] = {
        {"", "00000000", 4},
        {"a", "01000000 61000000", 8},
        {"ab", "02000000 61620000", 8},
        {"abcd", "04000000 61626364", 8},
        {"abcde", "05000000 6162636465000000", 12},
    };
    for (const NameCase &tc : cases) {
        SCOPED_TRACE("name '" + tc.text + "'");
        unsigned char payload[32] = {0};
        CtWriter out(payload, sizeof payload);
        out.name(tc.text.c_str());
        EXPECT_TRUE(out.ok());
        Bytes expected = fromHex(tc.bytes);
        EXPECT_EQ(cxstest::toHex(expected.data(), expected.size()), hex(payload, expected.size()));
        EXPECT_EQ(tc.advance, out.size());
        // The index stays inside the 32-byte buffer because the longest field here is 12 bytes.
        // The buffer began as zeros, so a stray nonzero byte just behind the field would show.
        EXPECT_EQ(0, payload[out.size()]) << "nothing written past the field";
    }
}

// The length is stored in one byte, so 300 becomes 300 - 256 = 44 and the text is cut to match it.
// Since 44 is a multiple of four, no padding follows and the field ends at 4 + 44 = 48; the reader
// can still walk the payload consistently.
TEST(Gs3Codec, PutNameOf300CharactersKeepsLow8BitsOfLength) {
    std::string text(300, 'x');
    // A running alphabet instead of one repeated letter, so that text copied from a wrong offset
    // would differ in the comparison.
    for (int i = 0; i < 300; ++i) text[i] = static_cast<char>('a' + i % 26);
    unsigned char payload[CT_PAYLOAD_SIZE] = {0};
    CtWriter out(payload);
    out.name(text.c_str());
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(44, payload[0]);
    EXPECT_EQ(0, std::memcmp(payload + 4, text.data(), 44));
    // The 45th character of the name would land here if the writer copied by the real length
    // rather than by the stored one.
    EXPECT_EQ(0, payload[48]);
    EXPECT_EQ(48, out.size());
}

// Forty characters give the largest field, 44 bytes, which fits the 64-byte buffer. The range
// covers every remainder modulo four many times over.
TEST(Gs3Codec, NameRoundTripForEveryShortLength) {
    for (int length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        std::string text(length, 'n');
        unsigned char payload[64] = {0};
        CtWriter out(payload, sizeof payload);
        out.name(text.c_str());
        EXPECT_TRUE(out.ok());
        EXPECT_EQ(0, out.size() % 4);
        // Ties the writer to ctNameFieldSize: if the rounding changed in one and not in the other,
        // the sizes would part here at the first affected length.
        EXPECT_EQ(ctNameFieldSize(length), out.size());
        // The reader's limit is the written size and not the buffer size, so a reader that asked
        // for even one byte more than the writer produced would fail.
        CtReader rd(payload, static_cast<int>(out.size()));
        std::unique_ptr<char[]> back;
        ASSERT_TRUE(rd.name(back, "name")) << "the field is read within exactly its size";
        EXPECT_EQ(text, back.get());
        EXPECT_EQ(out.size(), rd.cursor());
    }
}

// ---- WWN and port identifier texts that are not full length ----

struct ShortTextCase {
    // One text feeds both writers. The WWN takes up to 8 bytes of it and the port identifier up to
    // 3, which is why the two expected columns differ in how much they cut off.
    const char *text;  // null for a null pointer
    const char *wwnBytes;
    const char *idBytes;  // bytes 0-3 of the port identifier word
};

// Digits are taken in pairs, and a digit without a partner stands for a byte of its own: 201 gives
// 20 01, and 1 2 3 gives 01 02 03. Spaces separate groups, a character that is no hex digit ends
// the conversion, and surplus digits are dropped, so a 10-byte text is cut to 8 or 3 bytes.
TEST(Gs3Codec, ShortOrBadTextsFillWhatIsThereAndZeroTheRest) {
    const ShortTextCase cases[] = {
        {"2000", "2000000000000000", "ee200000"},
        {"20000", "2000000000000000", "ee200000"},
        {"201", "2001000000000000", "ee200100"},
        {"", "0000000000000000", "ee000000"},
        {"zz00000000000000", "0000000000000000", "ee000000"},
        {"20zz", "2000000000000000", "ee200000"},
        {nullptr, "0000000000000000", "ee000000"},
        {"0102030405060708090a", "0102030405060708", "ee010203"},
        {"20 00 00 e0 8b 0a 1b 2c", "200000e08b0a1b2c", "ee200000"},
        {"1 2 3", "0102030000000000", "ee010203"},
    };
    for (const ShortTextCase &tc : cases) {
        SCOPED_TRACE(tc.text ? tc.text : "(null)");
        // The text in a block of its exact size, so a read past it shows
        // under the address sanitizer.
        std::unique_ptr<char[]> text;
        // For the null row the pointer simply stays null and goes to both writers as it is; strlen
        // must not see it.
        if (tc.text) {
            size_t n = std::strlen(tc.text) + 1;
            text.reset(new char[n]);
            std::memcpy(text.get(), tc.text, n);
        }
        unsigned char payload[16];
        std::memset(payload, 0xEE, sizeof payload);
        CtWriter wwn(payload, sizeof payload);
        wwn.wwn(text.get());
        // The field keeps its full width whatever the text holds, so later fields stay at their
        // offsets even after an empty or null name.
        EXPECT_EQ(8, wwn.size());
        EXPECT_EQ(tc.wwnBytes, hex(payload, 8));
        EXPECT_EQ(0xEE, payload[8]);

        // Refilled because the WWN writer has just overwritten the start. Without this the leading
        // ee expected from portId, which leaves byte 0 alone, could not be told from leftovers.
        std::memset(payload, 0xEE, sizeof payload);
        CtWriter id(payload, sizeof payload);
        id.portId(text.get());
        EXPECT_EQ(4, id.size());
        EXPECT_EQ(tc.idBytes, hex(payload, 4));
    }
}

// ---- the dump ----

TEST(Gs3Codec, DumpPrintsPreambleAndThirtyPayloadBytes) {
    // Cleared first, so the dummy, options and reserved fields that the test does not set print as
    // the zeros in the expected text.
    ct_iu_fields ct;
    std::memset(&ct, 0, sizeof ct);
    ct.revision = 1;
    ct.gstype = 0xFA;
    ct.subtype = 3;
    putBe16(ct.cmd_resp, 0x8001);
    putBe16(ct.max_resid, 0x0102);
    ct.reason = 9;
    ct.explanation = 0x11;
    ct.vu_field = 0xAB;
    // Sets one byte more than the dump prints: payload[30] is 210, so a 31st line would appear in
    // the output and break the comparison. Multiples of 7 make each printed value different, which
    // shows wrong indexing.
    for (int i = 0; i < 31; ++i) ct.payload[i] = static_cast<unsigned char>(i * 7);
    // The trace level is global to the process. It is saved and put back so that the tests which
    // run later do not inherit level 0.
    int saved = process.dflag.load();
    process.dflag = 0;  // printed whatever the trace level
    std::string out = cxstest::captureStdout([&] { dumpCT(&ct); });
    process.dflag = saved;
    std::string expected =
        "revision= 1\ndummy1= 0\ndummy2= 0\ndummy3= 0\ngstype= fa\nsubtype= 3\noptions= 0\nrsvd1= 0\n"
        "cmd_resp= 8001\nmax_resid= 102\nrsvd2= 0\nreason= 9\nexplanation= 11\nvu_field= ab\n";
    char line[32];
    for (int i = 0; i < 30; ++i) {
        // Values print in hex without leading zeros, as the preamble does: index 1 gives 7 and
        // index 29 gives 203, printed as cb.
        std::snprintf(line, sizeof line, "payload[%d]= %x\n", i, (i * 7) & 0xFF);
        expected += line;
    }
    EXPECT_EQ(expected, out);
}

// ---- code-to-text tables ----

struct LookupCase {
    // Wide enough for the 16-bit response codes as well; expectTable narrows it to unsigned char
    // for the one-byte tables.
    unsigned code;
    const char *text;
};

// Works in two passes: the listed codes must give exactly their text, then all 256 codes are tried
// for a usable pointer. A code absent from the list is therefore held to the second rule only.
void expectTable(const char *(*lookup)(unsigned char), const std::vector<LookupCase> &cases) {
    for (const LookupCase &tc : cases) EXPECT_STREQ(tc.text, lookup(static_cast<unsigned char>(tc.code))) << "code 0x" << std::hex << tc.code;
    // Constant texts, never null, the same pointer every time.
    for (unsigned code = 0; code < 256; ++code) {
        const char *text = lookup(static_cast<unsigned char>(code));
        // Callers can print the result without a check of their own, which holds only as long as
        // unknown codes map to a text too.
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(text, lookup(static_cast<unsigned char>(code)));
    }
}

// 0x0280 is the accept code 0x8002 with its bytes swapped. Expecting UNRECOGNIZED for it catches a
// lookup that reads the two bytes in the wrong order.
TEST(Gs3Tables, ResponseCodes) {
    const LookupCase cases[] = {
        {0x8001, "COMMAND REJECTED"}, {0x8002, "COMMAND ACCEPTED"}, {0x0000, "UNRECOGNIZED"},
        {0x8003, "UNRECOGNIZED"},     {0x0280, "UNRECOGNIZED"},     {0xFFFF, "UNRECOGNIZED"},
    };
    for (const LookupCase &tc : cases)
        EXPECT_STREQ(tc.text, getCtResponseCode(static_cast<unsigned short>(tc.code))) << std::hex << tc.code;
}

// The codes 0x06, 0x08 and 0x0A lie in gaps between known reasons, and 0xFE sits just below the
// vendor code, so a lookup by range instead of by exact value would fail.
TEST(Gs3Tables, Reasons) {
    expectTable(getCtReason, {{0x01, "INVALID COMMAND"},
                              {0x02, "INVALID VERSION"},
                              {0x03, "LOGICAL ERROR"},
                              {0x04, "INVALID CTIU SIZE"},
                              {0x05, "LOGICAL BUSY"},
                              {0x07, "PROTOCOL ERROR"},
                              {0x09, "UNABLE TO PERFORM"},
                              {0x0B, "COMMAND NOT SUPPORTED"},
                              {0xFF, "VENDOR UNIQUE"},
                              {0x00, "UNRECOGNIZED"},
                              {0x06, "UNRECOGNIZED"},
                              {0x08, "UNRECOGNIZED"},
                              {0x0A, "UNRECOGNIZED"},
                              {0xFE, "UNRECOGNIZED"}});
}

TEST(Gs3Tables, NameServerExplanations) {
    std::vector<LookupCase> cases = {{0x00, "No Additional Information"},
                                     {0x01, "Port Indentifier not  Registered"},
                                     {0xF0, "Authorization Exception"},
                                     {0xF1, "Authentication Exception"},
                                     {0xF2, "Database Full"},
                                     {0xF3, "Database Empty"}};
    // These codes are known to the table but carry an empty text, which is distinct from the
    // fallback text checked below. Printing code must cope with an empty string here.
    for (unsigned c = 0x02; c <= 0x09; ++c) cases.push_back({c, ""});
    for (unsigned c = 0x10; c <= 0x13; ++c) cases.push_back({c, ""});
    for (unsigned c : {0x0A, 0x0F, 0x14, 0xEF, 0xF4, 0xFF})
        cases.push_back({c, "UNRECOGNIZED Fabric Configuration Server Explanation"});
    expectTable(getUnsExplanation, cases);
}

// The unknown codes are picked right beside known ones, such as 0x15 between 0x14 and 0x16 or 0x35
// between 0x34 and 0x36, so a shifted or contiguous table would be noticed.
TEST(Gs3Tables, ConfigurationServerExplanations) {
    const char *unknown = "UNRECOGNIZED Fabric Configuration Server Explanation";
    expectTable(getFcsExplanation, {{0x00, "No Additional Information"},
                                    {0x01, "Invalid Name_Identifier for Interconnect Element or Port"},
                                    {0x10, "Interconnect Element List Not Available"},
                                    {0x11, "Interconnect Element Type Not Available"},
                                    {0x12, "Domain Identifier not Available"},
                                    {0x13, "Management Identifier Not Available"},
                                    {0x14, "Fabric Name Not Available"},
                                    {0x16, "Management Address List Not Available"},
                                    {0x17, "Interconnect Element Information List Not Available"},
                                    {0x30, "Port List Not Available"},
                                    {0x31, "Port Type Not Available"},
                                    {0x32, "Physical Port Number Not Available"},
                                    {0x34, "Attached Port Name List Not Available"},
                                    {0x36, "Port State Not Available"},
                                    {0x50, "Unable To Register Interconnect Element Logical Name"},
                                    {0x60, "Platform Name Does Not Exist"},
                                    {0x61, "Platform Name Already Exists"},
                                    {0x62, "Platform Node Name Does Not Exist"},
                                    {0x63, "Platform Node Name Already Exists"},
                                    {0xF0, "Authorization Exception"},
                                    {0xF1, "Authentication Exception"},
                                    {0xF2, "Database Full"},
                                    {0xF3, "Database Empty"},
                                    {0x02, unknown},
                                    {0x15, unknown},
                                    {0x33, unknown},
                                    {0x35, unknown},
                                    {0x37, unknown},
                                    {0xFF, unknown}});
}

// Codes 0x10 to 0x1A are contiguous, so the boundaries matter: 0x0F and 0x1B must already be
// unknown, as must 0xF4 after the last of the 0xF0 group.
TEST(Gs3Tables, ZoneServerExplanations) {
    const char *unknown = "UNRECOGNIZED Fabric Zone Server Explanation";
    expectTable(getFzsExplanation, {{0x00, "No Additional Information"},
                                    {0x01, "Zones Not Supported"},
                                    {0x10, "Zone Set Name Unknown"},
                                    {0x11, "No Zone Set Active"},
                                    {0x12, "Zone Name Unknown"},
                                    {0x13, "Zone State Unknown"},
                                    {0x14, "Incorrect Payload Length"},
                                    {0x15, "Zone Set To Be Activated Is Too Large"},
                                    {0x16, "Deactivate Zone Set Failed"},
                                    {0x17, "Request Not Supported"},
                                    {0x18, "Capability Not Supported"},
                                    {0x19, "Zone Member Identifier Type Not Supported"},
                                    {0x1A, "Invalid Zone Set Definition"},
                                    {0xF0, "Authorization Exception"},
                                    {0xF1, "Authentication Exception"},
                                    {0xF2, "Database Full"},
                                    {0xF3, "Database Empty"},
                                    {0x02, unknown},
                                    {0x0F, unknown},
                                    {0x1B, unknown},
                                    {0xF4, unknown}});
}

// ---- response checks ----

ct_iu_fields response(const char *code, unsigned char reason, unsigned char explanation) {
    ct_iu_fields ct;
    std::memset(&ct, 0, sizeof ct);
    // The code is given as the hex of the two wire bytes, high byte first, so 8002 becomes 0x80
    // and 0x02 on any host. It must hold at least two bytes, since both are indexed directly.
    Bytes b = fromHex(code);
    ct.cmd_resp[0] = b[0];
    ct.cmd_resp[1] = b[1];
    ct.reason = reason;
    ct.explanation = explanation;
    return ct;
}

// Runs each check at trace level 1, where reject traces are printed, and restores the previous
// level afterwards. TearDown also runs after a fatal assertion, so a failing row does not leave
// the level changed.
class Gs3Checks : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = process.dflag.load();
        process.dflag = 1;
    }
    void TearDown() override { process.dflag = saved_; }
    int saved_ = 0;
};

struct CheckCase {
    const char *code;
    unsigned char reason, explanation;
    // 1 for an accept and 0 for everything else, including codes that are neither accept nor
    // reject.
    int accepted;  // of all three server checks
    // Only the zone server check prints; the other two server checks must stay silent for every
    // row.
    const char *fzsTrace;
    int noActive;
    const char *noActiveTrace;
};

// Just 8002 counts as accepted: 0000 and the byte-swapped 0280 are treated like a reject. Among
// the rejects, explanation 0x11 alone decides that no zone set is active, as the rows with reasons
// 9 and 3 show by giving the same answer.
TEST_F(Gs3Checks, TableOfResponses) {
    const CheckCase cases[] = {
        {"8002", 0, 0, 1, "", 0, ""},
        {"8002", 9, 0x11, 1, "", 0, ""},  // an accept is never "no zone set active"
        {"8001", 9, 0x11, 0,
         "\tReason Code   : 0x09   : UNABLE TO PERFORM\n\tExplanation   : 0x11   : No Zone Set Active\n", 1,
         "\treturn good\n\tExplanation   : 0x11   : No Zone Set Active\n"},
        {"8001", 3, 0x11, 0,
         "\tReason Code   : 0x03   : LOGICAL ERROR\n\tExplanation   : 0x11   : No Zone Set Active\n", 1,
         "\treturn good\n\tExplanation   : 0x11   : No Zone Set Active\n"},
        {"8001", 9, 0x01, 0,
         "\tReason Code   : 0x09   : UNABLE TO PERFORM\n\tExplanation   : 0x01   : Zones Not Supported\n", 0, ""},
        {"0000", 0, 0, 0,
         "\tReason Code   : 0x00   : UNRECOGNIZED\n\tExplanation   : 0x00   : No Additional Information\n", 0, ""},
        {"0280", 0xFF, 0x99, 0,
         "\tReason Code   : 0xFF   : VENDOR UNIQUE\n"
         "\tExplanation   : 0x99   : UNRECOGNIZED Fabric Zone Server Explanation\n",
         0, ""},
    };
    for (const CheckCase &tc : cases) {
        SCOPED_TRACE(std::string(tc.code) + " explanation " + std::to_string(tc.explanation));
        ct_iu_fields ct = response(tc.code, tc.reason, tc.explanation);
        // Starts at -1, a value none of the checks is expected to return, so a result that was not
        // assigned cannot pass for 0 or 1.
        int uns = -1, fcs = -1, fzs = -1, none = -1;
        std::string silent = cxstest::captureStdout([&] {
            uns = ProcessCtUnsResponse(ct);
            fcs = ProcessCtFcsResponse(ct);
        });
        EXPECT_EQ("", silent);
        EXPECT_EQ(tc.accepted, uns);
        EXPECT_EQ(tc.accepted, fcs);
        EXPECT_EQ(tc.fzsTrace, cxstest::captureStdout([&] { fzs = ProcessCtFzsResponse(ct); }));
        EXPECT_EQ(tc.accepted, fzs);
        EXPECT_EQ(tc.noActiveTrace, cxstest::captureStdout([&] { none = CheckForNoActiveZoneSet(ct); }));
        EXPECT_EQ(tc.noActive, none);
    }
}

// The level controls the printing and nothing else: the same reject that prints at level 1 is
// silent at 0, but still returns 0 from the zone server check and 1 from the active zone set
// check.
TEST_F(Gs3Checks, RejectTracesAreGatedAtLevelOne) {
    process.dflag = 0;
    ct_iu_fields ct = response("8001", 9, 0x11);
    EXPECT_EQ("", cxstest::captureStdout([&] {
                  EXPECT_EQ(0, ProcessCtFzsResponse(ct));
                  EXPECT_EQ(1, CheckForNoActiveZoneSet(ct));
              }));
}

}  // namespace
