// libcxsfc.so loaded by the common layer from a vendor library list, over a
// recorded rig tree: the fixture copy of the library takes its roots from
// CXSFC_SYS_ROOT and CXSFC_DEV_ROOT (the device root is empty, so every
// device command fails cleanly).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cxsniahba_natives.h"
#include "sample_records.h"
#include "snia_util_trace.h"
#include "sniawrap.h"
#include "test_support.h"

namespace {

using ::testing::HasSubstr;

class CxsfcCommonLayer : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = cxstest::makeTempDir("cxsfc-common");
        setenv("CXSFC_SYS_ROOT", (std::string(CXSFC_FIXTURES) + "/normal").c_str(), 1);
        setenv("CXSFC_DEV_ROOT", cxstest::makeTempDir("cxsfc-nodev").c_str(), 1);
        cxstest::writeHbaConf(dir + "/hba.conf", {{"cxsfc", CXSFC_FIXTURE_LIBRARY}});
        cxstest::useHbaConf(dir + "/hba.conf");
        cxstest::resetAdapterTable();
    }
    void TearDown() override {
        HBA_FreeLibrary();
        process.dflag = 0;
        gTestApp = 0;
    }
};

TEST_F(CxsfcCommonLayer, AdaptersPortsAndMappingsThroughTheHbaFunctions) {
    ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
    ASSERT_EQ(HBA_GetNumberOfAdapters(), 2u);
    char name[256];
    ASSERT_EQ(HBA_GetAdapterName(1, name), HBA_STATUS_OK);
    EXPECT_STREQ(name, "cxsfc-host1");
    const HBA_HANDLE h = HBA_OpenAdapter(name);
    ASSERT_NE(h, 0u);
    HBA_PORTATTRIBUTES p;
    ASSERT_EQ(HBA_GetAdapterPortAttributes(h, 0, &p), HBA_STATUS_OK);
    EXPECT_EQ(cxstest::toHex(p.PortWWN.wwn, 8), "2000020000000a01");
    HBA_PORTATTRIBUTES r;
    ASSERT_EQ(HBA_GetDiscoveredPortAttributes(h, 0, 0, &r), HBA_STATUS_OK);
    EXPECT_EQ(cxstest::toHex(r.PortWWN.wwn, 8), "2000020000000b01");
    HBA_FCPTARGETMAPPING one;
    one.NumberOfEntries = 1;
    EXPECT_EQ(HBA_GetFcpTargetMapping(h, &one), HBA_STATUS_ERROR_MORE_DATA);
    EXPECT_EQ(one.NumberOfEntries, 3u);
    unsigned char rsp[255], sense[256];
    EXPECT_EQ(HBA_SendScsiInquiry(h, r.PortWWN, 0, 0, 0, rsp, sizeof rsp, sense, sizeof sense), HBA_STATUS_ERROR);
    unsigned char req[20] = {0x01, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x71, 0x00, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0x08};
    unsigned char ct[256];
    EXPECT_EQ(HBA_SendCTPassThru(h, req, sizeof req, ct, sizeof ct), HBA_STATUS_ERROR);
    HBA_CloseAdapter(h);
}

TEST_F(CxsfcCommonLayer, TheWalkOverTheRecordedRig) {
    // The walk as the self-test entry runs it: nothing published, each step traced.
    gTestApp = 1;
    process.dflag = 2;
    jint rc = -2;
    const std::string out = cxstest::captureStdout(
        [&] { rc = updateNative(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1); });
    process.dflag = 0;
    EXPECT_EQ(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("cxsfc-host0"));
    EXPECT_THAT(out, HasSubstr("cxsfc-host1"));
    EXPECT_THAT(out, HasSubstr("2000020000000A01"));
    EXPECT_THAT(out, HasSubstr("2000020000000B01"));
    // The mappings as the walk dumps them (the FCP LUN is shown in host
    // words, so only up to it), and the SCSI commands failing cleanly.
    EXPECT_THAT(out, HasSubstr("       /dev/sdc 000 000 001 2817 1000020000000b01 2000020000000b01  0x"));
    EXPECT_THAT(out, HasSubstr("HBA_SendScsiInquiry(): HBA Error."));
}

}  // namespace
