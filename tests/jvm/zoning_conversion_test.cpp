// Zone sets between host lists and the zoning objects, in a real JVM under
// -Xcheck:jni: the host's request shape into objects, objects back into the
// report shape, the report map, and a host that refuses what is added.
#include "jvm_fixture.h"
#include "test_support.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "JavaObjectHelper.h"
#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "zoning_host.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

namespace {

// The result is a local reference, so code that calls this in a loop has to delete it or run
// inside a pushed frame.
jstring s(const char *text) { return cxstest::jstr(text); }
jobject list(std::initializer_list<jobject> elements) { return cxstest::makeList(elements); }

// The host's request: [fabric name, zone set name, flat zone list].
jobject request(jobject zoneSetName, jobject zoneList) {
    // The fabric name only fills index 0 here. It appears in none of the expected reports, and
    // cases that put a short "F" in its place convert the same way.
    return list({s("100000051E000000"), zoneSetName, zoneList});
}

// The report shape of what the manager holds.
std::string reported(ZoneManager &manager, JavaObjectHelper &helper) {
    // Each call fills a fresh list and leaves the manager as it was, so a case may report the same
    // manager twice and compare the texts.
    jobject out = cxstest::newArrayList();
    addZoneSetsToHostList(out, manager, &helper);
    std::string text = cxstest::javaToString(out);
    helper.env()->DeleteLocalRef(out);
    return text;
}

// An immutable empty list or map (List.of(), Map.of()): adding to it throws.
jobject immutable(JNIEnv *env, const char *cls, const char *sig) {
    jclass c = env->FindClass(cls);
    jmethodID of = env->GetStaticMethodID(c, "of", sig);
    jobject obj = env->CallStaticObjectMethod(c, of);
    // This has to be EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which
    // does not compile in a function that returns jobject.
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(c);
    return obj;
}

// Each case gets its own helper, because a helper that has met a Java exception stays failed. A
// case that provokes a failure therefore cannot affect the next one.
class ZoningConversionTest : public JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        helper.reset(new JavaObjectHelper(env));
        ASSERT_TRUE(helper->ok());
        // Any class reference the helper looks up on first use belongs to
        // the test's own frame, not to a frame a case pushes and pops.
        jstring primer = s("x");
        // Called mainly for its side effect, the first-use class lookup. It has to happen here,
        // since a reference created inside a pushed frame dies when that frame is popped.
        EXPECT_TRUE(helper->isString(primer));
        env->DeleteLocalRef(primer);
    }
    void TearDown() override {
        // The helper goes before the base fixture is torn down, the reverse of the order in SetUp.
        helper.reset();
        JvmTest::TearDown();
    }
    std::unique_ptr<JavaObjectHelper> helper;
};

TEST_F(ZoningConversionTest, ExampleZoneConvertsIntoObjectsAndBack) {
    jobject host = request(s("zs1"), list({s("z1"), list({s("200000E08B0A1B2C"), s("1~4"), s("^10200")})}));
    // The zone list is flat and read in pairs, a name followed by its member list. The zone set
    // read from the request becomes the manager's active one.
    ZoneManager manager(readHostZoneSet(host, helper.get()));
    ASSERT_TRUE(helper->ok());
    const ZoneSet *zoneSet = manager.getZoneSetActive();
    ASSERT_NE(zoneSet, nullptr);
    EXPECT_STREQ(zoneSet->getName(), "zs1");
    // A request fills only the active zone set; the manager's array of zone sets stays empty.
    EXPECT_EQ(manager.getZoneSetArraySize(), 0);
    ASSERT_EQ(zoneSet->getZoneArraySize(), 1);
    const Zone *zone = zoneSet->getZoneArray()[0];
    EXPECT_STREQ(zone->getName(), "z1");
    ASSERT_EQ(zone->getZoneMemberArraySize(), 3);
    ZoneMember *const *members = zone->getZoneMemberArray();
    // The form of the text decides the member type: plain text is type 1 and kept as a name, "1~4"
    // is type 2 with domain 1 and port 4, and "^10200" is type 3 with its digits read as
    // hexadecimal.
    EXPECT_EQ(members[0]->gettype(), 1);
    EXPECT_STREQ(members[0]->getName(), "200000E08B0A1B2C");
    EXPECT_EQ(members[1]->gettype(), 2);
    EXPECT_EQ(members[1]->getDomain(), 1);
    EXPECT_EQ(members[1]->getPort(), 4);
    EXPECT_EQ(members[2]->gettype(), 3);
    EXPECT_EQ(members[2]->getFabricAddress(), 0x10200u);

    jobject zoneOut = cxstest::newArrayList();
    // This call appends the zone name and its members straight into the given list, without
    // nesting. The whole report below wraps that same sequence in one list per zone, behind the
    // zone set name.
    addZoneToHostList(zoneOut, *zone, helper.get());
    EXPECT_THAT(cxstest::listStrings(zoneOut), ElementsAre("z1", "200000E08B0A1B2C", "1~4", "^10200"));
    EXPECT_EQ(reported(manager, *helper), "[[zs1, [z1, 200000E08B0A1B2C, 1~4, ^10200]]]");
}

// Each host request shape and the report it converts back into.
TEST_F(ZoningConversionTest, RequestShapesAndTheirReports) {
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas in the table cannot capture anything. It delays
        // building the request until the row runs, which puts its references in that row's local
        // frame.
        jobject (*make)();
        const char *report;
    };
    // The rows show how far damage spreads. An unusable zone set name leaves no zone set ("[]"),
    // while an unusable zone list leaves a named, empty one. An unusable zone name drops its whole
    // pair, an unusable member list leaves the zone empty, and an unusable member drops only
    // itself.
    const Case kCases[] = {
        {"empty zone list", [] { return request(s("zs1"), list({})); }, "[[zs1]]"},
        {"no zone list", [] { return list({s("F"), s("zs1")}); }, "[[zs1]]"},
        {"null zone list", [] { return request(s("zs1"), nullptr); }, "[[zs1]]"},
        {"zone list not a list", [] { return request(s("zs1"), s("z1")); }, "[[zs1]]"},
        {"no zone set name", [] { return list({s("F")}); }, "[]"},
        {"empty request", [] { return list({}); }, "[]"},
        {"null zone set name", [] { return request(nullptr, list({s("z1"), list({})})); }, "[]"},
        {"zone set name not a string", [] { return request(list({s("zs1")}), list({})); }, "[]"},
        {"request not a list", [] { return static_cast<jobject>(s("zs1")); }, "[]"},
        {"null request", []() -> jobject { return nullptr; }, "[]"},
        {"odd-sized zone list", [] { return request(s("zs1"), list({s("z1"), list({s("1~4")}), s("z2")})); },
         "[[zs1, [z1, 1~4], [z2]]]"},
        {"null zone name skipped with its members",
         [] { return request(s("zs1"), list({nullptr, list({s("1~4")}), s("z2"), list({s("^10")})})); },
         "[[zs1, [z2, ^10]]]"},
        {"zone name not a string skipped with its members",
         [] { return request(s("zs1"), list({list({s("z0")}), list({s("1~4")}), s("z2"), list({})})); },
         "[[zs1, [z2]]]"},
        {"null member list", [] { return request(s("zs1"), list({s("z1"), nullptr})); }, "[[zs1, [z1]]]"},
        {"member list not a list", [] { return request(s("zs1"), list({s("z1"), s("1~4")})); }, "[[zs1, [z1]]]"},
        {"members that are null or not strings skipped",
         [] { return request(s("zs1"), list({s("z1"), list({nullptr, list({s("1~4")}), s("2~5")})})); },
         "[[zs1, [z1, 2~5]]]"},
        {"member texts through the grammar",
         [] {
             // Four texts go in and three members come out, as "1~4^" yields none. Domain and port
             // wrap to 8 and 16 bits: 300 - 256 = 44 and 70000 - 65536 = 4464. Fabric addresses
             // lose leading zeros and a "0x" prefix and are reported in lower case.
             return request(s("zs1"), list({s("z1"), list({s("1~4^"), s("^010200"), s("300~70000"), s("^0xABC")})}));
         },
         "[[zs1, [z1, ^10200, 44~4464, ^abc]]]"},
        {"zones in order",
         [] { return request(s("zs1"), list({s("b"), list({s("1~1")}), s("a"), list({s("1~2")}), s("c"), list({})})); },
         "[[zs1, [b, 1~1], [a, 1~2], [c]]]"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        // One frame per row releases everything the row created. Only C++ values outlive the pop:
        // the manager holds converted objects and the report is a std::string.
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        ZoneManager manager(readHostZoneSet(c.make(), helper.get()));
        // Malformed request shapes are not failures: the helper stays usable for the next row and
        // no Java exception is raised.
        EXPECT_TRUE(helper->ok());
        EXPECT_FALSE(cxstest::exceptionPending());
        EXPECT_EQ(reported(manager, *helper), c.report);
        env->PopLocalFrame(nullptr);
    }
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

TEST_F(ZoningConversionTest, DefaultManagerReportsCapableAndEmptyZoning) {
    ZoneManager manager;
    jobject map = cxstest::newHashMap();
    putZoningIntoHostMap(map, manager, helper.get());
    // Without an active zone set the zoning key is still present, with an empty list as its value.
    // ElementsAre can rely on the order because mapStrings gives a std::map sorted by key,
    // whatever the order in the HashMap.
    EXPECT_THAT(cxstest::mapStrings(map),
                ElementsAre(Pair("GS3_ACTIVEZONING", "[]"), Pair("GS3_ZONINGCAPABLE", "GS3_ZONINGCAPABLE")));

    // One string object is both the key and the value.
    jclass mapClass = env->FindClass("java/util/Map");
    jmethodID keySet = env->GetMethodID(mapClass, "keySet", "()Ljava/util/Set;");
    jmethodID get = env->GetMethodID(mapClass, "get", "(Ljava/lang/Object;)Ljava/lang/Object;");
    jclass setClass = env->FindClass("java/util/Set");
    jmethodID toArray = env->GetMethodID(setClass, "toArray", "()[Ljava/lang/Object;");
    jobject keys = env->CallObjectMethod(map, keySet);
    ASSERT_FALSE(env->ExceptionCheck());
    auto array = static_cast<jobjectArray>(env->CallObjectMethod(keys, toArray));
    ASSERT_FALSE(env->ExceptionCheck());
    int sameObject = 0;
    for (jsize i = 0; i < env->GetArrayLength(array); ++i) {
        jobject key = env->GetObjectArrayElement(array, i);
        jobject value = env->CallObjectMethod(map, get, key);
        ASSERT_FALSE(env->ExceptionCheck());
        // IsSameObject compares identity, so two separate strings with equal text would not count.
        // Counting the matches also makes the case fail when the key is absent.
        if (cxstest::javaToString(key) == "GS3_ZONINGCAPABLE" && env->IsSameObject(key, value)) ++sameObject;
        env->DeleteLocalRef(value);
        env->DeleteLocalRef(key);
    }
    EXPECT_EQ(sameObject, 1);
    env->DeleteLocalRef(array);
    env->DeleteLocalRef(keys);
    env->DeleteLocalRef(setClass);
    env->DeleteLocalRef(mapClass);
}

TEST_F(ZoningConversionTest, FilledManagerReportsItsActiveZoneSet) {
    ZoneManager manager;
    // Every object made with new is handed to its container, and the test deletes none of them.
    ZoneSet *zoneSet = new ZoneSet("zs9");
    Zone *zone = new Zone("z1");
    zone->addZoneMember(new ZoneMember("200000E08B0A1B2C"));
    // The largest domain and port, 255 and 65535. The casts match the constructor's narrow types,
    // while the one-argument forms around it take a WWN text or a fabric address.
    zone->addZoneMember(new ZoneMember(static_cast<unsigned char>(0xFF), static_cast<unsigned short>(65535)));
    zone->addZoneMember(new ZoneMember(0xFFFFFFu));
    zoneSet->addZone(zone);
    zoneSet->addZone(new Zone("empty"));
    manager.setZoneSetActive(zoneSet);
    jobject map = cxstest::newHashMap();
    putZoningIntoHostMap(map, manager, helper.get());
    EXPECT_THAT(cxstest::mapStrings(map),
                ElementsAre(Pair("GS3_ACTIVEZONING", "[[zs9, [z1, 200000E08B0A1B2C, 255~65535, ^ffffff], [empty]]]"),
                            Pair("GS3_ZONINGCAPABLE", "GS3_ZONINGCAPABLE")));
}

// A report read from the fabric goes back as a request unchanged: the member
// strings of the report are accepted again by the grammar.
TEST_F(ZoningConversionTest, ReportedMembersAreAcceptedAgain) {
    jobject host = request(s("zs1"), list({s("z1"), list({s("200000E08B0A1B2C"), s("12~300"), s("^a0b0c")})}));
    ZoneManager first(readHostZoneSet(host, helper.get()));
    jobject zoneOut = cxstest::newArrayList();
    addZoneToHostList(zoneOut, *first.getZoneSetActive()->getZoneArray()[0], helper.get());
    // [z1, m1, m2, m3] -> the request's flat form [z1, [m1, m2, m3]]
    jclass listClass = env->FindClass("java/util/List");
    jmethodID remove = env->GetMethodID(listClass, "remove", "(I)Ljava/lang/Object;");
    // The "(I)" signature picks the overload that removes by index and returns the element.
    // Afterwards zoneOut holds just the members, so it can serve directly as the member list of
    // the new request.
    jobject name = env->CallObjectMethod(zoneOut, remove, 0);
    ASSERT_FALSE(env->ExceptionCheck());
    jobject again = request(s("zs1"), list({name, zoneOut}));
    ZoneManager second(readHostZoneSet(again, helper.get()));
    EXPECT_EQ(reported(second, *helper), reported(first, *helper));
    // Comparing the two reports alone would also pass if both were wrong in the same way, so the
    // text itself is pinned too.
    EXPECT_EQ(reported(second, *helper), "[[zs1, [z1, 200000E08B0A1B2C, 12~300, ^a0b0c]]]");
    env->DeleteLocalRef(listClass);
}

// Large zone sets in both directions stay within a small, fixed number of
// local references: -Xcheck:jni warns as soon as a frame outgrows its room.
TEST_F(ZoningConversionTest, LargeZoneSetsKeepLocalReferencesBounded) {
    // 300 zones of 40 members make 12,000 member strings, enough for a reference leaked per member
    // or per zone to show up.
    const int kZones = 300, kMembers = 40;
    jclass listClass = env->FindClass("java/util/List");
    jmethodID add = env->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
    jobject zoneList = cxstest::newArrayList();
    for (int z = 0; z < kZones; ++z) {
        jstring name = s(("z" + std::to_string(z)).c_str());
        jobject members = cxstest::newArrayList();
        for (int m = 0; m < kMembers; ++m) {
            // The remainder keeps the domain within one byte: the last zone, 299, gets domain 43,
            // which the report checks below look for.
            jstring member = s((std::to_string(z % 256) + "~" + std::to_string(m)).c_str());
            env->CallBooleanMethod(members, add, member);
            ASSERT_FALSE(env->ExceptionCheck());
            // The test releases its own references on each pass; otherwise building the input
            // could itself cause the warnings that the checks below look for.
            env->DeleteLocalRef(member);
        }
        env->CallBooleanMethod(zoneList, add, name);
        ASSERT_FALSE(env->ExceptionCheck());
        env->CallBooleanMethod(zoneList, add, members);
        ASSERT_FALSE(env->ExceptionCheck());
        env->DeleteLocalRef(name);
        env->DeleteLocalRef(members);
    }
    jobject host = request(s("big"), zoneList);
    ZoneManager manager(readHostZoneSet(host, helper.get()));
    ASSERT_NE(manager.getZoneSetActive(), nullptr);
    ASSERT_EQ(manager.getZoneSetActive()->getZoneArraySize(), kZones);
    EXPECT_EQ(manager.getZoneSetActive()->getZoneArray()[kZones - 1]->getZoneMemberArraySize(), kMembers);
    // Checked once after reading and again after writing, so a failure tells which direction used
    // too many references.
    EXPECT_EQ(cxstest::jniWarnings(), "") << "reading the host list";

    jobject map = cxstest::newHashMap();
    putZoningIntoHostMap(map, manager, helper.get());
    EXPECT_EQ(cxstest::jniWarnings(), "") << "writing the report";
    const std::string report = cxstest::mapStrings(map)["GS3_ACTIVEZONING"];
    EXPECT_THAT(report, HasSubstr("[z0, 0~0, 0~1,"));
    EXPECT_THAT(report, HasSubstr("[z299, 43~0,"));
    // The three brackets close the last zone, the zone set and the outer list, which shows that
    // the report runs through to its final member.
    EXPECT_THAT(report, HasSubstr(", 43~39]]]"));
    env->DeleteLocalRef(listClass);
}

// A host collection that throws on add: the conversion stops at once, makes
// no JNI call with the exception pending, and leaves it for the host.
TEST_F(ZoningConversionTest, RefusingHostStopsTheConversion) {
    // The manager is filled while the helper still works, so the failures that follow can only
    // come from writing.
    ZoneManager manager(
        readHostZoneSet(request(s("zs1"), list({s("z1"), list({s("1~4")}), s("z2"), list({})})), helper.get()));
    ASSERT_NE(manager.getZoneSetActive(), nullptr);

    jobject refusingMap = immutable(env, "java/util/Map", "()Ljava/util/Map;");
    ASSERT_NE(refusingMap, nullptr);
    putZoningIntoHostMap(refusingMap, manager, helper.get());
    EXPECT_FALSE(helper->ok());
    EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.UnsupportedOperationException");
    // The exception has to be cleared before the test goes on, since most JNI calls are not
    // allowed while one is pending.
    cxstest::clearException();
    EXPECT_EQ(cxstest::jniWarnings(), "");

    // Clearing the Java exception does not revive the first helper, so the list case needs a new
    // one.
    JavaObjectHelper second(env);
    ASSERT_TRUE(second.ok());
    jobject refusingList = immutable(env, "java/util/List", "()Ljava/util/List;");
    addZoneSetsToHostList(refusingList, manager, &second);
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.UnsupportedOperationException");
    cxstest::clearException();
    EXPECT_EQ(cxstest::jniWarnings(), "");

    // A failed helper reads nothing either.
    ZoneManager unread(readHostZoneSet(request(s("zs2"), list({})), &second));
    EXPECT_EQ(unread.getZoneSetActive(), nullptr);
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

}  // namespace
