// Host volume attributes in test mode (nothing published, so no JVM): the
// traced texts and keys, the result and the inventory's lifetime. The
// publishing itself is tested in a JVM (tests/jvm/volumes_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cxsniahba_natives.h"
#include "os_special.h"
#include "sample_records.h"
#include "snia_util_trace.h"
#include "test_support.h"

namespace {

using Volume = cxstest::SampleVolume;
// The source hook takes no arguments, so the volumes it serves and the count of its calls live at
// file scope, and SetUp clears both before each fixture test.
std::vector<Volume> g_volumes;
int g_sourceCalls = 0;

// Reads g_volumes at the moment of the call, so a test can change the list between two runs.
VolumeInfo *volumeSource() {
    ++g_sourceCalls;
    return cxstest::newVolumeList(g_volumes);
}

// The five lines expected for one volume, in traced order. An empty field still gets its line,
// with nothing after the prefix.
std::string traceOf(const Volume &v) {
    return "Volume access path: " + v.path + "\nVolume Label: " + v.label + "\nVolume OS Name: " + v.osName +
           "\nPhysical drives list: " + v.drives + "\nVolume FSName: " + v.fsName + "\n";
}

// Puts volumeSource behind the inventory and sets level 6, the lowest at which these texts appear.
class VolumesTestMode : public ::testing::Test {
protected:
    void SetUp() override {
        g_volumes.clear();
        g_sourceCalls = 0;
        hostInfoVolumeSourceForTest = volumeSource;
        process.dflag.store(6);
    }
    void TearDown() override {
        // The hook is global, so it must be cleared here: the platform test at the end relies on
        // no source being installed.
        hostInfoVolumeSourceForTest = nullptr;
        process.dflag.store(0);
        // Releases an inventory left behind by a failed test. Deleting null does nothing, and the
        // reset keeps the next test from meeting a dangling pointer.
        delete process.g_pHostInfo;
        process.g_pHostInfo = nullptr;
    }
    std::string run(int *result) {
        return cxstest::captureStdout([&] { *result = getAndPopulateVolumeAttrs(nullptr, nullptr, nullptr, 1); });
    }
};

TEST_F(VolumesTestMode, TracesEveryVolumeAndTheCount) {
    const struct {
        const char *name;
        std::vector<Volume> volumes;
        int result;
    } cases[] = {
        {"none", {}, -1},
        {"one", {cxstest::threeSampleVolumes()[0]}, 0},
        {"three, one without a label", cxstest::threeSampleVolumes(), 0},
        {"texts holding format directives", {{"/%s%n", "%d", "%x%x", "%s", "%n"}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_volumes = c.volumes;
        // SetUp runs once per test, not per case, so the count is cleared here for the check of
        // exactly one source call.
        g_sourceCalls = 0;
        // 99 is neither of the expected results, 0 and -1, so a result that was not written shows
        // up.
        int result = 99;
        const std::string out = run(&result);
        // The entry line and the total appear even with no volumes; that case then returns -1,
        // while one or more volumes give 0.
        std::string expected = "Entering getAndPopulateVolumeAttrs\n";
        for (const Volume &v : c.volumes) expected += traceOf(v);
        expected += "Total Number of Volumes: " + std::to_string(c.volumes.size()) + "\n";
        EXPECT_EQ(out, expected);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(g_sourceCalls, 1);
        EXPECT_EQ(process.g_pHostInfo, nullptr);  // deleted before the return
    }
}

TEST_F(VolumesTestMode, NothingTracedBelowLevelSix) {
    g_volumes = {{"/", "ROOT", "/dev/dsk/c0t0d0s0", "c0t0d0", "ufs"}};
    // Replaces the level 6 from SetUp. The result is still 0, since the level affects the trace
    // and not the work.
    process.dflag.store(5);
    int result = 99;
    EXPECT_EQ(run(&result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(VolumesTestMode, EachCallTakesAFreshInventory) {
    g_volumes = {{"/a", "A", "a", "a", "ufs"}};
    int result = 99;
    run(&result);
    g_volumes.push_back({"/b", "B", "b", "b", "ufs"});
    // The second run must count 2: a kept inventory would still say 1, and one that added to the
    // old list would say 3.
    const std::string out = run(&result);
    EXPECT_NE(out.find("Total Number of Volumes: 2\n"), std::string::npos);
    EXPECT_EQ(g_sourceCalls, 2);
}

// An inventory object that already exists is used and then deleted.
TEST_F(VolumesTestMode, UsesAndDeletesAnExistingInventory) {
    g_volumes = {{"/a", "A", "a", "a", "ufs"}};
    // The call takes over this object and deletes it, so the test must not. Null afterwards shows
    // that the pointer was reset too.
    process.g_pHostInfo = new HostInfo;
    int result = 99;
    const std::string out = run(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(process.g_pHostInfo, nullptr);
    EXPECT_NE(out.find("Volume access path: /a\n"), std::string::npos);
}

// A field with no terminator is read to the end of its width, no further.
TEST_F(VolumesTestMode, UnterminatedFieldsStopAtTheirWidth) {
    // Takes the place of volumeSource for this test, so g_volumes is not used.
    hostInfoVolumeSourceForTest = [] {
        VolumeInfo *v = new VolumeInfo;
        // Fills the whole array and leaves no zero byte, so only the field's width can end the
        // read. The same goes for the four fields below.
        std::memset(v->accessPath, 'P', sizeof v->accessPath);
        std::memset(v->volLabel, 'L', sizeof v->volLabel);
        std::memset(v->volOSName, 'O', sizeof v->volOSName);
        std::memset(v->physDrvList, 'D', sizeof v->physDrvList);
        std::memset(v->fsName, 'F', sizeof v->fsName);
        return v;
    };
    int result = 99;
    const std::string out = run(&result);
    EXPECT_EQ(result, 0);
    // The repeat counts are the field widths: 256 for the path, 1024 for the drives list and 64
    // for the other three. A read past a width would lengthen its line.
    EXPECT_EQ(out, "Entering getAndPopulateVolumeAttrs\n"
                   "Volume access path: " + std::string(256, 'P') + "\nVolume Label: " + std::string(64, 'L') +
                       "\nVolume OS Name: " + std::string(64, 'O') + "\nPhysical drives list: " +
                       std::string(1024, 'D') + "\nVolume FSName: " + std::string(64, 'F') +
                       "\nTotal Number of Volumes: 1\n");
}

// Without a test source the platform inventory (of both forms) is empty.
TEST(VolumesPlatform, NoVolumesOnEitherForm) {
    // This test has no fixture, so it sets the level itself and puts it back to 0 before the
    // checks.
    process.dflag.store(6);
    int result = 99;
    const std::string out =
        cxstest::captureStdout([&] { result = getAndPopulateVolumeAttrs(nullptr, nullptr, nullptr, 1); });
    process.dflag.store(0);
    EXPECT_EQ(out, "Entering getAndPopulateVolumeAttrs\nTotal Number of Volumes: 0\n");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(process.g_pHostInfo, nullptr);
}

}  // namespace
