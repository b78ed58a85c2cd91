// What a zone set request must refuse, against simulated fabrics: a member
// text that is not a WWN stops the activation before anything reaches the
// Zone Server, and an accept in a foreign preamble is no answer; in both
// cases the fabric keeps its zone set (seen in the journal and read back).
#include "zoning_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using namespace zoningtest;

bool anyZoneServerRequest(const std::vector<std::string> &journal) {
    const std::vector<std::string> keys = ctKeys(journal);
    return std::any_of(keys.begin(), keys.end(), [](const std::string &k) { return k.rfind("03:", 0) == 0; });
}

// [fabric, zs1, [z1, [WWN, 1~4], z2, [2~7, member]]], as one local reference.
jobject requestWith(const char *member) {
    JNIEnv *env = cxstest::jvmEnv();
    if (env->PushLocalFrame(32) != 0) return nullptr;
    jobject zones =
        list({s("z1"), list({s("200000E08B0A1B2C"), s("1~4")}), s("z2"), list({s("2~7"), s(member)})});
    jobject request = list({s(kFabric), s("zs1"), zones});
    return env->PopLocalFrame(request);
}

using ZoningRefusalsTest = ZoningRequestsTest;

TEST_F(ZoningRefusalsTest, MemberThatIsNotAWwnRefusesTheZoneSetUnsent) {
    const char *const kBad[] = {"nothex", "", "0x210000E08B0A1B2C", "21:00:00:E0:8B:0A:1B:2C", "210000E08B0A1B2",
                                "210000E08B0A1B2C0"};
    for (const char *bad : kBad) {
        SCOPED_TRACE(std::string("member '") + bad + "'");
        // Two adapters on the fabric: the second one is not tried, since it
        // would refuse the same zone set the same way.
        install({adapterJson(0, "fabA"), adapterJson(1, "fabA")}, oneFabric({{"active", kZs0}}));
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        jobject map = cxstest::newHashMap();
        std::string trace;
        EXPECT_EQ(activate(requestWith(bad), map, &trace, 1), -1);
        EXPECT_THAT(cxstest::mapStrings(map), IsEmpty());
        env->PopLocalFrame(nullptr);
        EXPECT_THAT(trace, HasSubstr(std::string("setActiveZoneSetNative():Error: zone \"z2\", member 2: \"") + bad +
                                     "\" is not a WWN of 16 hexadecimal digits; zone set zs1 not sent\n"));
        const std::vector<std::string> j = journal();
        EXPECT_FALSE(anyZoneServerRequest(j)) << "nothing reaches the zone server";
        EXPECT_EQ(cxstest::callsOf(j, "OpenAdapter").size(), 1u);
        EXPECT_EQ(cxstest::callsOf(j, "CloseAdapter").size(), 1u);
        EXPECT_EQ(cxstest::callsOf(j, "FreeLibrary").size(), 1u);
        EXPECT_EQ(activeZoning(), "[[zs0, [old, 1~1]]]");
    }
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

// The refusals made once for the whole request, before anything reaches a
// Zone Server: a zone set whose zone list is missing (it would go out as an
// empty zone set and wipe the fabric's zoning), and a zone or zone set name
// longer than its length byte can announce. An empty zone list is sent.
TEST_F(ZoningRefusalsTest, ZoneSetsRefusedOnceForTheWholeRequest) {
    const std::string longName(256, 'n');
    struct Case {
        const char *what;
        std::function<jobject()> request;
        const char *line;  // "" : sent
    };
    const Case kCases[] = {
        {"no zone list", [] { return list({s(kFabric), s("zs1")}); },
         "setActiveZoneSetNative():Error: zone set zs1 has no zone list; not sent\n"},
        {"zone list that is not a list", [] { return list({s(kFabric), s("zs1"), s("z1")}); },
         "setActiveZoneSetNative():Error: zone set zs1 has no zone list; not sent\n"},
        {"zone name of 256 characters",
         [&] { return list({s(kFabric), s("zs1"), list({s(longName.c_str()), list({s("1~4")})})}); },
         "setActiveZoneSet:Error: name longer than 255 characters, not sent: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\n"},
        {"zone set name of 256 characters", [&] { return list({s(kFabric), s(longName.c_str()), list({})}); },
         "setActiveZoneSet:Error: name longer than 255 characters, not sent: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\n"},
        {"empty zone list", [] { return list({s(kFabric), s("zs1"), list({})}); }, ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        install({adapterJson(0, "fabA"), adapterJson(1, "fabA")}, oneFabric({{"active", kZs0}}));
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        jobject map = cxstest::newHashMap();
        std::string trace;
        const jint result = activate(c.request(), map, &trace, 1);
        env->PopLocalFrame(nullptr);
        const std::vector<std::string> j = journal();
        if (*c.line == '\0') {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(activeZoning(), "[[zs1]]");
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(cxstest::countOf(trace, c.line), 1u) << trace;
        EXPECT_FALSE(anyZoneServerRequest(j)) << "nothing reaches the zone server";
        EXPECT_EQ(cxstest::callsOf(j, "OpenAdapter").size(), 1u) << "the second adapter is not tried";
        EXPECT_EQ(activeZoning(), "[[zs0, [old, 1~1]]]");
    }
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

// A WWN in either case is sent (and comes back in upper case); the "~" and
// "^" forms keep their loose reading, so "~" and "^" are members 0~0 and ^0.
TEST_F(ZoningRefusalsTest, WwnsInEitherCaseAndTheLooseFormsAreSent) {
    struct Case {
        const char *member;
        const char *readBack;
    };
    const Case kCases[] = {
        {"5006048accc86a32", "5006048ACCC86A32"}, {"~", "0~0"}, {"^", "^0"}, {"300~70000", "44~4464"}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.member);
        install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}));
        jobject map = cxstest::newHashMap();
        EXPECT_EQ(activate(requestWith(c.member), map), 0);
        EXPECT_EQ(activeZoning(), std::string("[[zs1, [z1, 200000E08B0A1B2C, 1~4], [z2, 2~7, ") + c.readBack + "]]]");
        env->DeleteLocalRef(map);
    }
}

// A whole response record: an accept (80 02) under GS_Type gstype and
// GS_Subtype subtype, nothing in its payload.
std::string acceptUnder(const char *gstype, const char *subtype) {
    return std::string("01000000") + gstype + subtype + "0000" + "8002" + "0000" + "00000000";
}

TEST_F(ZoningRefusalsTest, ForeignAcceptIsNoAnswerToActivationOrDeactivation) {
    struct Case {
        const char *what;
        bool activation;
        const char *gstype;
        const char *subtype;
    };
    const Case kCases[] = {
        {"activation, GS_Type 0xFC", true, "fc", "03"},
        {"activation, Configuration Server subtype", true, "fa", "01"},
        {"deactivation, GS_Type 0xFC", false, "fc", "03"},
        {"deactivation, Configuration Server subtype", false, "fa", "01"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        const char *key = c.activation ? "03:0201" : "03:0203";
        json fabrics = oneFabric({{"active", kZs0}});
        fabrics["fabA"]["raw"] = {{key, acceptUnder(c.gstype, c.subtype)}};
        install({adapterJson(0, "fabA")}, fabrics);
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        jobject map = cxstest::newHashMap();
        std::string trace;
        if (c.activation)
            EXPECT_EQ(activate(sampleRequest(), map, &trace, 1), -1);
        else
            EXPECT_EQ(deactivate(kFabric, &trace, 1), -1);
        EXPECT_THAT(cxstest::mapStrings(map), IsEmpty()) << "no refresh after a change that never happened";
        env->PopLocalFrame(nullptr);
        const std::string line = std::string(c.activation ? "setActiveZoneSet" : "setDeactivateZoneSet") +
                                 ":Error: malformed CT response: GS_Type 0x" + (c.gstype[1] == 'c' ? "FC" : "FA") +
                                 ", GS_Subtype 0x" + c.subtype +
                                 " do not answer a request of GS_Type 0xFA, GS_Subtype 0x03\n";
        EXPECT_THAT(trace, HasSubstr(line));
        const std::vector<std::string> keys = ctKeys(journal());
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << "it was sent once and not taken";
        EXPECT_EQ(activeZoning(), "[[zs0, [old, 1~1]]]");
    }
}

}  // namespace
