// Configuration and Name Server queries through the common layer and a
// simulated fabric: request framing, answers, rejects, HBA failures and
// malformed responses.
#include "gs3_test_fabric.h"

namespace {

using gs3test::be32;
using Gs3Queries = gs3test::FabricTest;
using gs3test::json;
using gs3test::Owned;
using gs3test::rawResponse;
using gs3test::SentCt;

// Upper case, the form in which the library returns names. Requests carry the same name as 8
// binary bytes, which the tests compare as lower-case hex.
const char kSwitch1[] = "100000051E000001";
const char kSwitch2[] = "100000051E000002";
const char kSwitch3[] = "100000051E000003";
const char kFabricName[] = "100000051E0000FF";

// The domain defaults to 1, for tests that do not look at it.
json element(const char *name, int type, const char *fabricName, int domain = 1) {
    return {{"name", name}, {"type", type}, {"fabric_name", fabricName}, {"domain", domain}};
}

// The common fabric: one switch of domain 5 with two ports, two devices attached to the first
// port, and a name server that knows the first device only. Tests take a copy and add failures to
// it, so changing a value here affects the expectations of several of them.
json oneSwitchFabric() {
    json sw = element(kSwitch1, 1, kFabricName, 5);
    sw["ports"] = json::array({{{"name", "200000051E000011"}, {"module_type", 1}, {"tx_type", 2}, {"port_type", 1}},
                               {{"name", "200000051E000012"}, {"module_type", 1}, {"tx_type", 2}, {"port_type", 1}}});
    return {{"elements", json::array({sw})},
            {"attached", {{"200000051E000011", json::array({"210000E08B0A1B2C", "210000E08B0A1B2D"})}}},
            {"name_server",
             json::array({{{"port_name", "210000E08B0A1B2C"}, {"port_id", "010200"}, {"node_name", "200000E08B0A1B2C"}}})}};
}

// The 16 preamble bytes of a request to subtype with command.
std::string preamble(unsigned subtype, unsigned command) {
    // The format yields 32 digits, two for each of the 16 bytes, plus the terminating zero, so 40
    // characters are enough. The command takes the place that the response code has in an answer.
    char text[40];
    std::snprintf(text, sizeof text, "01000000fa%02x0000%04x000000000000", subtype, command);
    return text;
}

// ---- framing ----

struct FramingCase {
    const char *name;
    std::function<void(unsigned)> call;
    // The size counts the 16 preamble bytes plus the request's own fields, not the whole payload:
    // 16 without arguments, 16 + 4 = 20 with a port identifier, 16 + 8 = 24 with a WWN.
    unsigned subtype, command, size;
    const char *payload;  // hex of the request payload
};

TEST_F(Gs3Queries, RequestFramingAndLengths) {
    start(oneSwitchFabric());
    const FramingCase cases[] = {
        {"GIEL", [](unsigned h) { delete[] getInterconnectElementList(h); }, 1, 0x0101, 16, ""},
        {"GFN", [](unsigned h) { delete[] getFabricName(h, kSwitch1); }, 1, 0x0114, 24, "100000051e000001"},
        {"GDID", [](unsigned h) { getDomainIdentifier(h, kSwitch1); }, 1, 0x0112, 24, "100000051e000001"},
        {"GPL", [](unsigned h) { delete[] getPortList(h, kSwitch1); }, 1, 0x0118, 24, "100000051e000001"},
        {"GAPNL", [](unsigned h) { delete[] getAttachedPortList(h, "200000051e000011"); }, 1, 0x0124, 24,
         "200000051e000011"},
        {"GNN_ID", [](unsigned h) { delete[] getNodeNamePortIdentifier(h, "010200"); }, 2, 0x0113, 20, "00010200"},
        {"deactivate", [](unsigned h) { setDeactivateZoneSet(h); }, 3, 0x0203, 16, ""},
        {"active zone set", [](unsigned h) { getActiveZoneSet(h, nullptr); }, 3, 0x0115, 16, ""},
    };
    for (const FramingCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Drops the requests of earlier rows, and of starting the fabric, so that exactly one is
        // left to examine after the call.
        cxstest::clearJournal(lib_);
        tc.call(handle_);
        std::vector<SentCt> ct = sent();
        ASSERT_EQ(1u, ct.size());
        EXPECT_EQ(tc.size, ct[0].size);
        EXPECT_EQ(preamble(tc.subtype, tc.command) + tc.payload, ct[0].hex());
    }
}

// ---- the fabric name ----

TEST_F(Gs3Queries, GielWithoutElementsGivesNoNameAndAnEmptyList) {
    // An empty fabric and a failed query must stay distinguishable: the list is then an allocated
    // empty string, whereas a failure gives null. The fabric name has no such middle state and is
    // null in both cases.
    start({{"elements", json::array()}});
    std::string out = traced([&] { EXPECT_EQ(nullptr, getFabricName(handle_)); });
    EXPECT_EQ("", out);
    EXPECT_TRUE(sent(0x0114).empty()) << "no GFN without elements";
    Owned list(getInterconnectElementList(handle_));
    ASSERT_NE(nullptr, list.get());
    EXPECT_EQ('\0', list.get()[0]);
}

// The elements are asked in list order until one answers. The first rejects, the second gives the
// name, and the third is not asked, so two requests are sent and its fabric name 3000 does not
// appear.
TEST_F(Gs3Queries, FirstElementThatAnswersGfnNamesTheFabric) {
    json first = element(kSwitch1, 1, "1000000000000001");
    first["gfn_reject"] = {{"reason", 9}, {"explanation", 0x14}};
    start({{"elements", json::array({first, element(kSwitch2, 2, kFabricName), element(kSwitch3, 3, "3000")})}});
    const char *name = nullptr;
    std::string out = traced([&] { name = getFabricName(handle_); });
    Owned owned(name);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ(kFabricName, name);
    EXPECT_EQ(std::string("Interconnect Element name: ") + kSwitch1 + " Type: 1\n" + "Interconnect Element name: " +
                  kSwitch2 + " Type: 2\n" + "\tFabric Name: " + kFabricName + "\n",
              out);
    std::vector<SentCt> gfn = sent(0x0114);
    ASSERT_EQ(2u, gfn.size());
    EXPECT_EQ(preamble(1, 0x0114) + "100000051e000001", gfn[0].hex());
    EXPECT_EQ(preamble(1, 0x0114) + "100000051e000002", gfn[1].hex());
}

TEST_F(Gs3Queries, HbaFailureIsTracedAndGivesNull) {
    json fabric = oneSwitchFabric();
    // Keys are subtype and command in hex. GIEL fails with 1 and is sent by the first two calls
    // below, GFN fails with 2 and GID_PN with 7, which explains the four trace lines and their
    // order.
    fabric["hba_status"] = {{"01:0101", 1}, {"01:0114", 2}, {"02:0121", 7}};
    start(fabric);
    std::string out = traced([&] {
        EXPECT_EQ(nullptr, getFabricName(handle_));
        EXPECT_EQ(nullptr, getInterconnectElementList(handle_));
        EXPECT_EQ(nullptr, getFabricName(handle_, kSwitch1));
        EXPECT_EQ(nullptr, getPortIdentifierPortName(handle_, "210000E08B0A1B2C"));
    });
    EXPECT_EQ("HbaStatus: 1\nHbaStatus: 1\nHbaStatus: 2\nHbaStatus: 7\n", out);
    EXPECT_TRUE(sent(0x0113).empty()) << "no GNN_ID after a failed GID_PN";
}

// Here the element list itself succeeds, so the element is traced before its GFN fails. With no
// further element to try, the result is null.
TEST_F(Gs3Queries, ElementGfnFailureIsPassedOver) {
    json fabric = {{"elements", json::array({element(kSwitch1, 1, kFabricName)})}, {"hba_status", {{"01:0114", 1}}}};
    start(fabric);
    std::string out = traced([&] { EXPECT_EQ(nullptr, getFabricName(handle_)); });
    EXPECT_EQ(std::string("Interconnect Element name: ") + kSwitch1 + " Type: 1\nHbaStatus: 1\n", out);
}

// Unlike a failed HBA call, a reject leaves no trace at this level. The domain query reports
// failure as 0, because it returns a number and has no null to give.
TEST_F(Gs3Queries, RejectsGiveNullWithoutTrace) {
    json fabric = oneSwitchFabric();
    fabric["giel_reject"] = {{"reason", 9}, {"explanation", 0x10}};
    fabric["reject"] = {{"02:0121", {{"reason", 9}, {"explanation", 1}}}, {"01:0118", {{"reason", 3}}}};
    start(fabric);
    std::string out = traced([&] {
        EXPECT_EQ(nullptr, getFabricName(handle_));
        EXPECT_EQ(nullptr, getInterconnectElementList(handle_));
        EXPECT_EQ(nullptr, getPortList(handle_, kSwitch1));
        EXPECT_EQ(nullptr, getPortIdentifierPortName(handle_, "210000E08B0A1B2C"));
        EXPECT_EQ(0, getDomainIdentifier(handle_, "1000000000000BAD"));
    });
    EXPECT_EQ("", out);
}

// ---- lists and identifiers ----

TEST_F(Gs3Queries, ElementPortAndAttachedLists) {
    start(oneSwitchFabric());
    Owned elements(getInterconnectElementList(handle_));
    ASSERT_NE(nullptr, elements.get());
    // Lists are names of 16 digits, each with its own zero, closed by one more zero: 17 + 1 = 18
    // bytes for one entry. memcmp is needed because a string comparison would stop at the first
    // zero.
    EXPECT_EQ(0, std::memcmp(elements.get(), "100000051E000001\0\0", 18));

    Owned ports(getPortList(handle_, kSwitch1));
    ASSERT_NE(nullptr, ports.get());
    // Two entries: 17 bytes each and the final zero, 35 bytes.
    EXPECT_EQ(0, std::memcmp(ports.get(), "200000051E000011\0" "200000051E000012\0\0", 35));
    EXPECT_STREQ("200000051E000012", ports.get() + 17);

    Owned attached(getAttachedPortList(handle_, "200000051E000011"));
    ASSERT_NE(nullptr, attached.get());
    // The literal is split after the first zero on purpose. Joined, \0 followed by 21 would be
    // read as the single octal escape \021 and swallow two digits of the second name.
    EXPECT_EQ(0, std::memcmp(attached.get(), "210000E08B0A1B2C\0" "210000E08B0A1B2D\0\0", 35));
}

TEST_F(Gs3Queries, DomainIdentifierIsByteOneOfTheAnswer) {
    json fabric = oneSwitchFabric();
    start(fabric);
    EXPECT_EQ(5, getDomainIdentifier(handle_, kSwitch1));
    // The answer 00 05 00 00 given byte for byte, then one whose other
    // bytes are set: only byte 1 counts.
    fabric["raw"] = {{"01:0112", rawResponse(1, 0x8002, {0x00, 0x05, 0x00, 0x00})}};
    restart(fabric);
    EXPECT_EQ(5, getDomainIdentifier(handle_, kSwitch1));
    // Byte 1 is 0x2A and the bytes around it are nonzero, so reading the word as a whole or taking
    // its last byte would give a different number.
    fabric["raw"] = {{"01:0112", rawResponse(1, 0x8002, {0x07, 0x2A, 0x09, 0x08})}};
    restart(fabric);
    EXPECT_EQ(0x2A, getDomainIdentifier(handle_, kSwitch1));
}

// Looking up a port identifier by port name also sends one GNN_ID request with the identifier just
// found. The name is given in lower case here although the fabric holds it in upper case, so the
// match must not depend on case.
TEST_F(Gs3Queries, PortIdentifierThenNodeNameRequest) {
    start(oneSwitchFabric());
    const char *id = getPortIdentifierPortName(handle_, "210000e08b0a1b2c");
    Owned owned(id);
    ASSERT_NE(nullptr, id);
    EXPECT_STREQ("010200", id);
    std::vector<SentCt> gnn = sent(0x0113);
    ASSERT_EQ(1u, gnn.size());
    EXPECT_EQ(20u, gnn[0].size);
    // The three identifier bytes follow a zero byte, because the request payload was cleared and
    // the identifier fills only bytes 1 to 3 of its word.
    EXPECT_EQ(preamble(2, 0x0113) + "00010200", gnn[0].hex());

    Owned node(getNodeNamePortIdentifier(handle_, "010200"));
    ASSERT_NE(nullptr, node.get());
    EXPECT_STREQ("200000E08B0A1B2C", node.get());
    EXPECT_EQ(nullptr, getNodeNamePortIdentifier(handle_, "0A0B0C")) << "unregistered";
}

// ---- malformed answers: counts past the payload ----

struct CountCase {
    const char *name;
    unsigned command;
    int count;
    bool fits;
};

// A list answer announcing count entries, the rest of the payload zero.
std::string listAnswer(int count) {
    // The cast keeps the bit pattern of negative counts, so -1 goes out as ffffffff and reaches
    // the signed read as -1 again.
    return rawResponse(1, 0x8002, be32(static_cast<uint32_t>(count)));
}

// 341 entries of 12 bytes fill the 4092 bytes exactly, and 511 of 8 take 4088; one more entry does
// not fit. The extreme counts guard the arithmetic: wrapped to 32 bits, 0x7FFFFFFF times 12 is -12
// and INT32_MIN times 8 is 0, and both would pass a plain size comparison.
TEST_F(Gs3Queries, ListCountsAreCheckedAgainstThePayload) {
    // 4092 payload bytes follow the count: 341 entries of 12, 511 of 8.
    const CountCase cases[] = {
        {"GIEL 341", 0x0101, 341, true},   {"GIEL 342", 0x0101, 342, false},
        {"GIEL huge", 0x0101, 0x7FFFFFFF, false}, {"GIEL negative", 0x0101, -1, false},
        {"GPL 341", 0x0118, 341, true},    {"GPL 342", 0x0118, 342, false},
        {"GAPNL 511", 0x0124, 511, true},  {"GAPNL 512", 0x0124, 512, false},
        {"GAPNL min", 0x0124, INT32_MIN, false},
    };
    start(oneSwitchFabric());
    for (const CountCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        json fabric = oneSwitchFabric();
        char key[16];
        std::snprintf(key, sizeof key, "01:%04x", tc.command);
        // Replaces the answer to this one command with the prepared bytes. The fabric is rebuilt
        // for each row, so an override does not carry over to the next.
        fabric["raw"] = {{key, listAnswer(tc.count)}};
        restart(fabric);
        const char *list = nullptr;
        std::string out = traced([&] {
            if (tc.command == 0x0101) list = getInterconnectElementList(handle_);
            if (tc.command == 0x0118) list = getPortList(handle_, kSwitch1);
            if (tc.command == 0x0124) list = getAttachedPortList(handle_, kSwitch1);
        });
        Owned owned(list);
        if (tc.fits) {
            ASSERT_NE(nullptr, list);
            EXPECT_EQ("", out);
            // count entries of zeros, then the final zero byte.
            EXPECT_STREQ("0000000000000000", list + 17 * (tc.count - 1));
            // With 17 characters per entry, 341 entries put the closing zero at offset 5797, so
            // the result is longer than the payload it came from and has to be allocated by count.
            EXPECT_EQ('\0', list[17 * tc.count]);
        } else {
            EXPECT_EQ(nullptr, list);
            const char *operation = tc.command == 0x0101   ? "getInterconnectElementList"
                                    : tc.command == 0x0118 ? "getPortList"
                                                           : "getAttachedPortList";
            EXPECT_EQ(std::string(operation) +
                          ":Error: malformed CT response: entries does not fit the 4096-byte payload\n",
                      out);
        }
    }
}

// 400 entries would need 4800 bytes. The count is checked before any entry is used, so no GFN goes
// out for elements that were not in the answer.
TEST_F(Gs3Queries, GielCountPastPayloadSendsNoGfn) {
    json fabric = oneSwitchFabric();
    fabric["raw"] = {{"01:0101", listAnswer(400)}};
    start(fabric);
    std::string out = traced([&] { EXPECT_EQ(nullptr, getFabricName(handle_)); });
    EXPECT_EQ("getFabricName:Error: malformed CT response: interconnect elements does not fit the 4096-byte payload\n", out);
    EXPECT_TRUE(sent(0x0114).empty());
}

}  // namespace
