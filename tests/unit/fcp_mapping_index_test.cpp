// The FCP mapping index gives, for a remote port and a REPORT LUNS entry,
// the same table entries in the same order as a scan of the table from its
// start: the first one tried is the same, and so is every fall-back after
// it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fcp_mapping_index.h"
#include "wire_bytes.h"

namespace {

struct Entry {
    uint64_t port;
    uint64_t lun;  // the 8 bytes of the FC LUN, big-endian as written here
};

std::vector<HBA_FCPSCSIENTRY> table(const std::vector<Entry> &entries) {
    std::vector<HBA_FCPSCSIENTRY> out(entries.size());
    for (size_t m = 0; m < entries.size(); ++m) {
        memset(&out[m], 0, sizeof out[m]);
        putBe64(out[m].FcpId.PortWWN.wwn, entries[m].port);
        unsigned char lun[8];
        putBe64(lun, entries[m].lun);
        memcpy(&out[m].FcpId.FcpLun, lun, sizeof lun);
        out[m].ScsiId.ScsiOSLun = static_cast<HBA_UINT32>(m);
    }
    return out;
}

// The walk's matching rule as a scan: the port's WWN, and the FC LUN's first
// four bytes against the REPORT LUNS entry's.
std::vector<uint32_t> scan(const std::vector<HBA_FCPSCSIENTRY> &t, const HBA_WWN &port, const unsigned char *lun) {
    std::vector<uint32_t> out;
    for (uint32_t m = 0; m < t.size(); ++m)
        if (memcmp(&t[m].FcpId.FcpLun, lun, 4) == 0 && memcmp(t[m].FcpId.PortWWN.wwn, port.wwn, 8) == 0)
            out.push_back(m);
    return out;
}

std::vector<uint32_t> found(const FcpMappingIndex &index, const HBA_WWN &port, const unsigned char *lun) {
    std::vector<uint32_t> out;
    for (const FcpMappingIndex::Slot &slot : index.find(port, lun)) out.push_back(slot.index);
    return out;
}

HBA_WWN wwn(uint64_t value) {
    HBA_WWN w;
    putBe64(w.wwn, value);
    return w;
}

struct Query {
    uint64_t port;
    uint64_t lunEntry;  // a REPORT LUNS entry, big-endian as written here
    std::vector<uint32_t> want;
};

constexpr uint64_t P1 = 0x5006048400010000, P2 = 0x5006048400010001, PHIGH = 0xC006048400010000;

TEST(FcpMappingIndex, GivesTheEntriesOfTheTableScanInTableOrder) {
    const struct {
        const char *what;
        std::vector<Entry> entries;
        std::vector<Query> queries;
    } cases[] = {
        {"no entries", {}, {{P1, 0x0001000000000000, {}}}},
        {"one unit", {{P1, 0x0001000000000000}}, {{P1, 0x0001000000000000, {0}}, {P1, 0x0002000000000000, {}}}},
        {"duplicates keep their order",
         {{P1, 0x0001000000000000}, {P1, 0x0002000000000000}, {P1, 0x0001000000000000}},
         {{P1, 0x0001000000000000, {0, 2}}}},
        {"another port with the same FC LUN",
         {{P2, 0x0001000000000000}, {P1, 0x0001000000000000}},
         {{P1, 0x0001000000000000, {1}}, {P2, 0x0001000000000000, {0}}, {0, 0x0001000000000000, {}}}},
        {"a failed first entry falls back to the next one of the unit",
         {{P1, 0x0001000000000009}, {P2, 0x0001000000000000}, {P1, 0x0001000000000001}},
         {{P1, 0x0001000000000000, {0, 2}}, {P1, 0x0001000000000001, {0, 2}}}},
        {"only the first four bytes of the LUN count",
         {{P1, 0x00010000FFFFFFFF}, {P1, 0x0001000100000000}},
         {{P1, 0x0001000000000000, {0}}, {P1, 0x0001000100000000, {1}}}},
        {"a table in no order",
         {{P2, 0x0003000000000000}, {P1, 0x0002000000000000}, {P2, 0x0001000000000000}, {P1, 0x0002000000000000},
          {P1, 0x0001000000000000}},
         {{P1, 0x0002000000000000, {1, 3}}, {P2, 0x0001000000000000, {2}}, {P1, 0x0003000000000000, {}}}},
        {"port WWNs and LUNs with their top bit set",
         {{PHIGH, 0x8001000000000000}, {P1, 0x8001000000000000}, {PHIGH, 0x0001000000000000}},
         {{PHIGH, 0x8001000000000000, {0}}, {PHIGH, 0x0001000000000000, {2}}, {P1, 0x8001000000000000, {1}}}},
        {"below and above every key",
         {{P1, 0x0005000000000000}, {P2, 0x0005000000000000}},
         {{P1, 0x0000000000000000, {}}, {P2, 0xFFFFFFFF00000000, {}}, {0xFFFFFFFFFFFFFFFF, 0, {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<HBA_FCPSCSIENTRY> t = table(c.entries);
        const FcpMappingIndex index(t.data(), static_cast<HBA_UINT32>(t.size()));
        EXPECT_EQ(t.size(), index.size());
        std::vector<Query> queries = c.queries;
        // Every unit of the table is asked for too.
        for (const Entry &e : c.entries) queries.push_back({e.port, e.lun & 0xFFFFFFFF00000000, {}});
        for (size_t q = 0; q < queries.size(); ++q) {
            SCOPED_TRACE("query " + std::to_string(q));
            unsigned char lun[8];
            putBe64(lun, queries[q].lunEntry);
            const HBA_WWN port = wwn(queries[q].port);
            const std::vector<uint32_t> expected = scan(t, port, lun);
            if (q < c.queries.size()) {
                EXPECT_EQ(queries[q].want, expected) << "the case's own answer";
            }
            EXPECT_EQ(expected, found(index, port, lun));
        }
    }
}

TEST(FcpMappingIndex, MatchesTheScanOverAShuffledTableWithManyDuplicates) {
    // Few ports and LUNs, so that most units have several entries.
    std::mt19937 random(25);
    std::vector<Entry> entries;
    for (int m = 0; m < 3000; ++m)
        entries.push_back({P1 + random() % 7, (static_cast<uint64_t>(random() % 11) << 48) | (random() % 3)});
    const std::vector<HBA_FCPSCSIENTRY> t = table(entries);
    const FcpMappingIndex index(t.data(), static_cast<HBA_UINT32>(t.size()));
    // In key order (each answer starting where the last ended), then in
    // reverse and in no order (each one searched for).
    std::vector<std::pair<uint64_t, uint64_t>> queries;
    for (uint64_t p = P1 - 1; p <= P1 + 7; ++p)
        for (uint64_t l = 0; l <= 11; ++l) queries.emplace_back(p, l);
    const size_t n = queries.size();
    for (size_t k = 0; k < n; ++k) queries.push_back(queries[n - 1 - k]);
    for (size_t k = 0; k < n; ++k) queries.push_back(queries[random() % n]);
    size_t duplicated = 0;
    for (const auto &q : queries) {
        unsigned char lun[8];
        putBe64(lun, q.second << 48);
        const std::vector<uint32_t> expected = scan(t, wwn(q.first), lun);
        duplicated += expected.size() > 1;
        EXPECT_EQ(expected, found(index, wwn(q.first), lun)) << "port " << q.first << ", LUN " << q.second;
    }
    EXPECT_GE(duplicated, 2u * 7u * 11u);
}

TEST(FcpMappingIndex, IndexesOnlyTheEntriesItIsGiven) {
    // The block may hold fewer entries than the vendor counts: the walk
    // indexes the usable ones, and nothing past them is found.
    const std::vector<HBA_FCPSCSIENTRY> t = table({{P1, 0x0001000000000000}, {P1, 0x0002000000000000}});
    const FcpMappingIndex index(t.data(), 1);
    unsigned char lun[8];
    putBe64(lun, 0x0002000000000000);
    EXPECT_TRUE(index.find(wwn(P1), lun).empty());
    EXPECT_TRUE(FcpMappingIndex().find(wwn(P1), lun).empty());
    EXPECT_TRUE(FcpMappingIndex(nullptr, 5).find(wwn(P1), lun).empty());
}

}  // namespace
