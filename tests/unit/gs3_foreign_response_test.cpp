// A CT response is an answer only when its GS_Type and GS_Subtype are the
// request's: for every Configuration, Name and Zone Server operation, the
// same answer under a foreign preamble fails the request with one level-1
// trace, however good its response code and payload are.
#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "gs3_test_fabric.h"

namespace {

using gs3test::append;
using gs3test::be32;
using gs3test::json;
using gs3test::Owned;
using gs3test::rawResponse;
using Gs3ForeignResponse = gs3test::FabricTest;
using Bytes = std::vector<unsigned char>;

const char kSwitch[] = "100000051E000001";
const char kWwn[] = "210000E08B0A1B2C";

Bytes wwn() { return cxstest::fromHex(kWwn); }

// zs1 with zone z1 holding one domain~port member.
Bytes zoneSetPayload() {
    Bytes p = {3, 0, 0, 0, 'z', 's', '1', 0};
    append(&p, be32(1));
    append(&p, {2, 0, 0, 0, 'z', '1', 0, 0});
    append(&p, be32(1));
    append(&p, {2, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0});
    return p;
}

std::unique_ptr<ZoneManager> oneMemberManager() {
    std::unique_ptr<ZoneManager> manager(new ZoneManager());
    ZoneSet *zoneSet = new ZoneSet("zs1");
    manager->setZoneSetActive(zoneSet);
    Zone *zone = new Zone("z1");
    zoneSet->addZone(zone);
    zone->addZoneMember(new ZoneMember(1, 4));
    return manager;
}

struct Operation {
    const char *name;     // as it traces
    unsigned subtype;     // of its request
    const char *command;  // the request key's command, 4 hex digits
    Bytes payload;        // an accept payload the operation takes
    // Runs the operation; true when it gave its success result.
    std::function<bool(HBA_HANDLE)> succeeds;
    unsigned code = 0x8002;
    unsigned explanation = 0;
};

std::vector<Operation> operations() {
    Bytes giel = be32(1);
    append(&giel, wwn());
    append(&giel, {0, 0, 0, 1});
    Bytes gpl = be32(1);
    append(&gpl, wwn());
    append(&gpl, {0, 1, 2, 1});
    Bytes gapnl = be32(1);
    append(&gapnl, wwn());
    auto text = [](const char *p) { return Owned(p).get() != nullptr; };
    return {
        {"getInterconnectElementList", 1, "0101", giel,
         [=](HBA_HANDLE h) { return text(getInterconnectElementList(h)); }},
        {"getFabricName", 1, "0114", wwn(), [=](HBA_HANDLE h) { return text(getFabricName(h, kSwitch)); }},
        {"getPortList", 1, "0118", gpl, [=](HBA_HANDLE h) { return text(getPortList(h, kSwitch)); }},
        {"getAttachedPortList", 1, "0124", gapnl, [=](HBA_HANDLE h) { return text(getAttachedPortList(h, kWwn)); }},
        {"getDomainIdentifier", 1, "0112", {0, 5, 0, 0},
         [](HBA_HANDLE h) { return getDomainIdentifier(h, kSwitch) == 5; }},
        {"getNodeNamePortIdentifier", 2, "0113", wwn(),
         [=](HBA_HANDLE h) { return text(getNodeNamePortIdentifier(h, "010200")); }},
        {"getPortIdentifierPortName", 2, "0121", {0, 1, 2, 0},
         [=](HBA_HANDLE h) { return text(getPortIdentifierPortName(h, kWwn)); }},
        {"getActiveZoneSet", 3, "0115", zoneSetPayload(),
         [](HBA_HANDLE h) {
             ZoneManager manager;
             return getActiveZoneSet(h, &manager).accepted() && manager.getZoneSetActive() != nullptr;
         }},
        // "No Zone Set Active" counts for the reads only from the Zone Server.
        {"getActiveZoneSet", 3, "0115", {},
         [](HBA_HANDLE h) {
             ZoneManager manager;
             return getActiveZoneSet(h, &manager).outcome == CtOutcome::NoneActive;
         },
         0x8001, 0x11},
        {"getZoneSet", 3, "0116", zoneSetPayload(),
         [](HBA_HANDLE h) { return getZoneSet(h, nullptr, "zs1").accepted(); }},
        {"getZoneLibrary", 3, "0112", be32(0), [](HBA_HANDLE h) { return getZoneLibrary(h, nullptr).accepted(); }},
        {"setActiveZoneSet", 3, "0201", {},
         [](HBA_HANDLE h) { return setActiveZoneSet(h, oneMemberManager().get()).accepted(); }},
        {"setDeactivateZoneSet", 3, "0203", {}, [](HBA_HANDLE h) { return setDeactivateZoneSet(h).accepted(); }},
    };
}

// The raw answer of op under the preamble bytes 4 and 5 given.
std::string answer(const Operation &op, unsigned gstype, unsigned subtype) {
    std::string hex = rawResponse(subtype, op.code, op.payload, 9, op.explanation);
    char type[3];
    std::snprintf(type, sizeof type, "%02x", gstype);
    return hex.replace(8, 2, type);
}

TEST_F(Gs3ForeignResponse, EveryOperationTakesOnlyAnAnswerOfItsOwnServer) {
    struct Preamble {
        const char *what;
        unsigned gstype;
        int subtypeShift;  // added to the request's subtype
        bool answers;
    };
    const Preamble kPreambles[] = {
        {"the request's own", 0xFA, 0, true},
        {"GS_Type 0xFC (directory service)", 0xFC, 0, false},
        {"another server's GS_Subtype", 0xFA, 1, false},
        {"nothing written (zeros)", 0x00, -1, false},
    };
    json fabric = {{"elements", json::array({{{"name", kSwitch}, {"type", 1}, {"fabric_name", kWwn}}})}};
    start(fabric);
    for (const Operation &op : operations()) {
        for (const Preamble &p : kPreambles) {
            const unsigned subtype = p.subtypeShift < 0 ? 0 : op.subtype + p.subtypeShift;
            SCOPED_TRACE(std::string(op.name) + " " + op.command + ", " + p.what);
            json f = fabric;
            char key[8];
            std::snprintf(key, sizeof key, "%02x:%s", op.subtype, op.command);
            f["raw"] = {{key, answer(op, p.gstype, subtype)}};
            restart(f);
            bool ok = false;
            const std::string out = traced([&] { ok = op.succeeds(handle_); });
            EXPECT_EQ(p.answers, ok);
            char line[200];
            std::snprintf(line, sizeof line,
                          "%s:Error: malformed CT response: GS_Type 0x%02X, GS_Subtype 0x%02X do not answer a "
                          "request of GS_Type 0xFA, GS_Subtype 0x%02X\n",
                          op.name, p.gstype, subtype, op.subtype);
            if (p.answers) {
                EXPECT_EQ(std::string::npos, out.find("malformed")) << out;
            } else {
                EXPECT_NE(std::string::npos, out.find(line)) << out;
                // Not even the response code is looked at: no reject lines.
                EXPECT_EQ(std::string::npos, out.find("Reason Code")) << out;
            }
        }
    }
}

// What one exchange makes of each kind of answer, before any server's own
// checks: the outcome, and a rejection's codes.
TEST_F(Gs3ForeignResponse, TheExchangeTellsEachKindOfAnswerApart) {
    const struct {
        const char *what;
        json fabric;
        CtOutcome outcome;
        unsigned char reason, explanation;
        const char *trace;
    } cases[] = {
        {"accept (its codes are not a rejection's)", {{"raw", {{"03:0115", rawResponse(3, 0x8002, {}, 9, 0x11)}}}},
         CtOutcome::Accepted, 0, 0, ""},
        {"reject", {{"raw", {{"03:0115", rawResponse(3, 0x8001, {}, 9, 0x10)}}}}, CtOutcome::Rejected, 9, 0x10, ""},
        {"unknown response code", {{"raw", {{"03:0115", rawResponse(3, 0x0280, {}, 3, 0x01)}}}}, CtOutcome::Rejected,
         3, 0x01, ""},
        {"another server's answer", {{"raw", {{"03:0115", rawResponse(2, 0x8002, {})}}}}, CtOutcome::Malformed, 0, 0,
         "exchange:Error: malformed CT response: GS_Type 0xFA, GS_Subtype 0x02 do not answer a request of GS_Type "
         "0xFA, GS_Subtype 0x03\n"},
        {"HBA failure", {{"hba_status", {{"03:0115", 1}}}}, CtOutcome::Failed, 0, 0, "HbaStatus: 1\n"},
    };
    start({});
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        restart(tc.fabric);
        CtExchange ct("exchange", GS_SUBTYPE_FZS, 0x0115);
        CtResult result;
        EXPECT_EQ(tc.trace, traced([&] { result = ct.send(handle_); }));
        EXPECT_EQ(tc.outcome, result.outcome);
        EXPECT_EQ(tc.reason, result.reason);
        EXPECT_EQ(tc.explanation, result.explanation);
        EXPECT_EQ(tc.outcome == CtOutcome::Accepted, result.accepted());
        EXPECT_EQ(tc.outcome == CtOutcome::Accepted, result.answered());
        EXPECT_EQ(1u, sent(0x0115).size());
    }

    // A payload that does not fit is never sent.
    restart({});
    CtExchange ct("exchange", GS_SUBTYPE_FZS, 0x0115);
    ct.out.skip(CT_PAYLOAD_SIZE + 1);
    CtResult result;
    result.outcome = CtOutcome::Accepted;
    EXPECT_EQ("", traced([&] { result = ct.send(handle_); }));
    EXPECT_EQ(CtOutcome::NotSent, result.outcome);
    EXPECT_FALSE(result.answered());
    EXPECT_TRUE(sent().empty());
}

// The one-argument fabric name asks GIEL first: a foreign GIEL answer sends
// no GFN at all.
TEST_F(Gs3ForeignResponse, ForeignElementListSendsNoFabricNameRequest) {
    Bytes giel = be32(1);
    append(&giel, wwn());
    append(&giel, {0, 0, 0, 1});
    json fabric = {{"elements", json::array({{{"name", kWwn}, {"type", 1}, {"fabric_name", kWwn}}})}};
    Operation op{"getFabricName", 1, "0101", giel, nullptr};
    fabric["raw"] = {{"01:0101", answer(op, 0xFA, 2)}};
    start(fabric);
    const std::string out = traced([&] { EXPECT_EQ(nullptr, Owned(getFabricName(handle_)).get()); });
    EXPECT_NE(std::string::npos, out.find("getFabricName:Error: malformed CT response: GS_Type 0xFA, GS_Subtype "
                                          "0x02 do not answer a request of GS_Type 0xFA, GS_Subtype 0x01\n"))
        << out;
    EXPECT_TRUE(sent(0x0114).empty());
    EXPECT_EQ(1u, sent(0x0101).size());
}

}  // namespace
