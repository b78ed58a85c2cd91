// The zone set built from the plain tree of a host's zone set list: no zone
// set without a name, every zone in order (also without members), each
// member text through the member grammar and a text it refuses left out.
#include <gtest/gtest.h>

#include <string>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"

// The model's headers bring in no JNI: only zoning_host.h does.
#ifdef _JAVASOFT_JNI_H_
#error "a zoning model header includes jni.h"
#endif

#include "zoning_host.h"

namespace {

// "name[zone(members) ...]", members as "1:WWN", "2:domain/port", "3:hex".
std::string describe(const ZoneManager &manager) {
    const ZoneSet *set = manager.getZoneSetActive();
    if (!set) return "none";
    std::string out = std::string(set->getName()) + "[";
    for (int z = 0; z < set->getZoneArraySize(); ++z) {
        const Zone *zone = set->getZoneArray()[z];
        out += std::string(z ? " " : "") + zone->getName() + "(";
        for (int m = 0; m < zone->getZoneMemberArraySize(); ++m) {
            const ZoneMember *member = zone->getZoneMemberArray()[m];
            out += m ? " " : "";
            switch (member->gettype()) {
            case 1: out += std::string("1:") + member->getName(); break;
            case 2: out += "2:" + std::to_string(member->getDomain()) + "/" + std::to_string(member->getPort()); break;
            default: {
                char hex[16];
                snprintf(hex, sizeof hex, "%x", member->getFabricAddress());
                out += std::string("3:") + hex;
            }
            }
        }
        out += ")";
    }
    return out + "]";
}

TEST(HostZoneSetTree, BuildsTheZoneSetTheHostListDescribes) {
    const struct {
        const char *what;
        HostZoneSet tree;
        const char *expected;
    } cases[] = {
        {"no name", {false, "", {{"z1", {"210000E08B0A1B2C"}}}}, "none"},
        {"name only", {true, "zs1", {}}, "zs1[]"},
        {"empty name is still a name", {true, "", {}}, "[]"},
        {"members of the three forms",
         {true, "zs1", {{"z1", {"210000E08B0A1B2C", "1~4", "^10200"}}}},
         "zs1[z1(1:210000E08B0A1B2C 2:1/4 3:10200)]"},
        {"zones in order, one without members",
         {true, "zs", {{"a", {}}, {"b", {"5006048ACCC86A32"}}}},
         "zs[a() b(1:5006048ACCC86A32)]"},
        {"a text with both marks is left out", {true, "zs", {{"z", {"1~4^2", "^FF"}}}}, "zs[z(3:ff)]"},
        {"numbers keep their low bits", {true, "zs", {{"z", {"257~65537"}}}}, "zs[z(2:1/1)]"},
        {"any text without marks is a WWN member", {true, "zs", {{"z", {"not a wwn", ""}}}}, "zs[z(1:not a wwn 1:)]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ZoneManager manager(c.tree);
        EXPECT_EQ(describe(manager), c.expected);
        EXPECT_EQ(manager.getZoneSetArraySize(), 0);
    }
}

TEST(HostZoneSetTree, TheJniReaderGivesAnEmptyTreeWithoutAHostOrList) {
    const HostZoneSet none = readHostZoneSet(nullptr, nullptr);
    EXPECT_FALSE(none.hasName);
    EXPECT_TRUE(none.name.empty());
    EXPECT_TRUE(none.zones.empty());
    ZoneManager manager(readHostZoneSet(nullptr, nullptr));
    EXPECT_EQ(manager.getZoneSetActive(), nullptr);
}

}  // namespace
