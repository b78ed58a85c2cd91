// One updateNative call as the host makes it, with fresh host collections,
// for the tests of the discovery walk and of LUN discovery.
#ifndef CXS_DISCOVERY_RUN_H
#define CXS_DISCOVERY_RUN_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cxsniahba_natives.h"
#include "snia_util_trace.h"
#include "jvm_fixture.h"
#include "test_support.h"

namespace cxstest {

struct DiscoveryRun {
    jint rc = -2;
    std::string out;      // stdout of the call
    std::string pending;  // class of the exception it left pending (now cleared); "" when none
    std::vector<std::pair<std::string, std::string>> adapters, ports, luns;
    std::map<std::string, std::string> report;  // the fabric map
};

// Collections that throw from their n-th setPropertyValue call on (n < 1:
// never).
struct ThrowAfter {
    int adapter = -1, port = -1, lun = -1;
};

// updateNative for portWwn at trace level `level` (0 afterwards), in a
// local frame of its own.
inline DiscoveryRun runUpdateNative(JNIEnv *env, const char *portWwn, int level, ThrowAfter throwAfter = {}) {
    DiscoveryRun r;
    EXPECT_EQ(env->PushLocalFrame(kTestFrameCapacity), 0);
    jobject adapterPc = newPropertyCollection(throwAfter.adapter);
    jobject portPc = newPropertyCollection(throwAfter.port);
    jobject lunPc = newPropertyCollection(throwAfter.lun);
    jobject map = newHashMap();
    jstring requested = jstr(portWwn);
    process.dflag.store(level);
    r.out = captureStdout(
        [&] { r.rc = updateNative(env, nullptr, adapterPc, portPc, nullptr, lunPc, map, requested, 0); });
    process.dflag.store(0);
    if (exceptionPending()) {
        r.pending = pendingExceptionClass();
        clearException();
    }
    r.adapters = pcPairs(adapterPc);
    r.ports = pcPairs(portPc);
    r.luns = pcPairs(lunPc);
    r.report = mapStrings(map);
    env->PopLocalFrame(nullptr);
    return r;
}

}  // namespace cxstest

// A JVM test that starts at trace level 0 and leaves the trace level and the
// self-test flag as it found them.
class DiscoveryJvmTest : public JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        savedLevel_ = process.dflag.load();
        process.dflag.store(0);
    }
    void TearDown() override {
        process.dflag.store(savedLevel_);
        gTestApp = 0;
        JvmTest::TearDown();
    }

private:
    int savedLevel_ = 0;
};

#endif
