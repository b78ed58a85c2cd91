// The simulated fabric's own bounds: requests read only within their size,
// answers written only within the caller's response size, and activation
// definitions that run past their request refused.
#include "gs3_test_fabric.h"

namespace {

using gs3test::append;
using gs3test::be32;
using gs3test::json;
using gs3test::SentCt;
using Gs3SimFabric = gs3test::FabricTest;
using Bytes = std::vector<unsigned char>;

// Builds a CT request as a 16-byte preamble followed by the payload, so payload offsets in these
// tests start at 16. The subtype goes in byte 5 and the command in bytes 8 and 9, high byte first:
// request(3, 0x0115) puts 03 at byte 5 and 01 15 at bytes 8 and 9.
Bytes request(unsigned subtype, unsigned command, const Bytes &payload = {}) {
    Bytes r = {1, 0, 0, 0, 0xFA, static_cast<unsigned char>(subtype), 0, 0, static_cast<unsigned char>(command >> 8),
               static_cast<unsigned char>(command), 0, 0, 0, 0, 0, 0};
    append(&r, payload);
    return r;
}

json fabric() {
    json zone = {{"name", "z1"}, {"members", json::array({"1~4"})}};
    json active = {{"name", "zs1"}, {"zones", json::array({zone})}};
    json element = {{"name", "100000051E000001"}, {"type", 1}, {"fabric_name", "100000051E0000FF"}};
    return {{"elements", json::array({element})}, {"zone_server", {{"active", active}}}};
}

// Sends req from a block of its exact size into a response block of
// rspSize bytes (also exact), so the address sanitizer sees any access
// past either.
HBA_STATUS exchange(HBA_HANDLE handle, const Bytes &req, size_t rspSize, Bytes *rsp) {
    // A zero size still allocates one byte, but the size passed to the call stays 0.
    std::unique_ptr<unsigned char[]> in(new unsigned char[req.size() ? req.size() : 1]);
    std::copy(req.begin(), req.end(), in.get());
    std::unique_ptr<unsigned char[]> out(new unsigned char[rspSize ? rspSize : 1]);
    // The 0xEE fill lets a caller tell bytes the call wrote from bytes it left alone, since the
    // whole block is copied to rsp whatever the status.
    std::fill(out.get(), out.get() + rspSize, 0xEE);
    HBA_STATUS status = HBA_SendCTPassThru(handle, in.get(), static_cast<HBA_UINT32>(req.size()), out.get(),
                                           static_cast<HBA_UINT32>(rspSize));
    rsp->assign(out.get(), out.get() + rspSize);
    return status;
}

TEST_F(Gs3SimFabric, AnswersAreCutToTheResponseSize) {
    start(fabric());
    // The sizes fall on both sides of the response code's end (9 and 10), at the bare preamble
    // (16), inside the payload (20) and one short of the full 4112 bytes. Even size 0 must return
    // HBA_STATUS_OK: a short response block cuts the answer and does not fail the call.
    for (size_t size : {0u, 1u, 9u, 10u, 16u, 20u, 100u, 4111u}) {
        SCOPED_TRACE(size);
        Bytes rsp;
        ASSERT_EQ(HBA_STATUS_OK, exchange(handle_, request(3, 0x0115), size, &rsp));
        ASSERT_EQ(size, rsp.size());
        if (size >= 10) {
            EXPECT_EQ(0x80, rsp[8]);
            EXPECT_EQ(0x02, rsp[9]);
        }
        if (size >= 24) {
            // The zone set name as sent: length 3, three zero bytes, then "zs1" zero-padded to
            // four bytes.
            EXPECT_EQ("030000007a733100", cxstest::toHex(rsp.data() + 16, 8));
        }
    }
}

// The code, reason and explanation are compared only when status is HBA_STATUS_OK.
struct BoundsCase {
    const char *name;
    Bytes req;
    HBA_STATUS status;
    unsigned code, reason, explanation;
};

TEST_F(Gs3SimFabric, ShortAndMalformedRequests) {
    const Bytes pastEnd = gs3test::activationPastItsEnd();
    // The length byte claims 200 characters, but only two follow.
    Bytes nameCut = {200, 0, 0, 0, 'z', 's'};
    const BoundsCase cases[] = {
        {"shorter than a preamble", Bytes(15, 0), HBA_STATUS_ERROR_ARG, 0, 0, 0},
        {"GFN without its name", request(1, 0x0114, {0x10, 0, 0}), HBA_STATUS_OK, 0x8001, 0x04, 0},
        {"GNN_ID without its identifier", request(2, 0x0113), HBA_STATUS_OK, 0x8001, 0x04, 0},
        {"zone set name cut", request(3, 0x0116, nameCut), HBA_STATUS_OK, 0x8001, 0x04, 0},
        {"activation members past the end", request(3, 0x0201, pastEnd), HBA_STATUS_OK, 0x8001, 0x09, 0x1A},
        {"activation name past the end", request(3, 0x0201, nameCut), HBA_STATUS_OK, 0x8001, 0x09, 0x1A},
        {"unknown command", request(3, 0x0999), HBA_STATUS_OK, 0x8001, 0x0B, 0},
        {"unknown server", request(7, 0x0101), HBA_STATUS_OK, 0x8001, 0x0B, 0},
    };
    // All the cases run against this one fabric without a restart, which is what lets the read
    // after the loop show whether a refused activation changed anything.
    start(fabric());
    for (const BoundsCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        Bytes rsp;
        ASSERT_EQ(tc.status, exchange(handle_, tc.req, 4112, &rsp));
        // A call that fails outright has no CT answer to decode.
        if (tc.status != HBA_STATUS_OK) continue;
        EXPECT_EQ(tc.code, static_cast<unsigned>(rsp[8] << 8 | rsp[9]));
        EXPECT_EQ(tc.reason, rsp[13]);
        EXPECT_EQ(tc.explanation, rsp[14]);
    }
    // The refused activations left the active zone set as it was.
    Bytes rsp;
    ASSERT_EQ(HBA_STATUS_OK, exchange(handle_, request(3, 0x0115), 4112, &rsp));
    EXPECT_EQ("030000007a733100", cxstest::toHex(rsp.data() + 16, 8));
    // A refused activation must not leave a state file behind either.
    EXPECT_FALSE(cxstest::fileExists(lib_ + ".state.json"));
}

TEST_F(Gs3SimFabric, AdapterWithoutFabricFailsTheCall) {
    start(fabric());
    close();
    json description = gs3test::FabricTest::description(fabric());
    // Without this key the adapter still opens, but its port has no fabric to answer, so the call
    // itself fails instead of returning a CT reject.
    description["adapters"][0]["ports"][0].erase("fabric");
    cxstest::writeSimHbaDescription(lib_, description);
    open();
    Bytes rsp;
    EXPECT_EQ(HBA_STATUS_ERROR, exchange(handle_, request(1, 0x0101), 4112, &rsp));
    EXPECT_EQ(Bytes(4112, 0xEE), rsp) << "nothing written";
}

TEST_F(Gs3SimFabric, OversizedAnswerIsRefusedNotCut) {
    json members = json::array();
    // At 12 bytes a member, 400 members take 4800 bytes, more than the 4096 left after the
    // preamble in a 4112-byte response.
    for (int i = 0; i < 400; ++i) members.push_back("^" + std::to_string(10000 + i));
    json f = fabric();
    f["zone_server"]["active"] = {{"name", "big"}, {"zones", json::array({{{"name", "z"}, {"members", members}}})}};
    start(f);
    Bytes rsp;
    ASSERT_EQ(HBA_STATUS_OK, exchange(handle_, request(3, 0x0115), 4112, &rsp));
    EXPECT_EQ(0x80, rsp[8]);
    EXPECT_EQ(0x01, rsp[9]);
    EXPECT_EQ(0x09, rsp[13]);
    // The payload must be zeros, not the 0xEE fill and not the first part of the zone set.
    EXPECT_EQ(Bytes(4096, 0), Bytes(rsp.begin() + 16, rsp.end()));
}

}  // namespace
