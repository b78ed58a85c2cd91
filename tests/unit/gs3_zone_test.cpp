// Zone Server operations through the common layer and a simulated fabric:
// reading the active zone set, activation and deactivation (also across an
// unload of the vendor library), size limits and malformed answers.
#include <algorithm>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "gs3_test_fabric.h"

namespace {

using gs3test::append;
using gs3test::be32;
using Gs3ZoneServer = gs3test::FabricTest;
using gs3test::json;
using gs3test::rawResponse;
using gs3test::SentCt;
using Bytes = std::vector<unsigned char>;

// This is the whole text expected at trace level 1 when the server has no active zone set. The
// explanation line comes twice, before and after "return good", and the tests compare the full
// string, so adding, dropping or reordering a trace line fails them.
const char kNoActiveTrace[] =
    "\tReason Code   : 0x09   : UNABLE TO PERFORM\n\tExplanation   : 0x11   : No Zone Set Active\n"
    "\treturn good\n\tExplanation   : 0x11   : No Zone Set Active\n";

// The example zone set: zs1 with zone z1 holding a WWN member and domain 1 port 4.
const char kExamplePayload[] =
    "030000007a733100" "00000001" "020000007a310000" "00000002" "01000000200000e08b0a1b2c"
    "020000000100040000000000";

// A null argument becomes a JSON null, which describes a server with no active zone set. Any other
// value is a zone set built by zoneSetJson.
json zoneServer(const json &active) { return {{"zone_server", {{"active", active}}}}; }

json zoneSetJson(const char *name, const json &zones) { return {{"name", name}, {"zones", zones}}; }

// Members are written as text: sixteen hex digits for a WWN, "1~4" for domain 1 port 4, and "^"
// before a hex fabric address. This must stay the same zone set as kExamplePayload, exampleManager
// and expectExample, since tests send one form and check another.
json exampleActive() {
    return zoneSetJson("zs1", json::array({{{"name", "z1"}, {"members", json::array({"200000E08B0A1B2C", "1~4"})}}}));
}

// A manager whose active zone set holds one zone of the given members.
std::unique_ptr<ZoneManager> managerWith(const char *zoneSetName, const char *zoneName,
                                         const std::vector<ZoneMember *> &members) {
    // A null zoneName gives a zone set with no zones, and the members are then not looked at, so
    // pass an empty list with it. An empty zoneName still makes a zone.
    std::unique_ptr<ZoneManager> manager(new ZoneManager());
    ZoneSet *zoneSet = new ZoneSet(zoneSetName);
    // The zone set is handed over before its zones are added, so the tests depend on the manager
    // keeping this very object: additions made afterwards have to show up in what is sent.
    manager->setZoneSetActive(zoneSet);
    if (zoneName) {
        Zone *zone = new Zone(zoneName);
        zoneSet->addZone(zone);
        for (ZoneMember *m : members) zone->addZoneMember(m);
    }
    return manager;
}

std::unique_ptr<ZoneManager> exampleManager() {
    return managerWith("zs1", "z1", {new ZoneMember("200000E08B0A1B2C"), new ZoneMember(1, 4)});
}

// Gives the 16 preamble bytes of a Zone Server request as 32 hex digits, with the command in bytes
// 8 and 9. For 0x0201 the text is 01000000fa030000, then 0201, then twelve zeros. The buffer of 40
// also has room for the terminator.
std::string preamble(unsigned command) {
    char text[40];
    std::snprintf(text, sizeof text, "01000000fa030000%04x000000000000", command);
    return text;
}

// Checks that the manager holds the example zone set read back.
void expectExample(const ZoneManager &manager) {
    const ZoneSet *zs = manager.getZoneSetActive();
    // A failed ASSERT leaves only this helper, not the test that called it. It is here to keep the
    // lines below from following a null pointer or indexing a short array.
    ASSERT_NE(nullptr, zs);
    EXPECT_STREQ("zs1", zs->getName());
    ASSERT_EQ(1, zs->getZoneArraySize());
    const Zone *z = zs->getZoneArray()[0];
    EXPECT_STREQ("z1", z->getName());
    ASSERT_EQ(2, z->getZoneMemberArraySize());
    // The type tells which getters apply: 1 has a name, 2 a domain and port, 3 a fabric address.
    EXPECT_EQ(1, z->getZoneMemberArray()[0]->gettype());
    EXPECT_STREQ("200000E08B0A1B2C", z->getZoneMemberArray()[0]->getName());
    EXPECT_EQ(2, z->getZoneMemberArray()[1]->gettype());
    EXPECT_EQ(1, z->getZoneMemberArray()[1]->getDomain());
    EXPECT_EQ(4, z->getZoneMemberArray()[1]->getPort());
}

// ---- reading the active zone set ----

TEST_F(Gs3ZoneServer, NoZoneSetActiveIsSuccessWithAnEmptyManager) {
    start(zoneServer(nullptr));
    ZoneManager manager;
    CtResult result;
    EXPECT_EQ(kNoActiveTrace, traced([&] { result = getActiveZoneSet(handle_, &manager); }));
    // The server does reject the request, with reason 9, but explanation 0x11 sets this case apart
    // as NoneActive. The same reason with explanation 1 is an ordinary Rejected in the next test.
    EXPECT_EQ(CtOutcome::NoneActive, result.outcome);
    EXPECT_EQ(0x11, result.explanation);
    EXPECT_EQ(nullptr, manager.getZoneSetActive());
}

// One failing read: the fabric that provokes it, the exact trace, and the result fields. Reason
// and explanation stay 0 when the HBA call itself fails, because there is no reject to take them
// from.
struct RejectCase {
    const char *name;
    json fabric;
    const char *trace;
    CtOutcome outcome;
    unsigned char reason, explanation;
};

TEST_F(Gs3ZoneServer, ReadFailuresLeaveTheManagerEmpty) {
    // Keys such as "03:0115" join the CT subtype and the command in hex, here the read of the
    // active zone set. An hba_status entry fails the call itself, while a raw entry supplies the
    // response record, where code 0x8001 is a reject and 0x8002 an accept. The first two cases
    // also have a zone set to return, so an empty manager is due to the failure alone.
    const RejectCase cases[] = {
        {"zones not supported", {{"zone_server", {{"reject_all", {{"reason", 9}, {"explanation", 1}}}, {"active", exampleActive()}}}},
         "\tReason Code   : 0x09   : UNABLE TO PERFORM\n\tExplanation   : 0x01   : Zones Not Supported\n",
         CtOutcome::Rejected, 9, 1},
        {"HBA failure", {{"zone_server", {{"active", exampleActive()}}}, {"hba_status", {{"03:0115", 1}}}},
         "HbaStatus: 1\n", CtOutcome::Failed, 0, 0},
        {"reject with no reason", {{"raw", {{"03:0115", rawResponse(3, 0x8001, {})}}}},
         "\tReason Code   : 0x00   : UNRECOGNIZED\n\tExplanation   : 0x00   : No Additional Information\n",
         CtOutcome::Rejected, 0, 0},
    };
    // The first start only creates the directory, the library and the configuration that restart
    // relies on. Each case then swaps in its own fabric, so the empty one is never queried.
    start({});
    for (const RejectCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        restart(tc.fabric);
        ZoneManager manager;
        CtResult result;
        EXPECT_EQ(tc.trace, traced([&] { result = getActiveZoneSet(handle_, &manager); }));
        EXPECT_EQ(tc.outcome, result.outcome);
        EXPECT_EQ(tc.reason, result.reason);
        EXPECT_EQ(tc.explanation, result.explanation);
        EXPECT_EQ(nullptr, manager.getZoneSetActive());
    }
}

TEST_F(Gs3ZoneServer, ActiveZoneSetIsReadInOrderWithEveryMemberType) {
    // One member of each known type, followed by a zone with none, so that a reader which loses
    // its place after a member or drops empty zones is caught by the counts and names below.
    json zones = json::array({{{"name", "z1"}, {"members", json::array({"200000E08B0A1B2C", "1~4", "^10200"})}},
                              {{"name", "zone-two"}, {"members", json::array()}}});
    start(zoneServer(zoneSetJson("zs1", zones)));
    ZoneManager manager;
    EXPECT_EQ(CtOutcome::Accepted, getActiveZoneSet(handle_, &manager).outcome);
    const ZoneSet *zs = manager.getZoneSetActive();
    ASSERT_NE(nullptr, zs);
    EXPECT_STREQ("zs1", zs->getName());
    ASSERT_EQ(2, zs->getZoneArraySize());
    const Zone *z1 = zs->getZoneArray()[0];
    EXPECT_STREQ("z1", z1->getName());
    ASSERT_EQ(3, z1->getZoneMemberArraySize());
    ZoneMember *const *m = z1->getZoneMemberArray();
    EXPECT_EQ(1, m[0]->gettype());
    EXPECT_STREQ("200000E08B0A1B2C", m[0]->getName());
    EXPECT_EQ(2, m[1]->gettype());
    EXPECT_EQ(1, m[1]->getDomain());
    EXPECT_EQ(4, m[1]->getPort());
    EXPECT_EQ(3, m[2]->gettype());
    EXPECT_EQ(0x10200u, m[2]->getFabricAddress());
    EXPECT_STREQ("zone-two", zs->getZoneArray()[1]->getName());
    EXPECT_EQ(0, zs->getZoneArray()[1]->getZoneMemberArraySize());
}

TEST_F(Gs3ZoneServer, ZoneSetWithoutZones) {
    start(zoneServer(zoneSetJson("empty", json::array())));
    ZoneManager manager;
    EXPECT_EQ(CtOutcome::Accepted, getActiveZoneSet(handle_, &manager).outcome);
    ASSERT_NE(nullptr, manager.getZoneSetActive());
    EXPECT_STREQ("empty", manager.getZoneSetActive()->getName());
    EXPECT_EQ(0, manager.getZoneSetActive()->getZoneArraySize());
}

// Unknown types are skipped with a warning and the read still succeeds. The identifier of the type
// 7 member begins with 03, itself a valid member type, so a reader that skipped less than the
// whole member could take those bytes for another one.
TEST_F(Gs3ZoneServer, UnknownMemberTypeIsPassedOverWithItsIdentifier) {
    json members = json::array({"200000E08B0A1B2C", {{"type", 7}, {"id", "0302010203040506"}}, "3~9", {{"type", 0}}});
    start(zoneServer(zoneSetJson("zs", json::array({{{"name", "z"}, {"members", members}}}))));
    ZoneManager manager;
    CtResult result;
    std::string out = traced([&] { result = getActiveZoneSet(handle_, &manager); });
    EXPECT_EQ(CtOutcome::Accepted, result.outcome);
    EXPECT_EQ("getActiveZoneSet:Warning: Zone member of unknown type 7 passed over\n"
              "getActiveZoneSet:Warning: Zone member of unknown type 0 passed over\n",
              out);
    ASSERT_NE(nullptr, manager.getZoneSetActive());
    const Zone *z = manager.getZoneSetActive()->getZoneArray()[0];
    // Two of the four members remain. Finding "3~9" intact as the second shows that reading
    // resumed at the right offset after the skipped one.
    ASSERT_EQ(2, z->getZoneMemberArraySize());
    EXPECT_STREQ("200000E08B0A1B2C", z->getZoneMemberArray()[0]->getName());
    EXPECT_EQ(2, z->getZoneMemberArray()[1]->gettype());
    EXPECT_EQ(3, z->getZoneMemberArray()[1]->getDomain());
    EXPECT_EQ(9, z->getZoneMemberArray()[1]->getPort());
}

// ---- malformed answers ----

Bytes nameField(const std::string &text) {
    // Layout is a length byte, three zero bytes, the text, then zero padding to a multiple of
    // four. "zs" takes 8 bytes and an empty name 4. The length is a single byte, so texts above
    // 255 characters cannot be expressed here.
    Bytes b(ctNameFieldSize(static_cast<int>(text.size())), 0);
    b[0] = static_cast<unsigned char>(text.size());
    std::copy(text.begin(), text.end(), b.begin() + 4);
    return b;
}

// zs with one nameless zone announcing `members` members; as many type 3
// members follow as the payload holds.
Bytes zoneWithMembers(uint32_t members) {
    // The fixed part is 8 + 4 + 4 + 4 = 20 bytes. With 339 members of 12 bytes the payload is 4088
    // bytes, and one more would make 4100, past 4096. The announced count is written as given,
    // while the loop stops at what fits, so even 0x80000000 builds a small payload.
    Bytes p = nameField("zs");
    append(&p, be32(1));
    append(&p, nameField(""));
    append(&p, be32(members));
    for (uint32_t m = 0; m < members && p.size() + CT_ZONE_MEMBER_SIZE <= CT_PAYLOAD_SIZE; ++m) {
        Bytes member = {3, 0, 0, 0, 0, 0x01, 0x02, static_cast<unsigned char>(m), 0, 0, 0, 0};
        append(&p, member);
    }
    return p;
}

// zs announcing 510 zones, as many as 8-byte zones allow: 509 empty and
// nameless, then one whose name field starts at payload offset 4084 with
// the length byte `lastNameLength` (12 bytes are left there).
Bytes zonesUpToTheEnd(unsigned char lastNameLength) {
    // The offsets add up as 8 for the name, 4 for the zone count and 509 * 8 = 4072 for the empty
    // zones, which gives 4084.
    Bytes p = nameField("zs");
    append(&p, be32(510));
    for (int z = 0; z < 509; ++z) {
        append(&p, nameField(""));
        append(&p, be32(0));
    }
    // Of the 12 bytes left, length 4 uses 8 for the name field and 4 for the member count, an
    // exact fit. Length 5 pads the name field to 12 and leaves no room for the count. Length 200
    // overruns with the name itself.
    p.push_back(lastNameLength);
    return p;
}

struct MalformedCase {
    const char *name;
    Bytes payload;
    const char *badField;  // null: the answer is sound
};

TEST_F(Gs3ZoneServer, MalformedActiveZoneSetFailsWhole) {
    // These counts probe the arithmetic of the check. 0x7FFFFFFF times 8 does not fit in 32 bits,
    // and 0xFFFFFFFF is -1 when read as a signed int. 511 is the first count that fails by size
    // alone: 12 + 511 * 8 = 4100.
    Bytes hugeZones = nameField("zs");
    append(&hugeZones, be32(0x7FFFFFFF));
    Bytes negativeZones = nameField("zs");
    append(&negativeZones, be32(0xFFFFFFFF));
    Bytes tooManyZones = nameField("zs");
    append(&tooManyZones, be32(511));
    const MalformedCase cases[] = {
        {"339 members fit", zoneWithMembers(339), nullptr},
        {"340 members do not", zoneWithMembers(340), "zone members"},
        {"member count huge", zoneWithMembers(0x80000000u), "zone members"},
        {"zone count huge", hugeZones, "zones"},
        {"zone count negative", negativeZones, "zones"},
        {"one zone more than 8-byte zones allow", tooManyZones, "zones"},
        {"last zone fills the payload", zonesUpToTheEnd(4), nullptr},
        {"zone name past the end", zonesUpToTheEnd(200), "zone name"},
        {"member count past the end", zonesUpToTheEnd(5), "number of members"},
    };
    start({});
    for (const MalformedCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Guards the table itself: a case longer than the payload would not test the limit it is
        // named for.
        ASSERT_LE(tc.payload.size(), 4096u);
        restart({{"raw", {{"03:0115", rawResponse(3, 0x8002, tc.payload)}}}});
        ZoneManager manager;
        CtResult result;
        std::string out = traced([&] { result = getActiveZoneSet(handle_, &manager); });
        if (!tc.badField) {
            EXPECT_EQ(CtOutcome::Accepted, result.outcome);
            EXPECT_EQ("", out);
            ASSERT_NE(nullptr, manager.getZoneSetActive());
            continue;
        }
        EXPECT_EQ(CtOutcome::Malformed, result.outcome);
        // A malformed answer must not leave a partial zone set behind, even when the error is
        // found only in the last of 510 zones.
        EXPECT_EQ(nullptr, manager.getZoneSetActive());
        EXPECT_EQ(std::string("getActiveZoneSet:Error: malformed CT response: ") + tc.badField +
                      " does not fit the 4096-byte payload\n",
                  out);
    }
}

// ---- activation and deactivation ----

TEST_F(Gs3ZoneServer, ExampleActivationIsSentByteForByte) {
    start(zoneServer(nullptr));
    std::unique_ptr<ZoneManager> manager = exampleManager();
    EXPECT_EQ(CtOutcome::Accepted, setActiveZoneSet(handle_, manager.get()).outcome);
    std::vector<SentCt> ct = sent(0x0201);
    ASSERT_EQ(1u, ct.size());
    // 64 is the 16-byte preamble plus 48 of payload: 8 for "zs1", 4 for the zone count, 8 for
    // "z1", 4 for the member count and two members of 12.
    EXPECT_EQ(64u, ct[0].size);
    // The size given in the call and the bytes journaled are checked separately, and this one must
    // hold before the bytes are indexed.
    ASSERT_EQ(64u, ct[0].bytes.size());
    EXPECT_EQ(0x02, ct[0].bytes[8]);
    EXPECT_EQ(0x01, ct[0].bytes[9]);
    EXPECT_EQ(preamble(0x0201) + kExamplePayload, ct[0].hex());
}

TEST_F(Gs3ZoneServer, ActivationSurvivesAnUnloadAndDeactivationClearsIt) {
    start(zoneServer(nullptr));
    std::unique_ptr<ZoneManager> manager = exampleManager();
    ASSERT_EQ(CtOutcome::Accepted, setActiveZoneSet(handle_, manager.get()).outcome);
    EXPECT_TRUE(cxstest::fileExists(lib_ + ".state.json"));

    // Plain close and open, not restart: restart would write a new description for the library,
    // and the point is that the activated zone set comes back without one.
    close();
    open();
    ZoneManager readBack;
    EXPECT_EQ(CtOutcome::Accepted, getActiveZoneSet(handle_, &readBack).outcome);
    expectExample(readBack);

    ASSERT_EQ(CtOutcome::Accepted, setDeactivateZoneSet(handle_).outcome);
    // The journal has to be read before the next open, which clears it.
    std::vector<SentCt> ct = sent(0x0203);
    ASSERT_EQ(1u, ct.size());
    EXPECT_EQ(preamble(0x0203), ct[0].hex());
    close();
    open();
    ZoneManager none;
    EXPECT_EQ(kNoActiveTrace,
              traced([&] { EXPECT_EQ(CtOutcome::NoneActive, getActiveZoneSet(handle_, &none).outcome); }));
    EXPECT_EQ(nullptr, none.getZoneSetActive());
}

TEST_F(Gs3ZoneServer, RejectedActivationAndDeactivationChangeNothing) {
    start({{"zone_server",
            {{"active", exampleActive()},
             {"activate_reject", {{"reason", 9}, {"explanation", 0x1A}}},
             {"deactivate_reject", {{"reason", 9}, {"explanation", 0x16}}}}}});
    // Differs from the active zone set in every name and member, so an activation that took effect
    // despite the reject would show in the read-back below.
    std::unique_ptr<ZoneManager> other = managerWith("other", "z9", {new ZoneMember(0x010203u)});
    CtResult activated, deactivated;
    std::string out = traced([&] {
        activated = setActiveZoneSet(handle_, other.get());
        deactivated = setDeactivateZoneSet(handle_);
    });
    EXPECT_EQ(CtOutcome::Rejected, activated.outcome);
    EXPECT_EQ(9, activated.reason);
    EXPECT_EQ(0x1A, activated.explanation);
    EXPECT_EQ(CtOutcome::Rejected, deactivated.outcome);
    EXPECT_EQ(9, deactivated.reason);
    EXPECT_EQ(0x16, deactivated.explanation);
    EXPECT_EQ("\tReason Code   : 0x09   : UNABLE TO PERFORM\n\tExplanation   : 0x1A   : Invalid Zone Set Definition\n"
              "\tReason Code   : 0x09   : UNABLE TO PERFORM\n\tExplanation   : 0x16   : Deactivate Zone Set Failed\n",
              out);
    ZoneManager readBack;
    EXPECT_EQ(CtOutcome::Accepted, getActiveZoneSet(handle_, &readBack).outcome);
    expectExample(readBack);
}

TEST_F(Gs3ZoneServer, ActivationHbaFailure) {
    // The two commands get different statuses, so the trace shows which call reported which
    // failure: 3 for activation (0201), 4 for deactivation (0203).
    start({{"zone_server", {{"active", nullptr}}}, {"hba_status", {{"03:0201", 3}, {"03:0203", 4}}}});
    std::unique_ptr<ZoneManager> manager = exampleManager();
    std::string out = traced([&] {
        EXPECT_EQ(CtOutcome::Failed, setActiveZoneSet(handle_, manager.get()).outcome);
        EXPECT_EQ(CtOutcome::Failed, setDeactivateZoneSet(handle_).outcome);
    });
    EXPECT_EQ("HbaStatus: 3\nHbaStatus: 4\n", out);
}

TEST_F(Gs3ZoneServer, NameFieldsTakeTheirPaddedSize) {
    start(zoneServer(nullptr));
    // Sizes are preamble, name field and zone count. "abcd" takes 4 + 4 = 8 bytes with no
    // terminator added, "abcde" needs 9 and is padded to 12, and the empty name keeps only its
    // 4-byte head.
    const struct {
        const char *name;
        unsigned size;
    } cases[] = {{"abcd", 16 + 8 + 4}, {"abcde", 16 + 12 + 4}, {"", 16 + 4 + 4}};
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Without this the requests of earlier cases would still be journaled and the count of one
        // below would fail.
        cxstest::clearJournal(lib_);
        std::unique_ptr<ZoneManager> manager = managerWith(tc.name, nullptr, {});
        EXPECT_EQ(CtOutcome::Accepted, setActiveZoneSet(handle_, manager.get()).outcome);
        std::vector<SentCt> ct = sent(0x0201);
        ASSERT_EQ(1u, ct.size());
        EXPECT_EQ(tc.size, ct[0].size);
    }
}

// Members fill the payload: "zs" (8) + zone count (4) + "z" (8) + member
// count (4) + 12 per member; 339 members make 4092 bytes, 340 make 4104.
std::unique_ptr<ZoneManager> manyMembers(int count) {
    std::vector<ZoneMember *> members;
    // Each member gets its own address, 0x010000 plus its index, so the read-back can check order
    // as well as number.
    for (int i = 0; i < count; ++i) members.push_back(new ZoneMember(static_cast<unsigned>(0x010000 + i)));
    return managerWith("zs", "z", members);
}

TEST_F(Gs3ZoneServer, ZoneSetThatFillsThePayloadIsSentAndReadBack) {
    start(zoneServer(nullptr));
    std::unique_ptr<ZoneManager> manager = manyMembers(339);
    ASSERT_EQ(CtOutcome::Accepted, setActiveZoneSet(handle_, manager.get()).outcome);
    std::vector<SentCt> ct = sent(0x0201);
    ASSERT_EQ(1u, ct.size());
    // Only 4 bytes of the payload stay free, too few for another member, so this is the largest
    // zone set of this shape.
    EXPECT_EQ(16u + 4092u, ct[0].size);
    ZoneManager readBack;
    ASSERT_EQ(CtOutcome::Accepted, getActiveZoneSet(handle_, &readBack).outcome);
    ASSERT_NE(nullptr, readBack.getZoneSetActive());
    const Zone *z = readBack.getZoneSetActive()->getZoneArray()[0];
    ASSERT_EQ(339, z->getZoneMemberArraySize());
    for (int i = 0; i < 339; ++i) EXPECT_EQ(static_cast<unsigned>(0x010000 + i), z->getZoneMemberArray()[i]->getFabricAddress());
}

TEST_F(Gs3ZoneServer, ZoneSetsThatCannotBeSentAreRefusedUnsent) {
    start(zoneServer(nullptr));
    std::string longName(256, 'n');
    struct Case {
        const char *name;
        std::unique_ptr<ZoneManager> manager;
        const char *trace;
    };
    // Each refusal has its own trace, and a null manager is reported just like a manager without
    // an active zone set. The last entry starts as a copy of the first and gets its long-named
    // zone after the table is built.
    Case cases[] = {
        {"one member too many", manyMembers(340),
         "setActiveZoneSet:Error: zone set zs needs 4104 bytes, more than the 4096-byte payload; not sent\n"},
        {"zone name of 256", managerWith("zs", longName.c_str(), {}),
         "setActiveZoneSet:Error: name longer than 255 characters, not sent: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\n"},
        {"no active zone set", std::unique_ptr<ZoneManager>(new ZoneManager()),
         "setActiveZoneSet:Error: no zone set to activate\n"},
        {"no manager", nullptr, "setActiveZoneSet:Error: no zone set to activate\n"},
        {"too large, then a long name", manyMembers(340),
         "setActiveZoneSet:Error: name longer than 255 characters, not sent: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\n"},
    };
    // The size is passed before the long name is met: the name still decides.
    cases[4].manager->getZoneSetActive()->addZone(new Zone(longName.c_str()));
    for (Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        cxstest::clearJournal(lib_);
        CtResult result;
        // Preset to the opposite of what is expected, so that NotSent can only come from the call.
        result.outcome = CtOutcome::Accepted;
        EXPECT_EQ(tc.trace, traced([&] { result = setActiveZoneSet(handle_, tc.manager.get()); }));
        EXPECT_EQ(CtOutcome::NotSent, result.outcome);
        // Looks at requests of every command, so nothing at all may have gone out, not just no
        // activation.
        EXPECT_TRUE(sent().empty());
    }
}

// ---- zone set library ----

TEST_F(Gs3ZoneServer, ZoneLibraryAsksForEveryZoneSetByName) {
    json sets = json::array({zoneSetJson("zsA", json::array({{{"name", "z1"}, {"members", json::array({"1~2"})}}})),
                             zoneSetJson("zoneset-B", json::array())});
    start({{"zone_server", {{"active", nullptr}, {"zone_sets", sets}}}});
    ZoneManager manager;
    // The walk first fetches the list of zone set names (0112) and then asks for each set by name
    // (0116).
    EXPECT_EQ(CtOutcome::Accepted, getZoneLibrary(handle_, &manager).outcome);
    // The sets are requested and checked, but the manager stays empty: neither the active zone set
    // nor the array is filled.
    EXPECT_EQ(nullptr, manager.getZoneSetActive());
    EXPECT_EQ(0, manager.getZoneSetArraySize());
    std::vector<SentCt> ct = sent(0x0116);
    ASSERT_EQ(2u, ct.size());
    // Each request carries just the name field, in list order. "zsA" takes 8 bytes; the nine
    // characters of "zoneset-B" make 4 + 9 = 13, padded to 16.
    EXPECT_EQ(preamble(0x0116) + "030000007a734100", ct[0].hex());
    EXPECT_EQ(preamble(0x0116) + "090000007a6f6e657365742d42000000", ct[1].hex());

    CtResult result;
    std::string out = traced([&] { result = getZoneSet(handle_, &manager, "nosuch"); });
    EXPECT_EQ(CtOutcome::Rejected, result.outcome);
    EXPECT_EQ(0x10, result.explanation);
    EXPECT_EQ("\tReason Code   : 0x09   : UNABLE TO PERFORM\n\tExplanation   : 0x10   : Zone Set Name Unknown\n", out);
}

TEST_F(Gs3ZoneServer, ZoneLibraryStopsAtTheFirstFailure) {
    json sets = json::array({zoneSetJson("a", json::array()), zoneSetJson("b", json::array())});
    start({{"zone_server", {{"zone_sets", sets}}}, {"hba_status", {{"03:0116", 1}}}});
    ZoneManager manager;
    EXPECT_EQ(CtOutcome::Failed, getZoneLibrary(handle_, &manager).outcome);
    // Two sets are listed but a single request is journaled, so the failure on "a" kept "b" from
    // being asked for.
    EXPECT_EQ(1u, sent(0x0116).size());

    restart({{"zone_server", {{"reject_all", {{"reason", 9}, {"explanation", 0x11}}}}}});
    EXPECT_EQ(CtOutcome::NoneActive, getZoneLibrary(handle_, &manager).outcome)
        << "no zone set active counts as success";

    // A name the server does not know ends the walk with that reject.
    Bytes list = be32(3);
    // Each list entry is a name field followed by a 4-byte number. Only the list is raw; the
    // requests by name are still answered from zone_sets, which knows "a" and "b" but not "x".
    for (const char *name : {"a", "x", "b"}) {
        append(&list, nameField(name));
        append(&list, be32(0));
    }
    restart({{"raw", {{"03:0112", rawResponse(3, 0x8002, list)}}}, {"zone_server", {{"zone_sets", sets}}}});
    const CtResult unknown = getZoneLibrary(handle_, &manager);
    EXPECT_EQ(CtOutcome::Rejected, unknown.outcome);
    EXPECT_EQ(0x10, unknown.explanation);
    std::vector<SentCt> asked = sent(0x0116);
    // Requests went out for "a" and "x"; "b" was never reached, although the server knows it.
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(preamble(0x0116) + "0100000078000000", asked[1].hex());

    // Even with the shortest entries of 8 bytes, 600 names would need 4800 bytes. The list is
    // checked before any set is requested, hence no 0116 in the journal.
    restart({{"raw", {{"03:0112", rawResponse(3, 0x8002, be32(600))}}}, {"zone_server", {{"zone_sets", sets}}}});
    std::string out = traced([&] { EXPECT_EQ(CtOutcome::Malformed, getZoneLibrary(handle_, &manager).outcome); });
    EXPECT_EQ("getZoneLibrary:Error: malformed CT response: zone set names does not fit the 4096-byte payload\n", out);
    EXPECT_TRUE(sent(0x0116).empty());
}

// The answer for a named zone set passes the same limits as the active one: 340 announced members
// are refused, 339 accepted. Only the function name in the message differs.
TEST_F(Gs3ZoneServer, ZoneSetWalkChecksTheAnswer) {
    start({{"raw", {{"03:0116", rawResponse(3, 0x8002, zoneWithMembers(340))}}}});
    ZoneManager manager;
    std::string out = traced([&] { EXPECT_EQ(CtOutcome::Malformed, getZoneSet(handle_, &manager, "zs").outcome); });
    EXPECT_EQ("getZoneSet:Error: malformed CT response: zone members does not fit the 4096-byte payload\n", out);
    restart({{"raw", {{"03:0116", rawResponse(3, 0x8002, zoneWithMembers(339))}}}});
    EXPECT_EQ(CtOutcome::Accepted, getZoneSet(handle_, &manager, "zs").outcome);
    // Success here does not make the set active in the manager.
    EXPECT_EQ(nullptr, manager.getZoneSetActive());
}

TEST_F(Gs3ZoneServer, ZoneSetNameTooLongForItsLengthByteIsNotAskedFor) {
    json sets = json::array({zoneSetJson(std::string(255, 'n').c_str(), json::array())});
    start({{"zone_server", {{"zone_sets", sets}}}});
    ZoneManager manager;
    CtResult result;
    result.outcome = CtOutcome::Accepted;
    // 256 does not fit in the length byte and would be cut to 0, so the name is refused before
    // anything is sent.
    std::string out = traced([&] { result = getZoneSet(handle_, &manager, std::string(256, 'n').c_str()); });
    EXPECT_EQ(CtOutcome::NotSent, result.outcome);
    EXPECT_EQ("getZoneSet:Error: zone set name longer than 255 characters, not sent\n", out);
    EXPECT_TRUE(sent().empty());
    // 255 characters still go out, under their own length.
    EXPECT_EQ(CtOutcome::Accepted, getZoneSet(handle_, &manager, std::string(255, 'n').c_str()).outcome);
    std::vector<SentCt> ct = sent(0x0116);
    ASSERT_EQ(1u, ct.size());
    // The name field is 4 + 255 = 259 bytes, padded to 260. Byte 16 is the first after the
    // preamble, the length byte, at its highest value.
    EXPECT_EQ(16u + 260u, ct[0].size);
    EXPECT_EQ(0xFF, ct[0].bytes[16]);
}

}  // namespace
