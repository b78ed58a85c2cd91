// The zoning objects without a JVM: the member text grammar and the trace
// print, ownership and destruction (run under AddressSanitizer for leaks and
// double frees), containers that grow past 256 entries, and containers that
// keep what they were handed when an allocation fails.
#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "cxsniahba_fabric.h"
#include "cxsniahba_natives.h"
#include "publisher.h"
#include "publisher_host.h"
#include "snia/hbaapi.h"
#include "sniawrap.h"
#include "test_support.h"

// ---- allocation counting and failure on demand ----
//
// liveAllocations counts blocks from new not yet deleted, so that a leak or
// a double release shows in every build, not only under the sanitizers.
// While failCountdown is positive every allocation counts it down, and the
// one that brings it to zero throws std::bad_alloc.
namespace {
long liveAllocations = 0;
int failCountdown = 0;
// When set, allocations made on behalf of a library file whose path
// contains this text are neither counted down nor failed: the simulated
// vendor library is a test fixture, not code under test.
const char *sparedLibrary = nullptr;

bool allocatingFor(const char *library) {
    void *frames[64];
    const int n = backtrace(frames, 64);
    for (int i = 1; i < n; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_fname && strstr(info.dli_fname, library)) return true;
    }
    return false;
}
}  // namespace

void *operator new(size_t size) {
    if (failCountdown > 0 && !(sparedLibrary && allocatingFor(sparedLibrary)) && --failCountdown == 0)
        throw std::bad_alloc();
    void *p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++liveAllocations;
    return p;
}
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *p) noexcept {
    if (!p) return;
    --liveAllocations;
    std::free(p);
}
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete(void *p, size_t) noexcept { operator delete(p); }
void operator delete[](void *p, size_t) noexcept { operator delete(p); }

namespace {

struct GrammarCase {
    const char *text;
    int type;  // 0: no member is made
    const char *name;
    unsigned domain;
    unsigned port;
    unsigned address;
    const char *printed;  // at trace level 6
};

const GrammarCase kGrammar[] = {
    {"200000E08B0A1B2C", 1, "200000E08B0A1B2C", 0, 0, 0, "200000E08B0A1B2C\n"},
    {"not-a-wwn", 1, "not-a-wwn", 0, 0, 0, "not-a-wwn\n"},
    {"", 1, "", 0, 0, 0, "\n"},
    {"1~4", 2, nullptr, 1, 4, 0, "1\n4\n"},
    {"10~7", 2, nullptr, 0x0A, 7, 0, "a\n7\n"},
    {"300~70000", 2, nullptr, 44, 4464, 0, "2c\n4464\n"},
    {"~", 2, nullptr, 0, 0, 0, "0\n0\n"},
    {"~5", 2, nullptr, 0, 5, 0, "0\n5\n"},
    {"7~", 2, nullptr, 7, 0, 0, "7\n0\n"},
    {" 3~ -1", 2, nullptr, 3, 65535, 0, "3\n65535\n"},
    {"+2~+3", 2, nullptr, 2, 3, 0, "2\n3\n"},
    {"-1~0", 2, nullptr, 255, 0, 0, "ff\n0\n"},
    {"1~2~3", 2, nullptr, 1, 2, 0, "1\n2\n"},
    {"12ab~4x", 2, nullptr, 12, 4, 0, "c\n4\n"},
    {"0x10~4", 2, nullptr, 0, 4, 0, "0\n4\n"},
    {"^10200", 3, nullptr, 0, 0, 0x10200, "10200\n"},
    {"^010200", 3, nullptr, 0, 0, 0x10200, "10200\n"},
    {"^0x10200", 3, nullptr, 0, 0, 0x10200, "10200\n"},
    {"^ABCdef", 3, nullptr, 0, 0, 0xABCDEF, "abcdef\n"},
    {"^12g4", 3, nullptr, 0, 0, 0x12, "12\n"},
    {"^", 3, nullptr, 0, 0, 0, "0\n"},
    {"^zz", 3, nullptr, 0, 0, 0, "0\n"},
    {"x^10", 3, nullptr, 0, 0, 0, "0\n"},  // read from the second character: "^10"
    {"1~4^", 0, nullptr, 0, 0, 0, ""},
    {"^1~4", 0, nullptr, 0, 0, 0, ""},
    {"~^", 0, nullptr, 0, 0, 0, ""},
};

TEST(ZoningModelTest, MemberTextGrammarAndPrint) {
    for (const GrammarCase &c : kGrammar) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        std::unique_ptr<ZoneMember> member(ZoneMemberFromText(c.text));
        if (c.type == 0) {
            EXPECT_EQ(member, nullptr);
            continue;
        }
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->gettype(), c.type);
        if (c.name)
            EXPECT_STREQ(member->getName(), c.name);
        else
            EXPECT_EQ(member->getName(), nullptr);
        EXPECT_EQ(member->getDomain(), c.domain);
        EXPECT_EQ(member->getPort(), c.port);
        EXPECT_EQ(member->getFabricAddress(), c.address);
        EXPECT_EQ(cxstest::atLevel(6, [&] { member->print(); }), c.printed);
        EXPECT_EQ(cxstest::atLevel(5, [&] { member->print(); }), "");
    }
    EXPECT_EQ(ZoneMemberFromText(nullptr), nullptr);
}

// The report form of each member type, which the grammar reads back as the
// same member.
TEST(ZoningModelTest, MemberTextIsTheReportFormTheGrammarReadsBack) {
    const struct {
        const char *what;
        ZoneMember *member;
        const char *text;
    } cases[] = {
        {"WWN", new ZoneMember("200000E08B0A1B2C"), "200000E08B0A1B2C"},
        {"any type-1 text", new ZoneMember("not a wwn"), "not a wwn"},
        {"domain and port", new ZoneMember(static_cast<unsigned char>(1), static_cast<unsigned short>(4)), "1~4"},
        {"largest domain and port", new ZoneMember(static_cast<unsigned char>(255), static_cast<unsigned short>(65535)),
         "255~65535"},
        {"fabric address", new ZoneMember(0x10200u), "^10200"},
        {"largest fabric address", new ZoneMember(0xFFFFFFu), "^ffffff"},
        {"zero address", new ZoneMember(0u), "^0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ZoneMember> member(c.member);
        char buffer[ZONE_MEMBER_TEXT_SIZE];
        const char *text = ZoneMemberText(*member, buffer);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        if (member->gettype() == MEMBER_WWN) {
            EXPECT_EQ(text, member->getName()) << "the member's own text";
        }
        std::unique_ptr<ZoneMember> back(ZoneMemberFromText(text));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->gettype(), member->gettype());
        if (member->getName()) {
            EXPECT_STREQ(back->getName(), member->getName());
        }
        EXPECT_EQ(back->getDomain(), member->getDomain());
        EXPECT_EQ(back->getPort(), member->getPort());
        EXPECT_EQ(back->getFabricAddress(), member->getFabricAddress());
    }
}

// Type-1 member texts the fabric can take as a WWN, and the first one it
// cannot; the "~" and "^" forms are never in question, however loosely they
// read.
TEST(ZoningModelTest, FirstBadMemberIsTheFirstTypeOneTextThatIsNotAWwn) {
    struct Case {
        const char *text;
        bool wwn;
    };
    const Case kTexts[] = {
        {"210000E08B0A1B2C", true},   {"210000e08b0a1b2c", true},  {"abcdefABCDEF0189", true},
        {"nothex", false},            {"", false},                 {"210000E08B0A1B2", false},
        {"210000E08B0A1B2C0", false}, {"0x210000E08B0A1B2C", false}, {"21:00:00:E0:8B:0A:1B:2C", false},
        {"210000E08B0A1B2G", false},  {" 210000E08B0A1B2C", false}, {"210000E08B0A1B2C ", false},
        {"2100 00E08B0A1B2", false},
    };
    for (const Case &c : kTexts) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(isWwnMemberText(c.text), c.wwn);
        // Behind members of every other form, in a second zone, at position 3.
        ZoneSet zoneSet("zs");
        Zone *first = new Zone("za");
        zoneSet.addZone(first);
        for (const char *loose : {"~", "^", "300~70000", "^zz", "1~4", "210000E08B0A1B2D"})
            first->addZoneMember(ZoneMemberFromText(loose));
        Zone *second = new Zone("zb");
        zoneSet.addZone(second);
        second->addZoneMember(ZoneMemberFromText("^10400"));
        second->addZoneMember(ZoneMemberFromText("5006048ACCC86A32"));
        second->addZoneMember(new ZoneMember(c.text));
        second->addZoneMember(new ZoneMember("nothex-after"));
        ZoneSet::BadMember bad{nullptr, 0, nullptr};
        EXPECT_TRUE(zoneSet.firstBadMember(&bad));
        ASSERT_NE(bad.member, nullptr);
        EXPECT_EQ(bad.zone, second);
        EXPECT_EQ(bad.position, c.wwn ? 4 : 3);
        EXPECT_STREQ(bad.member->getName(), c.wwn ? "nothex-after" : c.text);
    }
    EXPECT_FALSE(isWwnMemberText(nullptr));
    // Only loose forms and WWNs: nothing is found and the output is left alone.
    ZoneSet clean("zs");
    Zone *zone = new Zone("z");
    clean.addZone(zone);
    for (const char *text : {"~", "^", "1~4^", "210000E08B0A1B2C"}) zone->addZoneMember(ZoneMemberFromText(text));
    ZoneSet::BadMember untouched{zone, 7, nullptr};
    EXPECT_FALSE(clean.firstBadMember(&untouched));
    EXPECT_EQ(untouched.position, 7);
    EXPECT_FALSE(ZoneSet("empty").firstBadMember(&untouched));
}

TEST(ZoningModelTest, ConstructorsSetOnlyTheirOwnFields) {
    char text[] = "200000E08B0A1B2C";
    ZoneMember byName(text);
    text[0] = 'X';  // the member keeps its own copy
    EXPECT_STREQ(byName.getName(), "200000E08B0A1B2C");
    EXPECT_NE(byName.getName(), text);

    ZoneMember byPort(static_cast<unsigned char>(0xFE), static_cast<unsigned short>(0xFFFF));
    EXPECT_EQ(byPort.gettype(), 2);
    EXPECT_EQ(byPort.getDomain(), 0xFE);
    EXPECT_EQ(byPort.getPort(), 0xFFFF);
    EXPECT_EQ(byPort.getFabricAddress(), 0u);

    ZoneMember byAddress(0xFFFFFFu);
    EXPECT_EQ(byAddress.gettype(), 3);
    EXPECT_EQ(byAddress.getFabricAddress(), 0xFFFFFFu);
    EXPECT_EQ(byAddress.getDomain(), 0);
    EXPECT_EQ(byAddress.getPort(), 0);

    ZoneMember nullName(static_cast<const char *>(nullptr));
    EXPECT_EQ(nullName.gettype(), 1);
    EXPECT_STREQ(nullName.getName(), "");
}

// zs1 { z1 { WWN, 1~4 }, z2 { ^10200 } }
std::unique_ptr<ZoneSet> sampleZoneSet(const char *name) {
    std::unique_ptr<ZoneSet> zoneSet(new ZoneSet(name));
    Zone *z1 = new Zone("z1");
    z1->addZoneMember(new ZoneMember("200000E08B0A1B2C"));
    z1->addZoneMember(new ZoneMember(static_cast<unsigned char>(1), static_cast<unsigned short>(4)));
    zoneSet->addZone(z1);
    Zone *z2 = new Zone("z2");
    z2->addZoneMember(new ZoneMember(0x10200u));
    zoneSet->addZone(z2);
    return zoneSet;
}

TEST(ZoningModelTest, PrintWalksTheActiveZoneSetThenTheArray) {
    ZoneManager manager;
    EXPECT_EQ(cxstest::atLevel(9, [&] { manager.print(); }), "");
    manager.setZoneSetActive(sampleZoneSet("zs1").release());
    manager.addZoneSet(new ZoneSet("spare"));
    const char *expected = "zs1\nz1\n200000E08B0A1B2C\n1\n4\nz2\n10200\nspare\n";
    EXPECT_EQ(cxstest::atLevel(6, [&] { manager.print(); }), expected);
    EXPECT_EQ(cxstest::atLevel(5, [&] { manager.print(); }), "");
}

TEST(ZoningModelTest, ContainersCopyNamesAndKeepInsertionOrder) {
    char name[] = "zoneA";
    Zone zone(name);
    name[0] = 'Q';
    EXPECT_STREQ(zone.getName(), "zoneA");
    zone.addZoneMember(nullptr);  // ignored
    EXPECT_EQ(zone.getZoneMemberArraySize(), 0);

    std::unique_ptr<ZoneSet> zoneSet = sampleZoneSet("zs1");
    ASSERT_EQ(zoneSet->getZoneArraySize(), 2);
    EXPECT_STREQ(zoneSet->getZoneArray()[0]->getName(), "z1");
    EXPECT_STREQ(zoneSet->getZoneArray()[1]->getName(), "z2");
    const Zone *z1 = zoneSet->getZoneArray()[0];
    ASSERT_EQ(z1->getZoneMemberArraySize(), 2);
    EXPECT_EQ(z1->getZoneMemberArray()[0]->gettype(), 1);
    EXPECT_EQ(z1->getZoneMemberArray()[1]->gettype(), 2);
    zoneSet->addZone(nullptr);
    EXPECT_EQ(zoneSet->getZoneArraySize(), 2);

    ZoneSet unnamed(nullptr);
    EXPECT_STREQ(unnamed.getName(), "");
}

TEST(ZoningModelTest, ContainersGrowPast256) {
    const int kMembers = 1000, kZones = 300, kZoneSets = 25;
    ZoneManager manager;
    for (int s = 0; s < kZoneSets; ++s) {
        ZoneSet *zoneSet = new ZoneSet(("zs" + std::to_string(s)).c_str());
        manager.addZoneSet(zoneSet);
        if (s != 0) continue;
        for (int z = 0; z < kZones; ++z) {
            Zone *zone = new Zone(("z" + std::to_string(z)).c_str());
            zoneSet->addZone(zone);
            if (z != kZones - 1) continue;
            for (int m = 0; m < kMembers; ++m) zone->addZoneMember(new ZoneMember(static_cast<unsigned int>(m)));
        }
    }
    ASSERT_EQ(manager.getZoneSetArraySize(), kZoneSets);
    EXPECT_EQ(manager.getZoneSetActive(), nullptr);
    for (int s = 0; s < kZoneSets; ++s)
        EXPECT_EQ(manager.getZoneSetArray()[s]->getName(), "zs" + std::to_string(s));
    const ZoneSet *first = manager.getZoneSetArray()[0];
    ASSERT_EQ(first->getZoneArraySize(), kZones);
    for (int z = 0; z < kZones; ++z) EXPECT_EQ(first->getZoneArray()[z]->getName(), "z" + std::to_string(z));
    const Zone *last = first->getZoneArray()[kZones - 1];
    ASSERT_EQ(last->getZoneMemberArraySize(), kMembers);
    for (int m = 0; m < kMembers; ++m)
        ASSERT_EQ(last->getZoneMemberArray()[m]->getFabricAddress(), static_cast<unsigned int>(m)) << m;
}

// Destruction releases everything exactly once: the allocation count comes
// back to where it was (and AddressSanitizer sees no double free).
TEST(ZoningModelTest, ManagerOwnsActiveAndArrayZoneSetsOnce) {
    const long before = liveAllocations;
    {
        ZoneManager manager;
        ZoneSet *first = sampleZoneSet("first").release();
        manager.setZoneSetActive(first);
        EXPECT_EQ(manager.getZoneSetActive(), first);
        manager.setZoneSetActive(first);  // the same one again: kept, not destroyed
        EXPECT_EQ(manager.getZoneSetActive(), first);

        manager.addZoneSet(first);  // already held as the active one
        EXPECT_EQ(manager.getZoneSetArraySize(), 0);

        ZoneSet *second = sampleZoneSet("second").release();
        manager.addZoneSet(second);
        manager.addZoneSet(second);  // already in the array
        manager.addZoneSet(nullptr);
        ASSERT_EQ(manager.getZoneSetArraySize(), 1);

        // Moving an array element to the active place takes it out of the
        // array and releases the replaced active zone set.
        const long beforeMove = liveAllocations;
        manager.setZoneSetActive(second);
        EXPECT_LT(liveAllocations, beforeMove);  // "first" and its zones are gone
        EXPECT_EQ(manager.getZoneSetActive(), second);
        EXPECT_EQ(manager.getZoneSetArraySize(), 0);

        manager.setZoneSetActive(sampleZoneSet("third").release());
        EXPECT_STREQ(manager.getZoneSetActive()->getName(), "third");
        manager.addZoneSet(sampleZoneSet("fourth").release());
        EXPECT_GT(liveAllocations, before);
    }
    EXPECT_EQ(liveAllocations, before);
}

// A container handed an object takes it even when its own append fails, so
// callers that allocate with new never leak.
TEST(ZoningModelTest, AppendsThatFailStillReleaseWhatTheyWereGiven) {
    const long before = liveAllocations;
    {
        Zone zone("z");
        ZoneMember *member = new ZoneMember(1u);
        failCountdown = 1;  // the vector's first growth
        EXPECT_THROW(zone.addZoneMember(member), std::bad_alloc);
        failCountdown = 0;
        EXPECT_EQ(zone.getZoneMemberArraySize(), 0);

        ZoneSet zoneSet("zs");
        Zone *added = new Zone("z1");
        added->addZoneMember(new ZoneMember(2u));
        failCountdown = 1;
        EXPECT_THROW(zoneSet.addZone(added), std::bad_alloc);
        failCountdown = 0;
        EXPECT_EQ(zoneSet.getZoneArraySize(), 0);

        ZoneManager manager;
        ZoneSet *spare = new ZoneSet("spare");
        failCountdown = 1;
        EXPECT_THROW(manager.addZoneSet(spare), std::bad_alloc);
        failCountdown = 0;
        EXPECT_EQ(manager.getZoneSetArraySize(), 0);

        // Still usable afterwards.
        zone.addZoneMember(new ZoneMember(3u));
        EXPECT_EQ(zone.getZoneMemberArraySize(), 1);
    }
    EXPECT_EQ(liveAllocations, before);
}

// The fabric report through a simulated fabric, with an allocation failing
// at every point in turn: no exception leaves it, and each run either ends
// normally or traces where it gave up (no bridge here, so nothing is put).
TEST(ZoningReportTest, AllocationFailureAnywhereIsCaught) {
    const std::string dir = cxstest::makeTempDir("zoning-report");
    nlohmann::json zoneSet = {{"name", "zs1"},
                              {"zones", nlohmann::json::array({{{"name", "z1"},
                                                                {"members", {"200000E08B0A1B2C", "1~4", "^10200"}}}})}};
    nlohmann::json element = {{"name", "100000051E000001"}, {"type", 1}, {"fabric_name", "100000051E000000"}};
    nlohmann::json port = {{"attributes", {{"PortWWN", "210000E08B0A1B2C"}}}, {"fabric", "fabA"}};
    nlohmann::json adapter = {{"name", "QLogic-QLA2340-0"}, {"ports", nlohmann::json::array({port})}};
    nlohmann::json description = {
        {"adapters", nlohmann::json::array({adapter})},
        {"fabrics", {{"fabA", {{"elements", nlohmann::json::array({element})}, {"zone_server", {{"active", zoneSet}}}}}}}};
    const std::string library = cxstest::installAndListSimHba(dir, "simA", description);

    const std::string complete = "zs1\nz1\n200000E08B0A1B2C\n1\n4\n10200\n";
    {
        void *warm[4];
        backtrace(warm, 4);  // its first call loads the unwinder
    }
    sparedLibrary = "/simA.so";
    int failedRuns = 0;
    bool completed = false;
    for (int n = 1; n < 2000 && !completed; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(OpenAndValidateLibrary(), 1);
        ASSERT_EQ(HBA_GetNumberOfAdapters(), 1u);
        char name[257] = "QLogic-QLA2340-0";
        const HBA_HANDLE handle = HBA_OpenAdapter(name);
        ASSERT_NE(handle, 0u);
        bool escaped = false;
        const std::string trace = cxstest::atLevel(6, [&] {
            failCountdown = n;
            try {
                const HostTarget noHelper{nullptr, nullptr};
                Publisher fabric(&noHelper);
                processGS3Requests(handle, fabric);
            } catch (...) {
                escaped = true;
            }
            completed = failCountdown > 0;  // no allocation was made to fail
            failCountdown = 0;
        });
        HBA_CloseAdapter(handle);
        HBA_FreeLibrary();
        EXPECT_FALSE(escaped);
        const bool gaveUp = trace.find("\n***>> Excption in updateNative getActiveZoneSet <<<*** \n") !=
                                std::string::npos ||
                            trace.find("\n***>> Exception in processGS3Requests getFabricName <<<*** \n") !=
                                std::string::npos;
        if (completed) {
            EXPECT_NE(trace.find(complete), std::string::npos) << trace;
        } else if (gaveUp) {
            ++failedRuns;
        } else {
            // The failure was absorbed below (the fabric client reporting a
            // failed request): then no zone set was reported either.
            EXPECT_EQ(trace.find(complete), std::string::npos) << trace;
        }
    }
    sparedLibrary = nullptr;
    EXPECT_TRUE(completed);
    EXPECT_GT(failedRuns, 0);
}

}  // namespace
