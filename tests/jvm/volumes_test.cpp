// Host volume attributes published into a real PropertyCollection: keys,
// values and order, the count, a host collection that throws, and the
// native entry point on this build's (empty) inventory.
#include "jvm_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cxsniahba_natives.h"
#include "os_special.h"
#include "sample_records.h"
#include "snia_util_trace.h"
#include "test_support.h"

// Runs the volume publisher over a list the tests choose and compares the pairs, their order, the
// return value and the trace with what that list should give. The fixture puts volumeSource behind
// the hook hostInfoVolumeSourceForTest, and that function builds its result from g_volumes when it
// is called, so a test fills g_volumes before it calls the native. Tests that read the trace raise
// process.dflag around the call and lower it again. The last test takes the hook away and enters
// through the function declared here.
extern "C" JNIEXPORT jint JNICALL
Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getVolumeAttrs(JNIEnv *env, jobject self,
                                                                                 jobject volumePc);

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

using Volume = cxstest::SampleVolume;
// Shared between the test bodies and volumeSource, because the hook takes a plain function that
// cannot carry captured state.
std::vector<Volume> g_volumes;

VolumeInfo *volumeSource() { return cxstest::newVolumeList(g_volumes); }

const std::vector<Volume> &kThree = cxstest::threeSampleVolumes();

// Gives five pairs per volume and then the total, so three volumes make 3 * 5 + 1 = 16 pairs and
// an empty list still makes one, V_TOTALVOLS = 0.
Pairs expectedPairs(const std::vector<Volume> &volumes) {
    Pairs pairs;
    for (size_t n = 0; n < volumes.size(); ++n) {
        const std::string s = "_V" + std::to_string(n);
        const Volume &v = volumes[n];
        pairs.push_back({"V_PATH" + s, v.path});
        pairs.push_back({"V_LABEL" + s, v.label});
        pairs.push_back({"V_ONAME" + s, v.osName});
        pairs.push_back({"V_DRVS" + s, v.drives});
        pairs.push_back({"V_FSNAME" + s, v.fsName});
    }
    pairs.push_back({"V_TOTALVOLS", std::to_string(volumes.size())});
    return pairs;
}

class VolumesJvm : public JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        g_volumes.clear();
        hostInfoVolumeSourceForTest = volumeSource;
    }
    void TearDown() override {
        // The hook and the trace level are process-wide, so both are put back here even when an
        // ASSERT ended the body early; the base runs last because it closes the local frame.
        hostInfoVolumeSourceForTest = nullptr;
        process.dflag.store(0);
        EXPECT_EQ(process.g_pHostInfo, nullptr);
        JvmTest::TearDown();
    }
};

TEST_F(VolumesJvm, PublishesEveryVolumeAndTheCount) {
    const struct {
        const char *name;
        std::vector<Volume> volumes;
        // The result is separate from what is published: with no volumes the call returns -1, yet
        // the count pair "0" is still expected.
        int result;
    } cases[] = {
        {"none", {}, -1},
        {"one", {kThree[0]}, 0},
        {"three, one without a label", kThree, 0},
        {"texts holding format directives", {{"/%s%n", "%d", "%x", "%s%s%s", "%n"}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_volumes = c.volumes;
        jobject pc = cxstest::newPropertyCollection();
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(getAndPopulateVolumeAttrs(env, nullptr, pc, 0), c.result);
        EXPECT_FALSE(cxstest::exceptionPending());
        EXPECT_EQ(cxstest::pcPairs(pc), expectedPairs(c.volumes));
        EXPECT_EQ(process.g_pHostInfo, nullptr);
        // Frees the collection in each round, so the loop does not use up the frame of 16 local
        // references.
        env->DeleteLocalRef(pc);
    }
}

TEST_F(VolumesJvm, TestModePublishesNothing) {
    g_volumes = kThree;
    jobject pc = cxstest::newPropertyCollection();
    ASSERT_NE(pc, nullptr);
    process.dflag.store(6);
    // 99 is neither of the expected results, so a call that never assigned it would show.
    int result = 99;
    const std::string out =
        cxstest::captureStdout([&] { result = getAndPopulateVolumeAttrs(env, nullptr, pc, 1); });
    process.dflag.store(0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cxstest::pcCalls(pc), 0);
    EXPECT_THAT(out, ::testing::HasSubstr("Volume access path: /export/home\nVolume Label: \n"));
    EXPECT_THAT(out, ::testing::EndsWith("Total Number of Volumes: 3\n"));
}

// Once the host's collection throws, nothing more is called, the exception
// stays pending for the host, and the call fails.
TEST_F(VolumesJvm, StopsAtTheFirstThrow) {
    g_volumes = kThree;
    const Pairs all = expectedPairs(kThree);
    // With 16 pairs in all, these refuse the first, second and last pair of volume 0, the first
    // pair of volume 1, the last pair of volume 2, and the final count.
    for (int throwAfter : {1, 2, 5, 6, 15, 16}) {
        SCOPED_TRACE(throwAfter);
        jobject pc = cxstest::newPropertyCollection(throwAfter);
        ASSERT_NE(pc, nullptr);
        process.dflag.store(6);
        int result = 99;
        const std::string out =
            cxstest::captureStdout([&] { result = getAndPopulateVolumeAttrs(env, nullptr, pc, 0); });
        process.dflag.store(0);
        EXPECT_EQ(result, -1);
        // Each pair is traced before it is published: the entry line, then
        // one line per attempted pair and nothing after the refused one.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + throwAfter) << out;
        EXPECT_EQ(cxstest::pendingExceptionClass(), "java.lang.RuntimeException");
        cxstest::clearException();
        EXPECT_EQ(cxstest::pcCalls(pc), throwAfter);
        EXPECT_EQ(cxstest::pcPairs(pc), Pairs(all.begin(), all.begin() + (throwAfter - 1)));
        EXPECT_EQ(process.g_pHostInfo, nullptr);
        EXPECT_EQ(cxstest::jniWarnings(), "");
        env->DeleteLocalRef(pc);
    }
}

TEST_F(VolumesJvm, MissingCollectionPublishesNothing) {
    g_volumes = kThree;
    EXPECT_EQ(getAndPopulateVolumeAttrs(env, nullptr, nullptr, 0), -1);
    EXPECT_FALSE(cxstest::exceptionPending());
}

TEST_F(VolumesJvm, ManyVolumesKeepTheLocalReferencesBounded) {
    // The volume is the same 400 times, giving 2001 calls in a frame of 16; references piling up
    // would draw a -Xcheck:jni warning.
    static const Volume kOne = {"/v", "L", "/dev/dsk/x", "c0t0d0", "ufs"};
    g_volumes.assign(400, kOne);
    jobject pc = cxstest::newCountingPropertyCollection();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(getAndPopulateVolumeAttrs(env, nullptr, pc, 0), 0);
    EXPECT_EQ(cxstest::pcCalls(pc), 400 * 5 + 1);
    EXPECT_EQ(cxstest::jniWarnings(), "");
}

// The native entry point, on this build's inventory: no volumes.
TEST_F(VolumesJvm, EntryPointReportsNoVolumes) {
    // Undoes what SetUp installed, so the call reads the build's own inventory.
    hostInfoVolumeSourceForTest = nullptr;
    jobject pc = cxstest::newPropertyCollection();
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(Java_com_corvexa_server_discovery_snia_hbaapi_SHAImplementation_getVolumeAttrs(env, nullptr, pc), -1);
    EXPECT_EQ(cxstest::pcPairs(pc), Pairs({{"V_TOTALVOLS", "0"}}));
}

}  // namespace
