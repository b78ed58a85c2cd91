// The natives keep a bounded number of JNI local references alive at once,
// whatever the size of the fabric: a reference kept per remote port, LUN,
// zone member or adapter would overrun the local reference capacity of a
// large host. Counted by a recording JNIEnv (the JVM no longer reports an
// overrun), at two sizes of one simulated fabric; the published pairs are
// checked whole at both sizes, so that a bound reached by publishing less
// does not pass.
#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cxsniahba_adapters.h"
#include "cxsniahba_natives.h"
#include "jni_recorder.h"
#include "discovery_run.h"
#include "jvm_fixture.h"
#include "test_support.h"

using json = nlohmann::json;
using ::testing::ElementsAreArray;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

const char kLocalPort[] = "210000E08B0A1B00";
const char kFabricName[] = "100000051E000000";

// The most local references any of these natives needs at once: the
// classes the Java object bridge holds (List, Map, PropertyCollection and,
// once asked, String), the request's first element held through an
// activation, the nested lists of the zoning report (report, zone set,
// zone) and one call's own temporaries (a class being instantiated, a key
// and its value). The same small number for every size; a native that keeps
// one reference per item goes past it at once.
constexpr size_t kLocalRefBound = 10;

std::string hex16(unsigned long long value) {
    char text[17];
    snprintf(text, sizeof text, "%016llX", value);
    return text;
}

std::string remotePortWwn(int d) { return hex16(0x5006048400000000ULL + 0x100 * static_cast<unsigned>(d) + 1); }
std::string serial(int d, int l) { return "SN-" + std::to_string(d) + "-" + std::to_string(l); }

// zones x members WWN members, in the shape the fabric and the host share.
std::vector<std::pair<std::string, std::vector<std::string>>> zoneSet(int zones, int members) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (int z = 0; z < zones; ++z) {
        std::vector<std::string> m;
        for (int k = 0; k < members; ++k) m.push_back(hex16(0x2000000000000000ULL + 0x1000 * z + k));
        out.emplace_back("zone" + std::to_string(z), m);
    }
    return out;
}

json zoneSetJson(const std::string &name, const std::vector<std::pair<std::string, std::vector<std::string>>> &zones) {
    json z = json::array();
    for (const auto &zone : zones) z.push_back({{"name", zone.first}, {"members", zone.second}});
    return {{"name", name}, {"zones", z}};
}

// What the zoning report makes of it: String.valueOf of the host list.
std::string zoningText(const std::string &name,
                       const std::vector<std::pair<std::string, std::vector<std::string>>> &zones) {
    std::string out = "[[" + name;
    for (const auto &zone : zones) {
        out += ", [" + zone.first;
        for (const std::string &m : zone.second) out += ", " + m;
        out += "]";
    }
    return out + "]]";
}

json fabrics(const json &active) {
    json element = {{"name", "100000051E000001"}, {"type", 1}, {"fabric_name", kFabricName}, {"domain", 1}};
    return {{"fabA", {{"elements", json::array({element})}, {"zone_server", {{"active", active}}}}}};
}

json adapterJson(int i, json ports) {
    const std::string node = hex16(0x200000E08B0A1B00ULL + static_cast<unsigned>(i));
    return {{"name", "QLogic-QLA2340-" + std::to_string(i)},
            {"attributes",
             {{"Manufacturer", "QLogic Corporation"}, {"NodeWWN", node}, {"Model", "QLA2340"},
              {"DriverVersion", "8.00.02"}}},
            // No mapping table: every LUN goes the direct path.
            {"status", {{"GetFcpTargetMapping", 2}}},
            {"ports", std::move(ports)}};
}

// One adapter whose port sees `remotes` remote ports of `luns` disks each.
json fabricDescription(int remotes, int luns, const json &activeZoneSet) {
    json discovered = json::array();
    for (int d = 0; d < remotes; ++d) {
        json units = json::array();
        for (int l = 0; l < luns; ++l) {
            units.push_back({{"inquiry", {{"type", 0}, {"vendor", "ACME"}, {"product", "DISK"}, {"revision", "0001"}}},
                             {"vpd80", serial(d, l)},
                             {"vpd83", json::array({{{"codeset", 2}, {"type", 1}, {"id", "ID-" + serial(d, l)}}})},
                             {"capacity", {{"last_lba", 1023 + l}, {"block_size", 512}}}});
        }
        discovered.push_back({{"attributes",
                               {{"NodeWWN", hex16(0x5006048400000000ULL + 0x100 * static_cast<unsigned>(d))},
                                {"PortWWN", remotePortWwn(d)},
                                {"PortState", 2}}},
                              {"luns", units}});
    }
    json port = {{"attributes", {{"NodeWWN", "200000E08B0A1B00"}, {"PortWWN", kLocalPort}, {"PortState", 2}}},
                 {"fabric", "fabA"},
                 {"discovered", discovered}};
    return {{"adapters", json::array({adapterJson(0, json::array({port}))})}, {"fabrics", fabrics(activeZoneSet)}};
}

// The keys updateNative publishes for that fabric, in order.
struct ExpectedKeys {
    std::vector<std::string> adapter, port, lun;
};

ExpectedKeys expectedKeys(int remotes, int luns) {
    static const char *const kAdapterTags[] = {"A_MF", "A_SN", "A_MOD", "A_DES", "A_NWWN", "A_NSN", "A_HV",
                                               "A_DV", "A_ORV", "A_FV", "A_VS", "A_NOP", "A_DN", "A_TIM"};
    static const char *const kPortTags[] = {"PA_NWWN", "PA_PWWN", "PA_PFCID", "PA_PT", "PA_PS",
                                            "PA_SCOS", "PA_SN", "PA_OSDN", "PA_SFC4T", "PA_AFC4T",
                                            "PA_SSPD", "PA_PSPD", "PA_MFS", "PA_NODP", "PA_FN", "PA_TIM"};
    static const char *const kLunTags[] = {"S_DT", "S_VN",     "S_PID", "S_FWR", "S_TIM",
                                           "S_SN", "S_UNITSN", "S_LUN", "S_LBA", "S_BS"};
    ExpectedKeys k;
    k.adapter.push_back("NOA");
    for (const char *tag : kAdapterTags) k.adapter.push_back(std::string(tag) + "_A0");
    k.adapter.push_back("A_LAST_A0");
    for (const char *tag : kPortTags) k.port.push_back(std::string(tag) + "_A0P0");
    for (int d = 0; d < remotes; ++d) {
        const std::string dp = "_A0P0DP" + std::to_string(d);
        for (const char *tag : kPortTags)
            if (std::string(tag) != "PA_OSDN") k.port.push_back(tag + dp);  // a local port's key only
        for (int l = 0; l < luns; ++l)
            for (const char *tag : kLunTags) k.lun.push_back(tag + dp + "L" + std::to_string(l));
        k.port.push_back("NOL" + dp);
    }
    return k;
}

// Long texts: where they part, not both whole.
void expectSameText(const std::string &got, const std::string &want) {
    if (got == want) return;
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const size_t from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << "texts of " << got.size() << " and " << want.size() << " characters part at " << at
                  << ":\n  got  ..." << got.substr(from, 80) << "\n  want ..." << want.substr(from, 80);
}

std::vector<std::string> keysOf(const Pairs &pairs) {
    std::vector<std::string> out;
    for (const auto &p : pairs) out.push_back(p.first);
    return out;
}

class LocalRefBoundsTest : public DiscoveryJvmTest {
protected:

    // A fresh folder per installation: a library file is never rewritten
    // while a copy of it may still be mapped.
    void install(const json &description) {
        const std::string dir = cxstest::makeTempDir("localref-bounds");
        const std::string library = cxstest::installSimHba(dir, "simA", description);
        cxstest::writeHbaConf(dir + "/hba.conf", {{"simA", library}});
        cxstest::useHbaConf(dir + "/hba.conf");
        for (HbaRecord &record : process.hbaTable) clearHbaRecord(record);
        process.totalNumberOfRespondingFcHbas = 0;
    }

    // What one native call left behind in the recorder, and its result.
    struct Accounting {
        jint rc = -2;
        size_t peak = 0, live = 0, created = 0, unknownDeletes = 0, openFrames = 0;
        std::string liveKinds, peakKinds;
    };

    template <typename Call>
    Accounting measured(cxstest::JniRecorder &rec, Call call) {
        Accounting a;
        rec.resetPeak();
        const size_t createdBefore = rec.createdLocalRefs();
        cxstest::captureStdout([&] { a.rc = call(rec.env()); });
        a.peak = rec.peakLocalRefs();
        a.live = rec.liveLocalRefs();
        a.created = rec.createdLocalRefs() - createdBefore;
        a.unknownDeletes = rec.unknownDeletes();
        a.openFrames = rec.openFrames();
        a.liveKinds = rec.liveSummary();
        a.peakKinds = rec.peakSummary();
        return a;
    }

    // Every reference the native made is gone when it returns, and it
    // never held more than the bound.
    static void expectBounded(const Accounting &a, const std::string &what) {
        EXPECT_LE(a.peak, kLocalRefBound) << "live at the peak (at " << cxstest::JniRecorder::kPeakSummaryLimit
                                          << " if it went past): " << a.peakKinds;
        ::testing::Test::RecordProperty("peak " + what, std::to_string(a.peak) + " (" + a.peakKinds + ")");
        EXPECT_GT(a.peak, 0u) << "nothing was counted";
        EXPECT_EQ(a.live, 0u) << a.liveKinds;
        EXPECT_EQ(a.unknownDeletes, 0u);
        EXPECT_EQ(a.openFrames, 0u);
    }

private:
};

// The accounting itself, on plain JNI calls: what is made, deleted, popped
// with its frame or handed out of it.
TEST_F(LocalRefBoundsTest, RecorderCountsLiveLocalReferences) {
    cxstest::JniRecorder rec(env);
    rec.recordCalls(false);
    JNIEnv *e = rec.env();
    jstring a = e->NewStringUTF("a");
    jstring b = e->NewStringUTF("b");
    jclass cls = e->FindClass("java/lang/String");
    EXPECT_EQ(rec.liveLocalRefs(), 3u);
    EXPECT_EQ(rec.liveSummary(), "NewStringUTF x2, FindClass x1");
    e->DeleteLocalRef(a);
    e->DeleteLocalRef(nullptr);  // not a reference: nothing changes
    EXPECT_EQ(rec.liveLocalRefs(), 2u);
    EXPECT_EQ(rec.peakLocalRefs(), 3u);

    ASSERT_EQ(e->PushLocalFrame(8), 0);
    EXPECT_EQ(rec.openFrames(), 1u);
    for (int k = 0; k < 5; ++k) e->NewStringUTF("in the frame");
    jobject kept = e->NewStringUTF("kept");
    e->DeleteLocalRef(b);  // a reference of the outer frame, deleted from the inner one
    EXPECT_EQ(rec.liveLocalRefs(), 7u);
    EXPECT_EQ(rec.peakLocalRefs(), 8u);
    jobject handedOut = e->PopLocalFrame(kept);
    ASSERT_NE(handedOut, nullptr);
    EXPECT_EQ(rec.openFrames(), 0u);
    EXPECT_EQ(rec.liveLocalRefs(), 2u);  // the class and the handed-out string
    EXPECT_EQ(rec.liveSummary(), "FindClass x1, PopLocalFrame x1");

    jclass objectClass = e->GetObjectClass(handedOut);
    EXPECT_EQ(rec.liveLocalRefs(), 3u);
    e->DeleteLocalRef(objectClass);
    e->DeleteLocalRef(handedOut);
    e->DeleteLocalRef(cls);
    EXPECT_EQ(rec.liveLocalRefs(), 0u);
    EXPECT_EQ(rec.liveSummary(), "");
    EXPECT_EQ(rec.peakLocalRefs(), 8u);
    EXPECT_EQ(rec.createdLocalRefs(), 11u);
    EXPECT_EQ(rec.unknownDeletes(), 0u);
    EXPECT_TRUE(rec.calls().empty()) << "recording was off";

    // A reference the recorder did not hand out is not taken off the count.
    jstring outside = env->NewStringUTF("made through the real env");
    e->DeleteLocalRef(outside);
    EXPECT_EQ(rec.unknownDeletes(), 1u);
    EXPECT_EQ(rec.liveLocalRefs(), 0u);
    rec.resetPeak();
    EXPECT_EQ(rec.peakLocalRefs(), 0u);
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

// getAdaptersNative, then updateNative on the requested port: at both sizes
// the same bound, all references gone, and every pair published.
TEST_F(LocalRefBoundsTest, DiscoveryWalkStaysBoundedAsTheFabricGrows) {
    struct Size {
        int remotes, luns, zones, members;
    };
    const Size kSizes[] = {{4, 8, 2, 3}, {32, 64, 20, 15}};  // the second: 2048 LUNs, 300 zone members
    std::vector<size_t> adapterPeaks, walkPeaks;
    for (const Size &size : kSizes) {
        SCOPED_TRACE(std::to_string(size.remotes) + " remote ports x " + std::to_string(size.luns) + " LUNs");
        const auto zones = zoneSet(size.zones, size.members);
        install(fabricDescription(size.remotes, size.luns, zoneSetJson("zsBig", zones)));

        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        jobject list = cxstest::newArrayList();
        jobject adapterPc = cxstest::newPropertyCollection();
        jobject portPc = cxstest::newPropertyCollection();
        jobject lunPc = cxstest::newPropertyCollection();
        jobject map = cxstest::newHashMap();
        jstring requested = cxstest::jstr(kLocalPort);
        Accounting adapters, walk;
        {
            cxstest::JniRecorder rec(env);
            rec.recordCalls(false);
            adapters = measured(rec, [&](JNIEnv *e) { return getAdaptersNative(e, nullptr, list); });
            walk = measured(rec, [&](JNIEnv *e) {
                return updateNative(e, nullptr, adapterPc, portPc, nullptr, lunPc, map, requested, 0);
            });
        }
        EXPECT_EQ(adapters.rc, 0);
        expectBounded(adapters, "getAdapters " + std::to_string(size.remotes) + "x" + std::to_string(size.luns));
        EXPECT_EQ(cxstest::listStrings(list).size(), 1u);
        EXPECT_EQ(walk.rc, 0);
        expectBounded(walk, "update " + std::to_string(size.remotes) + "x" + std::to_string(size.luns));
        adapterPeaks.push_back(adapters.peak);
        walkPeaks.push_back(walk.peak);

        const ExpectedKeys want = expectedKeys(size.remotes, size.luns);
        const Pairs adapterPairs = cxstest::pcPairs(adapterPc);
        const Pairs portPairs = cxstest::pcPairs(portPc);
        const Pairs lunPairs = cxstest::pcPairs(lunPc);
        EXPECT_THAT(keysOf(adapterPairs), ElementsAreArray(want.adapter));
        EXPECT_THAT(keysOf(portPairs), ElementsAreArray(want.port));
        EXPECT_EQ(lunPairs.size(), static_cast<size_t>(size.remotes) * size.luns * 10);
        const bool lunKeysRight = keysOf(lunPairs) == want.lun;
        EXPECT_TRUE(lunKeysRight) << "LUN keys out of order or wrong";
        // Each LUN's own data, not some LUN's: the unit serial (page 0x80),
        // the SCSI address and the last block of every one.
        size_t wrong = 0;
        for (size_t k = 0; lunKeysRight && k < lunPairs.size(); k += 10) {
            const int d = static_cast<int>(k / 10) / size.luns, l = static_cast<int>(k / 10) % size.luns;
            if (lunPairs[k + 6].second != serial(d, l)) ++wrong;
            if (lunPairs[k + 7].second != "0:" + std::to_string(d) + ":" + std::to_string(l)) ++wrong;
            if (lunPairs[k + 8].second != std::to_string(1023 + l)) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        for (const auto &p : portPairs) {
            if (p.first.rfind("NOL_", 0) == 0) {
                EXPECT_EQ(p.second, std::to_string(size.luns)) << p.first;
            }
        }
        const auto report = cxstest::mapStrings(map);
        EXPECT_EQ(report.size(), 3u);
        expectSameText(report.count("GS3_ACTIVEZONING") ? report.at("GS3_ACTIVEZONING") : "(none)",
                       zoningText("zsBig", zones));
        env->PopLocalFrame(nullptr);
    }
    EXPECT_EQ(adapterPeaks[0], adapterPeaks[1]);
    EXPECT_EQ(walkPeaks[0], walkPeaks[1]);
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

// One adapter and eight (the whole local table): the same bound.
TEST_F(LocalRefBoundsTest, AdapterEnumerationStaysBoundedUpToEightAdapters) {
    std::vector<size_t> peaks;
    for (int adapters : {1, 8}) {
        SCOPED_TRACE(std::to_string(adapters) + " adapters");
        json list = json::array();
        for (int i = 0; i < adapters; ++i) {
            json port = {{"attributes",
                          {{"NodeWWN", hex16(0x200000E08B0A1B00ULL + static_cast<unsigned>(i))},
                           {"PortWWN", hex16(0x210000E08B0A1B00ULL + static_cast<unsigned>(i))},
                           {"PortState", 2}}}};
            list.push_back(adapterJson(i, json::array({port})));
        }
        install({{"adapters", list}});
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        jobject records = cxstest::newArrayList();
        Accounting a;
        {
            cxstest::JniRecorder rec(env);
            rec.recordCalls(false);
            a = measured(rec, [&](JNIEnv *e) { return getAdaptersNative(e, nullptr, records); });
        }
        EXPECT_EQ(a.rc, 0);
        expectBounded(a, "getAdapters " + std::to_string(adapters) + " adapters");
        const std::vector<std::string> texts = cxstest::listStrings(records);
        ASSERT_EQ(texts.size(), static_cast<size_t>(adapters));
        for (int i = 0; i < adapters; ++i)
            EXPECT_NE(texts[i].find("QLogic-QLA2340-" + std::to_string(i)), std::string::npos) << texts[i];
        peaks.push_back(a.peak);
        env->PopLocalFrame(nullptr);
    }
    EXPECT_EQ(peaks[0], peaks[1]);
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

// The host's zone set request as [fabric, name, [zone, [members], ...]],
// as one local reference of the caller's frame (made through the real env).
jobject zoneSetRequest(const std::string &name,
                       const std::vector<std::pair<std::string, std::vector<std::string>>> &zones) {
    JNIEnv *e = cxstest::jvmEnv();
    if (e->PushLocalFrame(16) != 0) return nullptr;
    jclass listClass = e->FindClass("java/util/List");
    jmethodID add = e->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
    auto append = [&](jobject to, jobject element) {
        e->CallBooleanMethod(to, add, element);
        if (e->ExceptionCheck()) {
            ADD_FAILURE() << "List.add threw";
            e->ExceptionClear();
        }
        e->DeleteLocalRef(element);
    };
    jobject zoneList = cxstest::newArrayList();
    for (const auto &zone : zones) {
        append(zoneList, cxstest::jstr(zone.first.c_str()));
        jobject members = cxstest::newArrayList();
        for (const std::string &m : zone.second) append(members, cxstest::jstr(m.c_str()));
        append(zoneList, members);
    }
    jobject request = cxstest::newArrayList();
    append(request, cxstest::jstr(kFabricName));
    append(request, cxstest::jstr(name.c_str()));
    append(request, zoneList);
    return e->PopLocalFrame(request);
}

// Activation of a zone set of six members and of three hundred: the same
// bound, the fabric takes the zone set and the report reads it back whole.
TEST_F(LocalRefBoundsTest, ZoneSetActivationStaysBoundedAsTheZoneSetGrows) {
    struct Size {
        int zones, members;
    };
    const Size kSizes[] = {{2, 3}, {20, 15}};
    std::vector<size_t> peaks;
    for (const Size &size : kSizes) {
        SCOPED_TRACE(std::to_string(size.zones * size.members) + " members");
        install(fabricDescription(1, 1, zoneSetJson("zsOld", zoneSet(1, 1))));
        ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        {
            // The adapters are recorded first, as the host does.
            jobject records = cxstest::newArrayList();
            ASSERT_EQ(getAdaptersNative(env, nullptr, records), 0);
            env->DeleteLocalRef(records);
        }
        const auto zones = zoneSet(size.zones, size.members);
        jobject request = zoneSetRequest("zsNew", zones);
        ASSERT_NE(request, nullptr);
        jobject map = cxstest::newHashMap();
        Accounting a;
        {
            cxstest::JniRecorder rec(env);
            rec.recordCalls(false);
            a = measured(rec, [&](JNIEnv *e) { return setActiveZoneSetNative(e, nullptr, request, map); });
        }
        EXPECT_EQ(a.rc, 0);
        expectBounded(a, "activate " + std::to_string(size.zones * size.members) + " members");
        const auto report = cxstest::mapStrings(map);
        expectSameText(report.count("GS3_ACTIVEZONING") ? report.at("GS3_ACTIVEZONING") : "(none)",
                       zoningText("zsNew", zones));
        EXPECT_EQ(report.count("GS3_FABRICNAME") ? report.at("GS3_FABRICNAME") : "(none)", kFabricName);
        peaks.push_back(a.peak);
        env->PopLocalFrame(nullptr);
    }
    EXPECT_EQ(peaks[0], peaks[1]);
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

}  // namespace
