// Zone set activation and deactivation, and the fabric zoning report,
// against simulated fabrics: the requests really change the fabric's zone
// state, the report reads it back, and the adapter search, the checks and
// the limits decide what is sent (seen in the simulated library's journal).
#include "zoning_fixture.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;

// ---- allocation failure on demand ----
//
// While failCountdown is positive every allocation made for code under test
// counts it down, and the one that brings it to zero throws std::bad_alloc.
// Allocations on behalf of the simulated vendor library (a fixture) are
// spared. The JVM does not use these operators.
namespace {
int failCountdown = 0;

bool allocatingForSimulatedLibrary() {
    void *frames[64];
    const int n = backtrace(frames, 64);
    for (int i = 1; i < n; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_fname && strstr(info.dli_fname, "/simA.so")) return true;
    }
    return false;
}
}  // namespace

// The replacement pair allocates with malloc and frees with free, which GCC
// cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t size) {
    if (failCountdown > 0 && !allocatingForSimulatedLibrary() && --failCountdown == 0) throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace zoningtest;

TEST_F(ZoningRequestsTest, ActivationChangesTheFabricAndRefreshesTheReport) {
    install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}));
    EXPECT_EQ(activeZoning(), "[[zs0, [old, 1~1]]]");
    cxstest::clearJournal(library);

    jobject map = cxstest::newHashMap();
    std::string trace;
    ASSERT_EQ(activate(sampleRequest(), map, &trace, 6), 0);
    EXPECT_THAT(cxstest::mapStrings(map), ElementsAre(Pair("GS3_ACTIVEZONING", kSampleReport),
                                                      Pair("GS3_FABRICNAME", kFabric),
                                                      Pair("GS3_ZONINGCAPABLE", "GS3_ZONINGCAPABLE")));
    // Fabric name (GIEL, GFN), the activation, then the refresh: fabric
    // name and active zone set.
    EXPECT_THAT(ctCommands(journal()), ElementsAre("0101", "0114", "0201", "0101", "0114", "0115"));
    EXPECT_THAT(trace, HasSubstr("\n***>> Request Fabric Zone Server Set of Active ZoneSet: \n"));
    // After the refresh heading: the zone set read back from the fabric,
    // then the request's own zone manager.
    const size_t refresh = trace.find("\n***>> Request Fabric Zone Server Active ZoneSet: \n");
    ASSERT_NE(refresh, std::string::npos);
    const std::string dump = "zs1\nz1\n200000E08B0A1B2C\n1\n4\n10200\nz2\n2\n7\n";
    const size_t readBack = trace.find(dump, refresh);
    ASSERT_NE(readBack, std::string::npos);
    EXPECT_NE(trace.find(dump, readBack + dump.size()), std::string::npos);
    EXPECT_THAT(trace, HasSubstr("\n>>> Entered native method: setActiveZoneSetNative()\n"));
    EXPECT_THAT(trace, HasSubstr("\n<<< Exiting native method: setActiveZoneSetNative()\n\n"));

    // The fabric keeps it: a new report says the same.
    EXPECT_EQ(activeZoning(), kSampleReport);

    // Deactivation empties it.
    cxstest::clearJournal(library);
    EXPECT_EQ(deactivate(kFabric), 0);
    EXPECT_THAT(ctCommands(journal()), ::testing::Contains("0203"));
    EXPECT_EQ(activeZoning(), "[]");
}

TEST_F(ZoningRequestsTest, FabricReportCases) {
    struct Case {
        const char *what;
        json zoneServer;
        int testMode;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case kCases[] = {
        {"active zone set",
         {{"active", kZs0}},
         0,
         {{"GS3_ACTIVEZONING", "[[zs0, [old, 1~1]]]"},
          {"GS3_FABRICNAME", kFabric},
          {"GS3_ZONINGCAPABLE", "GS3_ZONINGCAPABLE"}}},
        {"no zone set active",
         {{"active", nullptr}},
         0,
         {{"GS3_ACTIVEZONING", "[]"}, {"GS3_FABRICNAME", kFabric}, {"GS3_ZONINGCAPABLE", "GS3_ZONINGCAPABLE"}}},
        {"zones not supported", {{"reject_all", {{"reason", 9}, {"explanation", 1}}}}, 0, {{"GS3_FABRICNAME", kFabric}}},
        {"test mode", {{"active", kZs0}}, 1, {{"GS3_FABRICNAME", kFabric}}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        install({adapterJson(0, "fabA")}, oneFabric(c.zoneServer), false);
        jobject map = cxstest::newHashMap();
        std::string trace = report(map, 0, c.testMode, 6);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto &p : cxstest::mapStrings(map)) got.push_back(p);
        EXPECT_EQ(got, c.expected);
        if (c.testMode) {
            EXPECT_THAT(trace, HasSubstr("zs0\nold\n1\n1\n"));  // traced, not put
        }
        env->DeleteLocalRef(map);
    }
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

TEST_F(ZoningRequestsTest, FabricReportTraceOrder) {
    install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}), false);
    jobject map = cxstest::newHashMap();
    const std::string trace = report(map, 0, 0, 6);
    ASSERT_NO_FATAL_FAILURE(cxstest::expectInOrder(
        trace, {"\n***>> Request FabricName from Fabric Configuration Server: \n",
                "Interconnect Element name: 100000051E000001 Type: 1\n",
                "\n***>> Request Fabric Zone Server Active ZoneSet: \n", "zs0\nold\n1\n1\n"}));
}

TEST_F(ZoningRequestsTest, SecondReportIntoOneMapReplacesWhatItPuts) {
    install({adapterJson(0, "fabA"), adapterJson(1, "fabB")},
            {{"fabA", fabricJson(kFabric, {{"active", kZs0}})},
             {"fabB", fabricJson(kOtherFabric, {{"reject_all", {{"reason", 9}, {"explanation", 1}}}})}},
            false);
    jobject map = cxstest::newHashMap();
    report(map, 0);
    report(map, 1);
    EXPECT_THAT(cxstest::mapStrings(map), ElementsAre(Pair("GS3_ACTIVEZONING", "[[zs0, [old, 1~1]]]"),
                                                      Pair("GS3_FABRICNAME", kOtherFabric),
                                                      Pair("GS3_ZONINGCAPABLE", "GS3_ZONINGCAPABLE")));
}

TEST_F(ZoningRequestsTest, NoFabricNameLeavesTheMapUntouched) {
    json fabric = fabricJson(kFabric, {{"active", kZs0}});
    fabric["giel_reject"] = {{"reason", 9}, {"explanation", 16}};
    install({adapterJson(0, "fabA")}, {{"fabA", fabric}}, false);
    jobject map = cxstest::newHashMap();
    const std::string trace = report(map, 0, 0, 2);
    EXPECT_THAT(cxstest::mapStrings(map), IsEmpty());
    EXPECT_THAT(trace, HasSubstr("[FAILED]\n\tCould Not Get Valid Fabric Name.\n"));
    EXPECT_EQ(ctCommands(journal()), std::vector<std::string>{"0101"});
}

// Two adapters reach the fabric; what each is asked depends on the first's answer.
TEST_F(ZoningRequestsTest, TwoAdaptersOnOneFabric) {
    json refusing = fabricJson(kFabric, {{"active", kZs0}, {"activate_reject", {{"reason", 9}, {"explanation", 26}}}});
    json accepting = fabricJson(kFabric, {{"active", kZs0}});

    // The first accepts: the second adapter is not even named.
    install({adapterJson(0, "fabA"), adapterJson(1, "fabB")}, {{"fabA", accepting}, {"fabB", accepting}});
    jobject map = cxstest::newHashMap();
    std::string trace;
    EXPECT_EQ(activate(sampleRequest(), map, &trace, 2), 0);
    EXPECT_THAT(cxstest::callsOf(journal(), "OpenAdapter"), ElementsAre(HasSubstr("OpenAdapter QLogic-QLA2340-0")));
    EXPECT_THAT(trace, HasSubstr("\n** HBA_GetAdapterName() for HBA 0 ..."));
    EXPECT_THAT(trace, Not(HasSubstr("HBA_GetAdapterName() for HBA 1")));
    EXPECT_EQ(activeZoning(0), kSampleReport);
    EXPECT_EQ(activeZoning(1), "[[zs0, [old, 1~1]]]");

    // The first refuses: the second gets the same request and accepts.
    install({adapterJson(0, "fabA"), adapterJson(1, "fabB")}, {{"fabA", refusing}, {"fabB", accepting}});
    EXPECT_EQ(activate(sampleRequest(), map, &trace, 5), 0);
    std::vector<std::string> commands = ctCommands(journal());
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "0201"), 2);
    const std::string heading = "\n***>> Request Fabric Zone Server Set of Active ZoneSet: \n";
    const size_t first = trace.find(heading);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(trace.find(heading, first + 1), std::string::npos) << "both requests are traced";
    EXPECT_EQ(activeZoning(0), "[[zs0, [old, 1~1]]]");
    EXPECT_EQ(activeZoning(1), kSampleReport);

    // Both refuse: -1, both asked.
    install({adapterJson(0, "fabA"), adapterJson(1, "fabB")}, {{"fabA", refusing}, {"fabB", refusing}});
    EXPECT_EQ(activate(sampleRequest(), map), -1);
    commands = ctCommands(journal());
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "0201"), 2);
}

// A zone set of n zones with one member each, as one local reference.
jobject zonesRequest(int n) {
    JNIEnv *env = cxstest::jvmEnv();
    if (env->PushLocalFrame(32) != 0) return nullptr;
    jobject zones = cxstest::newArrayList();
    jclass listClass = env->FindClass("java/util/List");
    jmethodID add = env->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
    for (int i = 0; i < n; ++i) {
        jobject name = s(("z" + std::to_string(i)).c_str());
        jobject members = list({s(("1~" + std::to_string(i)).c_str())});
        env->CallBooleanMethod(zones, add, name);
        if (env->ExceptionCheck()) break;
        env->CallBooleanMethod(zones, add, members);
        if (env->ExceptionCheck()) break;
        env->DeleteLocalRef(name);
        env->DeleteLocalRef(members);
    }
    env->DeleteLocalRef(listClass);
    return env->PopLocalFrame(list({s(kFabric), s("zsN"), zones}));
}

TEST_F(ZoningRequestsTest, TwentyZonesAreSentAndTwentyOneAreNot) {
    struct Case {
        int zones;
        jint result;
        long sent;
    };
    const Case kCases[] = {{20, 0, 1}, {21, -1, 0}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.zones);
        install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}));
        jobject map = cxstest::newHashMap();
        std::string trace;
        EXPECT_EQ(activate(zonesRequest(c.zones), map, &trace, 1), c.result);
        std::vector<std::string> commands = ctCommands(journal());
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "0201"), c.sent);
        EXPECT_EQ(trace.find("\n***>> ZoneSet too large <<<*** \n") != std::string::npos, c.sent == 0);
        EXPECT_EQ(activeZoning().find("zsN") != std::string::npos, c.sent == 1);
    }
}

// Requests that must send nothing through any adapter.
TEST_F(ZoningRequestsTest, RequestsThatSendNothing) {
    struct Case {
        const char *what;
        jobject (*make)();
    };
    const Case kCases[] = {
        {"element 0 missing", [] { return list({}); }},
        {"element 0 null", [] { return list({nullptr, s("zs1"), list({})}); }},
        {"element 0 not a string", [] { return list({list({s(kFabric)}), s("zs1"), list({})}); }},
        {"element 1 missing", [] { return list({s(kFabric)}); }},
        {"element 1 null", [] { return list({s(kFabric), nullptr, list({})}); }},
        {"lower-case fabric name", [] { return sampleRequest("100000051e000000"); }},
        {"another fabric", [] { return sampleRequest(kOtherFabric); }},
        {"request not a list", [] { return static_cast<jobject>(s(kFabric)); }},
        {"null request", []() -> jobject { return nullptr; }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        install({adapterJson(0, "fabA"), adapterJson(1, "fabA")}, oneFabric({{"active", kZs0}}));
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        jobject map = cxstest::newHashMap();
        EXPECT_EQ(activate(c.make(), map), -1);
        EXPECT_THAT(cxstest::mapStrings(map), IsEmpty());
        env->PopLocalFrame(nullptr);
        const std::vector<std::string> j = journal();
        std::vector<std::string> commands = ctCommands(j);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "0201"), 0);
        // Every adapter is opened, queried and closed.
        EXPECT_EQ(cxstest::callsOf(j, "OpenAdapter").size(), 2u);
        EXPECT_EQ(cxstest::callsOf(j, "GetAdapterAttributes").size(), 2u);
        EXPECT_EQ(cxstest::callsOf(j, "CloseAdapter").size(), 2u);
        EXPECT_EQ(cxstest::callsOf(j, "FreeLibrary").size(), 1u);
        EXPECT_EQ(activeZoning(), "[[zs0, [old, 1~1]]]");
    }
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

TEST_F(ZoningRequestsTest, DeactivationMatchesTheFabricNameExactly) {
    struct Case {
        const char *name;
        jint result;
        long sent;
    };
    const Case kCases[] = {{kFabric, 0, 1}, {"100000051e000000", -1, 0}, {kOtherFabric, -1, 0}, {nullptr, -1, 0}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}));
        EXPECT_EQ(deactivate(c.name), c.result);
        std::vector<std::string> commands = ctCommands(journal());
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "0203"), c.sent);
        EXPECT_EQ(activeZoning(), c.sent ? "[]" : "[[zs0, [old, 1~1]]]");
    }
}

TEST_F(ZoningRequestsTest, RefusedDeactivationIsMinusOne) {
    install({adapterJson(0, "fabA")},
            oneFabric({{"active", kZs0}, {"deactivate_reject", {{"reason", 9}, {"explanation", 22}}}}));
    EXPECT_EQ(deactivate(kFabric), -1);
    EXPECT_EQ(activeZoning(), "[[zs0, [old, 1~1]]]");
}

// Without getAdaptersNative first the table has no manufacturer for adapter
// 0: the request stops there.
TEST_F(ZoningRequestsTest, UnrecordedAdaptersStopTheRequest) {
    install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}), false);
    std::string trace;
    EXPECT_EQ(deactivate(kFabric, &trace, 2), -1);
    EXPECT_THAT(trace, HasSubstr("setDeactivateZoneSetNative():Error: Mfr of record for HBA #0 does not match "
                                 "discovered Mfr:\n\tMfr of record is '"));
    EXPECT_THAT(trace, HasSubstr("'\n\tDiscovered Mfr is '"));
    EXPECT_THAT(trace, HasSubstr("'\n\tCall getAdaptersNative() first, to get list of HBAs to use in call to "
                                 "setAdaptersNative()\n"));
    const std::vector<std::string> j = journal();
    EXPECT_THAT(cxstest::callsOf(j, "OpenAdapter"), IsEmpty());
    EXPECT_EQ(cxstest::callsOf(j, "FreeLibrary").size(), 1u);
    EXPECT_EQ(activeZoning(), "[[zs0, [old, 1~1]]]");

    jobject map = cxstest::newHashMap();
    EXPECT_EQ(activate(sampleRequest(), map, &trace, 2), -1);
    EXPECT_THAT(trace, HasSubstr("setActiveZoneSetNative():Error: Mfr of record for HBA #0 does not match"));
}

TEST_F(ZoningRequestsTest, SelfTestFlagSkipsTheRefresh) {
    install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}));
    gTestApp = 1;
    jobject map = cxstest::newHashMap();
    EXPECT_EQ(activate(sampleRequest(), map), 0);
    gTestApp = 0;
    EXPECT_THAT(cxstest::mapStrings(map), IsEmpty());
    EXPECT_EQ(activeZoning(), kSampleReport);
}

// A host map that throws on put: the activation went through, the refresh
// stops at the throw, the adapter is closed and the libraries freed, and the
// exception is left for the host with no JNI call made after it. The result
// is the zone server's: the fabric did change.
TEST_F(ZoningRequestsTest, ThrowingHostMapEndsTheRequestWithTheAcceptedResult) {
    install({adapterJson(0, "fabA"), adapterJson(1, "fabA")}, oneFabric({{"active", kZs0}}));
    jclass mapClass = env->FindClass("java/util/Map");
    jmethodID of = env->GetStaticMethodID(mapClass, "of", "()Ljava/util/Map;");
    jobject refusing = env->CallStaticObjectMethod(mapClass, of);
    ASSERT_FALSE(env->ExceptionCheck());
    ASSERT_NE(refusing, nullptr);
    EXPECT_EQ(activate(sampleRequest(), refusing), 0);
    EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.UnsupportedOperationException");
    cxstest::clearException();
    EXPECT_EQ(cxstest::jniWarnings(), "");
    const std::vector<std::string> j = journal();
    EXPECT_EQ(cxstest::callsOf(j, "OpenAdapter").size(), 1u) << "the second adapter is not tried";
    EXPECT_EQ(cxstest::callsOf(j, "CloseAdapter").size(), 1u);
    EXPECT_EQ(cxstest::callsOf(j, "FreeLibrary").size(), 1u);
    EXPECT_EQ(activeZoning(), kSampleReport);
    env->DeleteLocalRef(mapClass);
}

TEST_F(ZoningRequestsTest, FrameTraceInOrder) {
    install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}));
    std::string trace;
    ASSERT_EQ(deactivate(kFabric, &trace, 5), 0);
    ASSERT_NO_FATAL_FAILURE(cxstest::expectInOrder(trace, {
        "\n>>> Entered native method: setDeactivateZoneSetNative()\n",
        "\n** OpenAndValidateLibrary() ...",
        "[SUCCESS]\n",
        "\n** HBA_GetNumberOfAdapters() ...\n",
        "\tThere are 1 HBAs in this system.\n",
        "\n** HBA_GetAdapterName() for HBA 0 ...[SUCCESS]\n",
        "\tAdapter 0 is named QLogic-QLA2340-0\n",
        "\n** HBA_OpenAdapter() for HBA 0 (QLogic-QLA2340-0)...[SUCCESS]\n[SUCCESS]\n",
        "\n** HBA_GetAdapterAttributes for HBA 0 (QLogic-QLA2340-0(0x00000001))...[SUCCESS]\n",
        "\n***>> Request FabricName from Fabric Configuration Server: \n",
        "\n** HBA_CloseAdapter(0x00000001) for HBA 0 (QLogic-QLA2340-0)...\n",
        "\n** HBA_FreeLibrary() ...",
        "[SUCCESS]\n",
        "\n<<< Exiting native method: setDeactivateZoneSetNative()\n\n",
    }));
    // On Linux the probe gives no ticks per second: no reciprocal is printed.
    EXPECT_THAT(trace, Not(HasSubstr("TIMING")));
}

// An adapter that cannot be used is passed over and the next one on the
// fabric carries the request. A vendor handle of 0 from the second library
// makes a common handle whose low 16 bits are 0.
TEST_F(ZoningRequestsTest, UnusableAdaptersArePassedOver) {
    struct Case {
        const char *what;
        json change;      // merged into the first adapter on the fabric
        bool secondSlot;  // the two adapters on the fabric come from the second library
        const char *line;
        size_t closes;  // CloseAdapter calls of the library holding them
    };
    const Case kCases[] = {
        {"open fails", {{"handle", 0}}, false, "[FAILED]\n\tCould Not Get Valid Adapter Handle.\n", 1},
        {"invalid handle", {{"handle", 0}}, true,
         "(QLogic-QLA2340-1)...[SUCCESS]\n[FAILED]\n"
         "setActiveZoneSetNative():Error: Invalid OpenAdapter Handle in Vendor's SNIA Library!\n",
         1},
        {"attributes fail", {{"status", {{"GetAdapterAttributes", 1}}}}, false,
         "\n** HBA_GetAdapterAttributes for HBA 0 (QLogic-QLA2340-0(0x00000001))...[ERROR]\n"
         "\tHBA_GetAdapterAttributes(): HBA Error.\n",
         2},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        const int base = c.secondSlot ? 1 : 0;  // adapter index of the first one on the fabric
        json first = adapterJson(base, "fabA");
        first.update(c.change);
        std::vector<json> onFabric = {first, adapterJson(base + 1, "fabA")};
        if (c.secondSlot)
            install({adapterJson(0, "fabB")},
                    {{"fabA", fabricJson(kFabric, {{"active", kZs0}})},
                     {"fabB", fabricJson(kOtherFabric, {{"active", kZs0}})}},
                    true, onFabric);
        else
            install(onFabric, oneFabric({{"active", kZs0}}));
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        std::string trace;
        EXPECT_EQ(activate(sampleRequest(), cxstest::newHashMap(), &trace, 2), 0);
        env->PopLocalFrame(nullptr);
        EXPECT_THAT(trace, HasSubstr(c.line));
        const std::vector<std::string> j = cxstest::readJournal(c.secondSlot ? secondLibrary : library);
        EXPECT_EQ(cxstest::callsOf(j, "CloseAdapter").size(), c.closes);
        std::vector<std::string> commands = ctCommands(j);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "0201"), 1);
        EXPECT_EQ(activeZoning(base + 1), kSampleReport);
    }
}

// The adapter table has 8 records: a ninth adapter was never recorded and
// is not used, even when it is the one on the fabric.
TEST_F(ZoningRequestsTest, AdapterPastTheTableIsPassedOver) {
    std::vector<json> adapters;
    json fabrics = {{"fabA", fabricJson(kFabric, {{"active", kZs0}})},
                    {"fabB", fabricJson(kOtherFabric, {{"active", kZs0}})}};
    for (int i = 0; i < 9; ++i) adapters.push_back(adapterJson(i, i == 8 ? "fabA" : "fabB"));
    install(adapters, fabrics);
    std::string trace;
    EXPECT_EQ(deactivate(kFabric, &trace, 2), -1);
    EXPECT_THAT(trace, HasSubstr("\tAdapter 8 is named QLogic-QLA2340-8\n"
                                 "setDeactivateZoneSetNative():Error: HBA #8 has no record in the local HBA "
                                 "table; passed over.\n"));
    EXPECT_THAT(cxstest::callsOf(journal(), "OpenAdapter"), Not(::testing::Contains(HasSubstr("QLogic-QLA2340-8"))));
    EXPECT_EQ(activeZoning(8), "[[zs0, [old, 1~1]]]");
}

// An allocation failing at every point of an activation in turn: nothing
// escapes, every run either activates or ends with -1 and a trace line,
// and the JVM sees no misuse.
TEST_F(ZoningRequestsTest, AllocationFailureAnywhereEndsTheRequestCleanly) {
    install({adapterJson(0, "fabA")}, oneFabric({{"active", kZs0}}));
    {
        void *warm[4];
        backtrace(warm, 4);  // its first call loads the unwinder
    }
    const char *const kGaveUp[] = {"\n***>> Excption in setActiveZoneSet request <<<*** \n",
                                   "\n***>> Exception in setActiveZoneSetNative() <<<*** \n",
                                   "\n***>> Excption in updateNative getActiveZoneSet <<<*** \n",
                                   "\n***>> Exception in processGS3Requests getFabricName <<<*** \n"};
    bool completed = false;
    int gaveUp = 0;
    for (int n = 1; n < 2000 && !completed; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        jobject request = sampleRequest();
        jobject map = cxstest::newHashMap();
        jint result = -2;
        bool escaped = false;
        process.dflag.store(1);
        const std::string trace = cxstest::captureStdout([&] {
            failCountdown = n;
            try {
                result = setActiveZoneSetNative(env, nullptr, request, map);
            } catch (...) {
                escaped = true;
            }
            completed = failCountdown > 0;
            failCountdown = 0;
        });
        process.dflag.store(savedLevel);
        EXPECT_FALSE(escaped);
        EXPECT_FALSE(cxstest::exceptionPending());
        const std::map<std::string, std::string> pairs = cxstest::mapStrings(map);
        env->PopLocalFrame(nullptr);
        bool traced = false;
        for (const char *line : kGaveUp) traced = traced || trace.find(line) != std::string::npos;
        if (completed) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(pairs.at("GS3_ACTIVEZONING"), kSampleReport);
        } else {
            EXPECT_TRUE(result == 0 || result == -1) << result;
            EXPECT_TRUE(traced || result == 0) << trace;
            if (traced) ++gaveUp;
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(gaveUp, 0);
    EXPECT_EQ(cxstest::jniWarnings(), "");
    EXPECT_EQ(activeZoning(), kSampleReport);
}

}  // namespace
