// The fixture of the zone set request tests: simulated libraries and
// fabrics installed afresh per case, the two requests and the fabric report
// run with their trace captured, and the CT commands the simulated library
// journaled.
#ifndef ZONING_FIXTURE_H
#define ZONING_FIXTURE_H

#include "jvm_fixture.h"
#include "test_support.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "JavaObjectHelper.h"
#include "cxsniahba_fabric.h"
#include "cxsniahba_natives.h"
#include "publisher.h"
#include "publisher_host.h"
#include "snia_util_trace.h"
#include "snia/hbaapi.h"
#include "sniawrap.h"

namespace zoningtest {

using json = nlohmann::json;

const char kFabric[] = "100000051E000000";
const char kOtherFabric[] = "200000051E000000";

inline jstring s(const char *text) { return cxstest::jstr(text); }
inline jobject list(std::initializer_list<jobject> elements) { return cxstest::makeList(elements); }

inline json zoneSetJson(const std::string &name,
                        const std::vector<std::pair<std::string, std::vector<std::string>>> &zones) {
    json z = json::array();
    for (const auto &zone : zones) {
        json members = json::array();
        for (const std::string &member : zone.second) members.push_back(member);
        z.push_back({{"name", zone.first}, {"members", members}});
    }
    return {{"name", name}, {"zones", z}};
}

inline json fabricJson(const char *fabricName, const json &zoneServer) {
    json element = {{"name", "100000051E000001"}, {"type", 1}, {"fabric_name", fabricName}, {"domain", 1}};
    return {{"elements", json::array({element})}, {"zone_server", zoneServer}};
}

// A QLogic adapter with one port attached to the fabric of that key.
inline json adapterJson(int n, const std::string &fabricKey) {
    const std::string digit = std::to_string(n);
    json port = {{"attributes",
                  {{"NodeWWN", "200000E08B0A1B2" + digit}, {"PortWWN", "210000E08B0A1B2" + digit}, {"PortState", 2}}},
                 {"fabric", fabricKey}};
    return {{"name", "QLogic-QLA2340-" + digit},
            {"attributes",
             {{"Manufacturer", "QLogic Corporation"}, {"NodeWWN", "200000E08B0A1B2" + digit}, {"Model", "QLA2340"}}},
            {"ports", json::array({port})}};
}

// Subtype and command of every CT request in the journal, in order
// ("03:0201", ...).
inline std::vector<std::string> ctKeys(const std::vector<std::string> &journal) {
    std::vector<std::string> out;
    for (const std::string &line : journal) {
        if (line.rfind("SendCTPassThru ", 0) != 0) continue;
        const std::string hex = line.substr(line.rfind(' ') + 1);
        out.push_back(hex.size() >= 20 ? hex.substr(10, 2) + ":" + hex.substr(16, 4) : "?");
    }
    return out;
}

// Command codes of the CT requests in the journal, in order ("0201", ...).
inline std::vector<std::string> ctCommands(const std::vector<std::string> &journal) {
    std::vector<std::string> out;
    for (const std::string &key : ctKeys(journal)) out.push_back(key.size() > 3 ? key.substr(3) : key);
    return out;
}

class ZoningRequestsTest : public JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        savedLevel = process.dflag.load();
    }
    void TearDown() override {
        process.dflag.store(savedLevel);
        gTestApp = 0;
        JvmTest::TearDown();
    }

    // Installs a simulated library with these adapters and fabrics (and a
    // second one, listed after it, when `second` names adapters), and
    // records the adapters as the host would (getAdaptersNative first).
    // A fresh folder each time: a library file is never rewritten while a
    // copy of it may still be mapped, and the zone state starts anew.
    void install(const std::vector<json> &adapters, const json &fabrics, bool recordAdapters = true,
                 const std::vector<json> &second = {}) {
        dir = cxstest::makeTempDir("zoning-requests");
        std::vector<std::pair<std::string, std::string>> conf;
        auto add = [&](const char *name, const std::vector<json> &list) {
            json description = {{"adapters", json::array()}, {"fabrics", fabrics}};
            for (const json &adapter : list) description["adapters"].push_back(adapter);
            conf.emplace_back(name, cxstest::installSimHba(dir, name, description));
        };
        add("simA", adapters);
        if (!second.empty()) add("simB", second);
        library = conf.front().second;
        secondLibrary = second.empty() ? std::string() : conf.back().second;
        cxstest::writeHbaConf(dir + "/hba.conf", conf);
        cxstest::useHbaConf(dir + "/hba.conf");
        cxstest::resetAdapterTable();
        if (recordAdapters) {
            ASSERT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
            ASSERT_EQ(getAdaptersNative(env, nullptr, cxstest::newArrayList()), 0);
            env->PopLocalFrame(nullptr);
        }
        for (const auto &entry : conf) cxstest::clearJournal(entry.second);
    }

    jint activate(jobject request, jobject map, std::string *trace = nullptr, int level = 0) {
        jint result = -1;
        process.dflag.store(level);
        std::string out = cxstest::captureStdout([&] { result = setActiveZoneSetNative(env, nullptr, request, map); });
        process.dflag.store(savedLevel);
        if (trace) *trace = out;
        return result;
    }

    jint deactivate(const char *fabricName, std::string *trace = nullptr, int level = 0) {
        jint result = -1;
        jstring name = s(fabricName);
        process.dflag.store(level);
        std::string out = cxstest::captureStdout([&] { result = setDeactivateZoneSetNative(env, nullptr, name); });
        process.dflag.store(savedLevel);
        env->DeleteLocalRef(name);
        if (trace) *trace = out;
        return result;
    }

    // The fabric report made through adapter `index` into map.
    std::string report(jobject map, int index = 0, int testMode = 0, int level = 0) {
        process.dflag.store(level);
        std::string out = cxstest::captureStdout([&] {
            if (!OpenAndValidateLibrary()) return;
            HBA_GetNumberOfAdapters();  // builds the adapter list that names refer to
            char name[257] = {};
            HBA_GetAdapterName(static_cast<HBA_UINT32>(index), name);
            HBA_HANDLE handle = HBA_OpenAdapter(name);
            JavaObjectHelper helper(env);
            const HostTarget target{&helper, map};
            Publisher fabric(&target, testMode ? Publisher::DUMPS : Publisher::HOST);
            processGS3Requests(handle, fabric);
            HBA_CloseAdapter(handle);
            HBA_FreeLibrary();
        });
        process.dflag.store(savedLevel);
        return out;
    }

    // The active zoning that the fabric behind adapter `index` reports now.
    std::string activeZoning(int index = 0) {
        jobject map = cxstest::newHashMap();
        report(map, index);
        std::map<std::string, std::string> pairs = cxstest::mapStrings(map);
        env->DeleteLocalRef(map);
        return pairs.count("GS3_ACTIVEZONING") ? pairs["GS3_ACTIVEZONING"] : "(none)";
    }

    std::vector<std::string> journal() const { return cxstest::readJournal(library); }

    int savedLevel = 0;
    std::string dir;
    std::string library;
    std::string secondLibrary;
};

inline json oneFabric(const json &zoneServer) { return {{"fabA", fabricJson(kFabric, zoneServer)}}; }
const json kZs0 = zoneSetJson("zs0", {{"old", {"1~1"}}});

// [fabric, zs1, [z1, [WWN, 1~4, ^10200], z2, [2~7]]], as one local reference.
inline jobject sampleRequest(const char *fabricName = kFabric) {
    JNIEnv *env = cxstest::jvmEnv();
    if (env->PushLocalFrame(32) != 0) return nullptr;
    jobject request =
        list({s(fabricName), s("zs1"),
              list({s("z1"), list({s("200000E08B0A1B2C"), s("1~4"), s("^10200")}), s("z2"), list({s("2~7")})})});
    return env->PopLocalFrame(request);
}
const char kSampleReport[] = "[[zs1, [z1, 200000E08B0A1B2C, 1~4, ^10200], [z2, 2~7]]]";

}  // namespace zoningtest

#endif
