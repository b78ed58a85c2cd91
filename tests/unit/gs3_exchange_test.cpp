// The records of a CT exchange: both cleared with the request preamble set;
// in sanitizer builds each in a heap block of exactly its size, so the byte
// after the response is one AddressSanitizer refuses; in other builds both
// inside the exchange, as always.
#include <gtest/gtest.h>

#include "gs3.h"
#include "wire_bytes.h"
#ifdef CXSNIAHBA_CT_RECORDS_APART
#include <sanitizer/asan_interface.h>
#endif

namespace {

bool allZero(const unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST(CtExchangeRecords, StartClearedWithTheRequestPreamble) {
    CtExchange ct("test", GS_SUBTYPE_FZS, 0x0115);
    EXPECT_EQ(ct.request.revision, 0x01);
    EXPECT_EQ(ct.request.gstype, GS_TYPE_MANAGEMENT);
    EXPECT_EQ(ct.request.subtype, GS_SUBTYPE_FZS);
    EXPECT_EQ(getBe16(ct.request.cmd_resp), 0x0115);
    EXPECT_TRUE(allZero(ct.request.payload, sizeof ct.request.payload));
    EXPECT_TRUE(allZero(reinterpret_cast<const unsigned char *>(&ct.response), sizeof ct.response));
    EXPECT_EQ(ct.out.size(), 0);
    ct.out.i32(7);
    EXPECT_EQ(getBe32(ct.request.payload), 7u) << "the writer is not over the request payload";
}

#ifdef CXSNIAHBA_CT_RECORDS_APART
TEST(CtExchangeRecords, EachRecordIsAHeapBlockOfExactlyItsSize) {
    CtExchange ct("test", GS_SUBTYPE_FCS, 0x0100);
    for (const ct_iu_fields *record : {&ct.request, &ct.response}) {
        const char *begin = reinterpret_cast<const char *>(record);
        EXPECT_EQ(__asan_region_is_poisoned(const_cast<char *>(begin), sizeof *record), nullptr);
        EXPECT_NE(__asan_address_is_poisoned(begin + sizeof *record), 0) << "a read past the record is not seen";
        EXPECT_NE(__asan_address_is_poisoned(begin - 1), 0);
    }
}
#else
TEST(CtExchangeRecords, BothRecordsLieInsideTheExchange) {
    CtExchange ct("test", GS_SUBTYPE_FCS, 0x0100);
    const char *begin = reinterpret_cast<const char *>(&ct), *end = begin + sizeof ct;
    for (const ct_iu_fields *record : {&ct.request, &ct.response}) {
        const char *r = reinterpret_cast<const char *>(record);
        EXPECT_TRUE(r >= begin && r + sizeof *record <= end);
    }
}
#endif

}  // namespace
