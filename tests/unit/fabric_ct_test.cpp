// The rig fabric's generic services: the same requests, made by the
// library's own encoder, get the same answers from the fabric as from the
// simulated vendor library's servers; the name server applies the zoning;
// requests of every length are read only within it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "fab_ct.h"
#include "gs3_test_fabric.h"

namespace {

using gs3test::activationPastItsEnd;
using gs3test::append;
using gs3test::be32;
using gs3test::json;
using gs3test::Owned;
using gs3test::SentCt;
using Bytes = std::vector<unsigned char>;

// Builds one small fabric twice, as a JSON description for the simulated vendor library and as the
// fab_state of the rig, and checks that both answer the same requests with the same bytes. The
// port table feeds both sides, but the zoning is written once as text and once as JSON, so a
// change to one must be made in the other. The other tests drive the rig alone through
// RigFabric::serve and look at its answers, its events and the state it keeps.
const uint64_t kSwitch = 0x10000000CF5AB001ULL, kFabricName = 0x20010000CF5AB001ULL;
const char kSwitchText[] = "10000000CF5AB001";
const char kLink1[] = "20000000CF5AB001", kLink2[] = "20000000CF5AB002";
const char kInitiator[] = "2000020000000A01", kTarget[] = "2000020000000B01", kOther[] = "2000020000000C01";

// Each address and name is held as a number for the rig and as text for the simulated library; the
// two forms in a row must agree.
struct Port {
    uint32_t fcid;
    uint64_t wwpn, wwnn;
    int link;
    const char *wwpnText, *idText, *wwnnText;
};

// The row number is also the port index in the rig and the `from` argument of serve(). The link
// column must match the attached lists in simFabric(): 0 is kLink1 with the initiator, 1 is kLink2
// with the other two.
const Port kPorts[] = {
    {0x010100, 0x2000020000000A01ULL, 0x1000020000000A01ULL, 0, kInitiator, "010100", "1000020000000A01"},
    {0x010200, 0x2000020000000B01ULL, 0x1000020000000B01ULL, 1, kTarget, "010200", "1000020000000B01"},
    {0x010201, 0x2000020000000C01ULL, 0x1000020000000C01ULL, 1, kOther, "010201", "1000020000000C01"},
};

// The same zoning in both forms: the fabric's text and the simulated
// library's description.
const char kZonesText[] =
    "zoneset lib1\nzone a\nmember 2000020000000C01\nmember 1~2\n"
    "zoneset prod active\nzone z1\nmember 2000020000000A01\nmember ^10200\n";

// The active set is kept apart from the library of sets, so lib1 is stored but not in force. In
// prod, ^10200 is the target's address 0x010200 without its leading zero, which puts initiator and
// target in one zone.
json zonesJson() {
    json lib1 = {{"name", "lib1"}, {"zones", json::array({{{"name", "a"}, {"members", json::array({kOther, "1~2"})}}})}};
    json prod = {{"name", "prod"},
                 {"zones", json::array({{{"name", "z1"}, {"members", json::array({kInitiator, "^10200"})}}})}};
    return {{"active", prod}, {"zone_sets", json::array({lib1})}};
}

json simFabric() {
    json ports = json::array();
    for (const char *name : {kLink1, kLink2})
        ports.push_back({{"name", name}, {"module_type", 0}, {"tx_type", 0}, {"port_type", 0x81}});
    json element = {{"name", kSwitchText}, {"type", 1}, {"fabric_name", "20010000CF5AB001"}, {"domain", 1},
                    {"ports", ports}};
    json names = json::array();
    for (const Port &p : kPorts) names.push_back({{"port_name", p.wwpnText}, {"port_id", p.idText}, {"node_name", p.wwnnText}});
    return {{"elements", json::array({element})},
            {"attached", {{kLink1, json::array({kInitiator})}, {kLink2, json::array({kTarget, kOther})}}},
            {"name_server", names},
            {"zone_server", zonesJson()}};
}

// The rig fabric with the same switch, ports and zoning.
class RigFabric {
public:
    explicit RigFabric(const char *zones = kZonesText) {
        // Everything not set below has to be zero, above all the unused port slots and the zone
        // database that the parser fills.
        std::memset(&f_, 0, sizeof f_);
        f_.switch_name = kSwitch;
        f_.fabric_name = kFabricName;
        f_.domain = 1;
        f_.nlinks = 2;
        for (size_t i = 0; i < sizeof kPorts / sizeof kPorts[0]; ++i) {
            fab_nport &n = f_.np[i];
            n.used = 1;
            n.link = kPorts[i].link;
            n.id = {kPorts[i].fcid, kPorts[i].wwpn, kPorts[i].wwnn};
            // The type map is read as big-endian 32-bit words: type 8 is bit 8 of word 0, which is
            // the lowest bit of byte 2.
            n.fc4types[2] = 0x01;  // FCP (type 8)
        }
        char err[128] = "";
        // A constructor cannot use ASSERT, which returns from the function, so a parse error is
        // recorded here and the test goes on.
        EXPECT_EQ(0, fab_zonedb_parse(zones, &f_.zones, err, sizeof err)) << err;
    }
    ~RigFabric() { fab_zonedb_free(&f_.zones); }

    // The answer to req from port `from`, from an exact-size copy of req.
    Bytes serve(const Bytes &req, int from = 0, int apply = 1, unsigned *events = nullptr) {
        // A heap block of exactly this size lets the sanitizers catch a read one byte past the
        // request. An empty request still gets one byte, so there is a block to point at.
        std::unique_ptr<unsigned char[]> in(new unsigned char[req.size() ? req.size() : 1]);
        std::copy(req.begin(), req.end(), in.get());
        // The buffer is filled with 0xEE, so bytes the server counts in its answer but does not
        // write show up in the comparisons.
        Bytes rsp(FAB_CT_ANSWER_MAX, 0xEE);
        unsigned ev = 0;
        size_t n = fab_ct_serve(&f_, &f_.np[from], in.get(), req.size(), apply, rsp.data(), rsp.size(), &ev);
        if (events) *events = ev;
        rsp.resize(n);
        return rsp;
    }
    fab_state &state() { return f_; }

private:
    fab_state f_;
};

// The preamble is 16 bytes with the command in bytes 8 and 9, high byte first: 0x0201 becomes 02
// 01. The payload therefore starts at byte 16, the offset the tests use to read answers.
Bytes request(unsigned gstype, unsigned subtype, unsigned command, const Bytes &payload = {}) {
    Bytes r = {1, 0, 0, 0, static_cast<unsigned char>(gstype), static_cast<unsigned char>(subtype), 0, 0,
               static_cast<unsigned char>(command >> 8), static_cast<unsigned char>(command), 0, 0, 0, 0, 0, 0};
    append(&r, payload);
    return r;
}

// The sets, zones and members are passed on as raw pointers and not deleted here. Zones are named
// by position, zone0, zone1 and so on, and an empty inner list gives a zone without members.
std::unique_ptr<ZoneManager> manager(const char *name, const std::vector<std::vector<ZoneMember *>> &zones) {
    std::unique_ptr<ZoneManager> m(new ZoneManager());
    ZoneSet *zs = new ZoneSet(name);
    m->setZoneSetActive(zs);
    int i = 0;
    for (const auto &members : zones) {
        Zone *z = new Zone(("zone" + std::to_string(i++)).c_str());
        zs->addZone(z);
        for (ZoneMember *member : members) z->addZoneMember(member);
    }
    return m;
}

class FabricAgainstSimulated : public gs3test::FabricTest {
protected:
    // Every request the library sent since the last call, in order.
    std::vector<Bytes> drain() {
        std::vector<Bytes> out;
        for (const SentCt &ct : sent()) out.push_back(ct.bytes);
        // Clearing the journal after reading it keeps a request from being collected twice by the
        // next call.
        cxstest::clearJournal(lib_);
        return out;
    }
};

TEST_F(FabricAgainstSimulated, SameRequestsGetTheSameAnswers) {
    start(simFabric());
    std::vector<Bytes> reqs;
    auto collect = [&]() {
        for (Bytes &b : drain()) reqs.push_back(b);
    };
    // The library's own requests, each operation once.
    {
        // The results are not looked at: these calls are made only for the request bytes they
        // leave in the journal.
        ZoneManager m;
        getActiveZoneSet(handle_, &m);
        getZoneLibrary(handle_, &m);
        getZoneSet(handle_, &m, "nosuch");
        Owned(getFabricName(handle_));
        getDomainIdentifier(handle_, kSwitchText);
        Owned(getPortList(handle_, kSwitchText));
        Owned(getAttachedPortList(handle_, kLink2));
        Owned(getPortIdentifierPortName(handle_, kTarget));
        // Neither this name nor the address 0A0B0C on the next line belongs to a port of the
        // fabric, so lookups that find nothing are replayed too.
        Owned(getFabricName(handle_, "1000000000000099"));
        Owned(getNodeNamePortIdentifier(handle_, "0A0B0C"));
        collect();
    }
    // The first zone has one member of each form, by port name, by domain and port, and by
    // address; the second zone is empty.
    auto all = manager("all_types", {{new ZoneMember("2000020000000a01"), new ZoneMember(1, 2),
                                      new ZoneMember(0x010201u)},
                                     {}});
    setActiveZoneSet(handle_, all.get());
    getActiveZoneSet(handle_, all.get());
    // A set with an empty name and no zones is the smallest definition the encoder can be given.
    auto empty = manager("", {});
    setActiveZoneSet(handle_, empty.get());
    getActiveZoneSet(handle_, empty.get());
    setDeactivateZoneSet(handle_);
    {
        ZoneManager m;
        getActiveZoneSet(handle_, &m);
    }
    // This repeats the deactivation straight after the first, with nothing activated in between.
    setDeactivateZoneSet(handle_);
    collect();
    // Requests the library never makes: malformed, unknown, foreign.
    const Bytes pastEnd = activationPastItsEnd();
    // The length byte claims 200 characters but only two follow.
    Bytes nameCut = {200, 0, 0, 0, 'z', 's'};
    Bytes tooMany = {0, 0, 0, 0};
    // An empty name is followed by a count of 0x40000000 zones with none behind it. Four times
    // that count wraps to 0 in 32 bits, so a length check done by multiplying would miss it.
    append(&tooMany, be32(0x40000000));
    const Bytes made[] = {
        request(0xFA, 3, 0x0201, pastEnd),   request(0xFA, 3, 0x0201, nameCut),
        request(0xFA, 3, 0x0201, tooMany),   request(0xFA, 3, 0x0201),
        request(0xFA, 3, 0x0116, nameCut),   request(0xFA, 3, 0x0116),
        request(0xFA, 3, 0x0100),            request(0xFA, 1, 0x0114, {0x10, 0, 0}),
        request(0xFA, 1, 0x0118),            request(0xFA, 1, 0x0124, {1, 2, 3}),
        request(0xFA, 1, 0x0199),            request(0xFA, 2, 0x0113),
        request(0xFA, 2, 0x0121, Bytes(8, 0x55)), request(0xFA, 2, 0x0171, {0, 0, 0, 8}),
        request(0xFA, 5, 0x0101),            request(0xFA, 3, 0x0115, Bytes(40, 0xAB)),
    };
    for (const Bytes &b : made) reqs.push_back(b);
    ASSERT_GE(reqs.size(), 30u);

    // Both servers from the same start, the requests replayed in order.
    close();
    // The first pass changed the zoning of the simulated library. Its state file is removed while
    // the library is closed, so that open() starts from the description again.
    std::remove((lib_ + ".state.json").c_str());
    open();
    // One rig serves the whole replay, since an activation must be visible to the reads that
    // follow it, just as in the simulated library.
    RigFabric rig;
    size_t accepts = 0, rejects = 0;
    for (size_t i = 0; i < reqs.size(); ++i) {
        const Bytes &req = reqs[i];
        SCOPED_TRACE(i);
        SCOPED_TRACE(cxstest::toHex(req.data(), req.size()));
        Bytes sim(4112, 0xEE);
        // The pass-through call takes a buffer it may write to, so it gets a copy of the constant
        // request.
        Bytes in(req);
        ASSERT_EQ(HBA_STATUS_OK, HBA_SendCTPassThru(handle_, in.data(), static_cast<HBA_UINT32>(in.size()),
                                                    sim.data(), static_cast<HBA_UINT32>(sim.size())));
        Bytes ours = rig.serve(req);
        // The preamble must be complete before byte 9 is read below. It is the low byte of the
        // response code: 02 for an accept (0x8002), 01 for a reject (0x8001).
        ASSERT_GE(ours.size(), 16u);
        EXPECT_EQ(cxstest::toHex(sim.data(), ours.size()), cxstest::toHex(ours.data(), ours.size()));
        // The simulated library must clear the rest of the buffer: an untouched tail would still
        // hold 0xEE.
        EXPECT_TRUE(std::all_of(sim.begin() + static_cast<long>(ours.size()), sim.end(),
                                [](unsigned char c) { return c == 0; }));
        (ours[9] == 0x02 ? accepts : rejects)++;
    }
    // Both kinds of answer were compared, not just rejects.
    EXPECT_GE(accepts, 12u);
    EXPECT_GE(rejects, 12u);
}

TEST(FabricCt, ActivationChangesTheDatabaseOnlyWhenApplied) {
    RigFabric rig;
    // The definition reads as name length 3 and zs1 padded to four bytes, one zone, name length 2
    // and z1 padded, one member, then a member of type 1 with its 8-byte port name.
    Bytes zs = cxstest::fromHex("030000007a733100" "00000001" "020000007a310000" "00000001" "01000000200000e08b0a1b2c");
    unsigned events = 0;
    // With apply at 0 the request is checked and accepted, but no event is raised and prod stays
    // active.
    Bytes dry = rig.serve(request(0xFA, 3, 0x0201, zs), 0, 0, &events);
    EXPECT_EQ(0x02, dry[9]);
    EXPECT_EQ(0u, events);
    EXPECT_STREQ("prod", rig.state().zones.active.name);
    Bytes done = rig.serve(request(0xFA, 3, 0x0201, zs), 0, 1, &events);
    EXPECT_EQ(0x02, done[9]);
    EXPECT_EQ(unsigned(FAB_EV_ZONES_CHANGED), events);
    Bytes read = rig.serve(request(0xFA, 3, 0x0115));
    // After the 16-byte preamble, the active set must read back as exactly the bytes that were
    // activated, padding included.
    EXPECT_EQ(cxstest::toHex(zs.data(), zs.size()), cxstest::toHex(read.data() + 16, read.size() - 16));
    rig.serve(request(0xFA, 3, 0x0203), 0, 0, &events);
    EXPECT_EQ(0u, events);
    EXPECT_EQ(1, rig.state().zones.has_active);
    // A refused definition changes nothing and tells no change.
    Bytes bad(zs.begin(), zs.end() - 1);
    // One byte short, the member's port name is cut. The reject carries reason 09 and explanation
    // 1a in bytes 13 and 14.
    Bytes rsp = rig.serve(request(0xFA, 3, 0x0201, bad), 0, 1, &events);
    EXPECT_EQ("01000000fa030000800100000009" "1a00", cxstest::toHex(rsp.data(), rsp.size()));
    EXPECT_EQ(0u, events);
}

TEST(FabricCt, AnswersBiggerThanAFrameAreRefusedNotCut) {
    std::string text = "zoneset big active\nzone z\n";
    // The members run from 1~0 to 1~199, enough to make the active set larger than one frame can
    // carry.
    for (int i = 0; i < 200; ++i) text += "member 1~" + std::to_string(i) + "\n";
    RigFabric rig(text.c_str());
    Bytes rsp = rig.serve(request(0xFA, 3, 0x0115));
    // Nothing but the 16-byte reject comes back, with reason 09 and no explanation, so a caller
    // cannot take part of a zone set for the whole.
    EXPECT_EQ("01000000fa03000080010000000900" "00", cxstest::toHex(rsp.data(), rsp.size()));
}

// The name server of the fabric answers each port only about the ports it
// shares a zone with.
TEST(FabricCt, NameServerShowsOnlyZonedPorts) {
    RigFabric rig;  // prod: initiator and target share z1; the other port is in no zone
    // Port lists are entries of a control byte and a 3-byte address, with 80 on the last one:
    // 00010100 80010200 is port 0x010100, then 0x010200 as the end. A port in no zone does not
    // even see itself. The last case goes to service type 0xFA, which answers about the third port
    // although the initiator shares no zone with it.
    struct Case {
        const char *what;
        int from;
        Bytes req;
        const char *answer;  // payload after the preamble, or the reject's preamble tail
    } const cases[] = {
        {"GID_FT initiator", 0, request(0xFC, 2, 0x0171, {0, 0, 0, 8}), "00010100" "80010200"},
        {"GID_FT other", 2, request(0xFC, 2, 0x0171, {0, 0, 0, 8}), "reject 09 07"},
        {"GPN_FT target", 1, request(0xFC, 2, 0x0172, {0, 0, 0, 8}),
         "0001010000000000" "2000020000000a01" "8001020000000000" "2000020000000b01"},
        {"GPN_ID target from initiator", 0, request(0xFC, 2, 0x0112, {0, 1, 2, 0}), "2000020000000b01"},
        {"GPN_ID other from initiator", 0, request(0xFC, 2, 0x0112, {0, 1, 2, 1}), "reject 09 01"},
        {"GID_PN other from target", 1, request(0xFC, 2, 0x0121, cxstest::fromHex("2000020000000c01")),
         "reject 09 02"},
        {"GID_PT initiator", 0, request(0xFC, 2, 0x01A1, {0x7f, 0, 0, 0}), "00010100" "80010200"},
        {"unzoned GID_PN other", 0, request(0xFA, 2, 0x0121, cxstest::fromHex("2000020000000c01")), "00010201"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes rsp = rig.serve(c.req, c.from);
        ASSERT_GE(rsp.size(), 16u);
        std::string got;
        if (rsp[9] == 0x01) {
            char text[16];
            // The reason is in byte 13 and the explanation in byte 14. The text takes 12
            // characters and its terminator, which fit in the 16 bytes.
            std::snprintf(text, sizeof text, "reject %02x %02x", rsp[13], rsp[14]);
            got = text;
        } else {
            got = cxstest::toHex(rsp.data() + 16, rsp.size() - 16);
        }
        EXPECT_EQ(c.answer, got);
    }
}

TEST(FabricCt, RegistrationsAreKeptOnlyWhenApplied) {
    RigFabric rig;
    // The payload is the address 0x010200, the second port of the table, followed by a 32-byte
    // type map. Byte 4 of the map is zero in the rig at the start, so the bit set there shows
    // whether the registration was kept.
    Bytes rft = {0, 1, 2, 0};
    Bytes types(32, 0);
    types[2] = 0x01;
    types[4] = 0x80;
    append(&rft, types);
    rig.serve(request(0xFC, 2, 0x0217, rft), 1, 0);
    EXPECT_EQ(0x00, rig.state().np[1].fc4types[4]);
    rig.serve(request(0xFC, 2, 0x0217, rft), 1, 1);
    EXPECT_EQ(0x80, rig.state().np[1].fc4types[4]);
    Bytes rspn = {0, 1, 2, 0, 5, 'h', 'o', 's', 't', '1'};
    rig.serve(request(0xFC, 2, 0x0218, rspn), 1);
    Bytes rsp = rig.serve(request(0xFC, 2, 0x0118, {0, 1, 2, 0}), 0);
    // The answer is length 5, host1 and two zero bytes, which pad the six bytes to a multiple of
    // four.
    EXPECT_EQ("05686f7374310000", cxstest::toHex(rsp.data() + 16, rsp.size() - 16));
    // A symbolic name whose length runs past the request keeps what came.
    Bytes cut = {0, 1, 2, 0, 200, 'a', 'b'};
    rig.serve(request(0xFC, 2, 0x0218, cut), 1);
    EXPECT_STREQ("ab", rig.state().np[1].spn);
}

TEST(FabricCt, EveryCutOfEveryRequestIsReadWithinItsLength) {
    RigFabric rig;
    Bytes zs = cxstest::fromHex("030000007a733100" "00000001" "020000007a310000" "00000001" "01000000200000e08b0a1b2c");
    Bytes rft = {0, 1, 1, 0};
    append(&rft, Bytes(32, 0));
    const Bytes full[] = {
        request(0xFA, 3, 0x0201, zs),   request(0xFA, 3, 0x0116, {4, 0, 0, 0, 'p', 'r', 'o', 'd'}),
        request(0xFA, 1, 0x0114, cxstest::fromHex("10000000cf5ab001")),
        request(0xFA, 1, 0x0124, cxstest::fromHex("20000000cf5ab002")),
        request(0xFA, 2, 0x0113, {0, 1, 2, 0}), request(0xFC, 2, 0x0217, rft),
        request(0xFC, 2, 0x0218, {0, 1, 1, 0, 3, 'a', 'b', 'c'}),
        request(0xFC, 2, 0x0239, cxstest::fromHex("1000020000000a010361626300")),
        request(0xFC, 2, 0x021F, {0, 1, 1, 0, 0, 0, 2, 8}), request(0xFC, 2, 0x0112, {0, 1, 2, 0}),
        request(0xFC, 2, 0x0172, {0, 0, 0, 8}),
    };
    // The cuts run from no bytes up to and including the whole request, so the complete form is
    // served as well.
    for (const Bytes &req : full)
        for (size_t n = 0; n <= req.size(); ++n) {
            SCOPED_TRACE(cxstest::toHex(req.data(), n));
            Bytes cut(req.begin(), req.begin() + static_cast<long>(n));
            // Nothing is applied, so each cut meets the same state and the order of the requests
            // does not matter.
            Bytes rsp = rig.serve(cut, 0, 0);
            // Below 16 bytes there is no answer at all; from 16 on there is at least a full
            // preamble. At 15 bytes the size must be 0, and at 16 any size from 16 up passes,
            // because min() caps it.
            EXPECT_EQ(n < 16 ? 0u : 16u, std::min<size_t>(rsp.size(), 16));
        }
}

}  // namespace
