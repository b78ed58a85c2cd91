// The width-named big-endian readers and writers and the host-order loads:
// the same bytes on every host for the first, the stored bytes unchanged
// for the second.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "test_support.h"
#include "wire_bytes.h"

namespace {

std::string hex(const unsigned char *p, size_t n) { return cxstest::toHex(p, n); }

// One value per width, its big-endian bytes, and what a put leaves around
// it: a writer touches its own bytes only.
struct WidthCase {
    int bytes;
    uint64_t value;
    const char *wire;
};

const WidthCase kWidths[] = {
    {2, 0x8002, "8002"},
    {2, 0x00FF, "00ff"},
    {3, 0x0A0B0C, "0a0b0c"},
    {3, 0xFFFFFF, "ffffff"},
    {4, 0xFFFFFFFE, "fffffffe"},
    {4, 0x00000200, "00000200"},
    {8, 0x0102030405060708ull, "0102030405060708"},
    {8, 0xFFFFFFFF00000001ull, "ffffffff00000001"},
};

uint64_t get(int bytes, const unsigned char *p) {
    switch (bytes) {
    case 2: return getBe16(p);
    case 3: return getBe24(p);
    case 4: return getBe32(p);
    default: return getBe64(p);
    }
}

void put(int bytes, unsigned char *p, uint64_t v) {
    switch (bytes) {
    case 2: putBe16(p, static_cast<uint16_t>(v)); break;
    case 3: putBe24(p, static_cast<uint32_t>(v)); break;
    case 4: putBe32(p, static_cast<uint32_t>(v)); break;
    default: putBe64(p, v); break;
    }
}

TEST(WireBytes, BigEndianByWidth) {
    for (const WidthCase &c : kWidths) {
        SCOPED_TRACE(c.wire);
        unsigned char b[10];
        std::memset(b, 0xEE, sizeof b);
        put(c.bytes, b + 1, c.value);
        EXPECT_EQ(c.wire, hex(b + 1, c.bytes));
        EXPECT_EQ(0xEE, b[0]);
        EXPECT_EQ(0xEE, b[1 + c.bytes]);
        EXPECT_EQ(c.value, get(c.bytes, b + 1));
    }
}

TEST(WireBytes, Put24KeepsTheLowThreeBytes) {
    unsigned char b[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    putBe24(b, 0xFF0A0B0C);
    EXPECT_EQ("0a0b0cee", hex(b, 4));
}

TEST(WireBytes, HostOrderKeepsTheStoredBytes) {
    const unsigned char stored[8] = {0x00, 0x05, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};
    uint32_t word;
    uint64_t whole;
    std::memcpy(&word, stored, sizeof word);
    std::memcpy(&whole, stored, sizeof whole);
    EXPECT_EQ(word, getHost32(stored));
    EXPECT_EQ(whole, getHost64(stored));
    // The words show the bytes at the host's own places.
    EXPECT_EQ(__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 0x00050000u : 0x00000500u, getHost32(stored));

    unsigned char back[8];
    putHost64(back, getHost64(stored));
    EXPECT_EQ(hex(stored, 8), hex(back, 8));
    putHost32(back + 4, getHost32(stored));
    EXPECT_EQ("0005000000050000", hex(back, 8));
}

}  // namespace
