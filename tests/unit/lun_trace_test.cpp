// The per-LUN trace of LUN discovery, line by line at the levels it is
// written at: the command lines of the direct and the mapped path, the
// order of the three INQUIRY commands and the capacity read, and the LUN
// list text, through the common layer and a simulated vendor library.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Timer.h"
#include "cxsniahba_luns.h"
#include "cxsniahba_natives.h"
#include "cxsniahba_scsi.h"
#include "publisher.h"
#include "publisher_host.h"
#include "snia_util_trace.h"
#include "sniawrap.h"
#include "test_support.h"

namespace {

// A host form with nowhere to publish: what a host call without a helper does.
Publisher noHost() {
    static const HostTarget none{nullptr, nullptr};
    return Publisher(&none);
}

using cxstest::atLevel;
using json = nlohmann::json;

const char *const kTarget = cxstest::kSimTarget;
const char *const kLocalPort = cxstest::kSimLocalPort;

json disk(const char *lun) {
    return {{"lun", lun},
            {"inquiry", {{"type", 0}, {"vendor", "ACME"}, {"product", "DISK"}, {"revision", "0001"}}},
            {"vpd80", "SER-1"},
            {"vpd83", json::array({{{"codeset", 2}, {"type", 1}, {"id", "ID-ONE"}}})},
            {"capacity", {{"last_lba", 1023}, {"block_size", 512}}}};
}

json description(const json &luns, const json &extra) {
    return cxstest::oneAdapterFabric(json::array({cxstest::simTarget(luns)}), extra);
}

class LunTrace : public ::testing::Test {
protected:
    // Discovers discovered port 0 of port 0 in test mode; its trace at level.
    std::string discover(const json &desc, int level) {
        process.bBigEndian = is_big_endian() ? 1 : 0;
        timer1(TIMER_PROBE);  // as the walk does first (see ScsiHba in scsi_hba_test.cpp)
        handle_ = cxstest::openOnlySimAdapter(cxstest::makeTempDir("lun-trace"), "sim", desc);
        EXPECT_EQ(HBA_STATUS_OK, HBA_GetAdapterAttributes(handle_, &adapter_));
        EXPECT_EQ(HBA_STATUS_OK, HBA_GetAdapterPortAttributes(handle_, 0, &port_));
        mappings_ = GetFcpMappings(handle_, noHost());
        HBA_PORTATTRIBUTES disc{};
        EXPECT_EQ(HBA_STATUS_OK, HBA_GetDiscoveredPortAttributes(handle_, 0, 0, &disc));
        Publisher dumps;
        WalkContext ctx{"updateNative()", &dumps, &dumps, handle_, 0, 0, &adapter_, &port_, mappings_};
        return atLevel(level, [&] { discoverLuns(ctx, 0, disc); });
    }
    void TearDown() override {
        free(mappings_.table);
        if (handle_ != 0) HBA_CloseAdapter(handle_);
        HBA_FreeLibrary();
    }
    // The low word of an FC LUN whose byte 1 is b, as the traces show it.
    static std::string word(unsigned int b) {
        char text[16];
        snprintf(text, sizeof text, "%08x", is_big_endian() ? b << 16 : b << 8);
        return text;
    }

    HBA_HANDLE handle_ = 0;
    hba_AdapterAttributes adapter_{};
    HBA_PORTATTRIBUTES port_{};
    FcpMappings mappings_{nullptr, 0};
};

const json kNoMappings = {{"status", {{"GetFcpTargetMapping", 2}}}};

const char kLunZero[] =
    "\n** HBA_SendScsiInquiry() for HBA 0, Port 0, Disc Port 0, LUN 0x00000000 0x00000000 ...[SUCCESS]\n"
    "SKIPPING: LUN 0x00000000 is not accessible/present on this discovered port\n"
    "Other LUNs might be accessible.\n"
    "\tVendor ID: \n\tProduct ID: \n\tProd. Rev. is \n";

TEST_F(LunTrace, DirectPathLinesAtLevelTwo) {
    std::string out = discover(description(json::array({disk("0001000000000000")}), kNoMappings), 2);
    const std::string lun = "0x" + word(1);
    const std::string expected =
        std::string(kLunZero) + "[SUCCESS]\n" +
        "\n** HBA_SendScsiInquiry() for HBA 0, Port 0, Disc Port 0, LUN " + lun + " ...[SUCCESS]\n" +
        "\n** HBA_SendScsiInquiry() for HBA 0, Port 0, Disc Port 0, LUN " + lun + " ...[SUCCESS]\n" +
        "\n** HBA_SendScsiInquiry() for HBA 0, Port 0, Disc Port 0, LUN " + lun + " ...[SUCCESS]\n" +
        "\n** HBA_SendReadCapacity() for HBA 0, Port 0, Disc Port 0, LUN " + lun + " 00000000 ...[SUCCESS]\n" +
        "\tLBA: 0x3FF\n\tBlkSz: 0x200\n"
        "\tBlksPerMb: 0.00048810.5\n\tBlkCnt: 1024\n\tTotalMb: 0\n";
    EXPECT_EQ(expected, out);
}

TEST_F(LunTrace, DirectPathListAtLevelThree) {
    std::string out = discover(description(json::array({disk("0001000000000000")}), kNoMappings), 3);
    EXPECT_NE(std::string::npos, out.find("\tReported LUNs are:\n\n\tLun Entry #0 = " + word(1) +
                                          " 00000000;  SCSI Lun: 0:0:1 \n"))
        << out;
}

// The trace level changed by the host while the port is probed: the
// simulated library's REPORT LUNS entry is wrapped so that the level moves
// as soon as the list has been read, before the first unit is probed.
HBASendReportLUNsFunc g_reportLuns = nullptr;
int g_levelAfterReportLuns = 0;
HBA_STATUS reportLunsThenSetLevel(HBA_HANDLE handle, HBA_WWN wwn, void *rsp, HBA_UINT32 rspSize, void *sense,
                                  HBA_UINT32 senseSize) {
    const HBA_STATUS status = g_reportLuns(handle, wwn, rsp, rspSize, sense, senseSize);
    process.dflag.store(g_levelAfterReportLuns);
    return status;
}

TEST_F(LunTrace, ListLineFollowsTheLevelAtItsStep) {
    struct Case {
        int before, after;
        bool printed;
    };
    const Case kCases[] = {{2, 3, true}, {3, 2, false}};
    for (const Case &c : kCases) {
        SCOPED_TRACE("level " + std::to_string(c.before) + " then " + std::to_string(c.after));
        // The level is raised by the wrapper; discover() only captures.
        g_levelAfterReportLuns = c.after;
        const json desc = description(json::array({disk("0001000000000000"), disk("0002000000000000")}), kNoMappings);
        process.bBigEndian = is_big_endian() ? 1 : 0;
        timer1(TIMER_PROBE);
        handle_ = cxstest::openOnlySimAdapter(cxstest::makeTempDir("lun-trace"), "sim", desc);
        LibrarySlot &slot = process.librarytable[handle_ >> 16];
        g_reportLuns = slot.entrypoints.ReportLUNsHandler;
        slot.entrypoints.ReportLUNsHandler = reportLunsThenSetLevel;
        ASSERT_EQ(HBA_STATUS_OK, HBA_GetAdapterAttributes(handle_, &adapter_));
        HBA_PORTATTRIBUTES disc{};
        ASSERT_EQ(HBA_STATUS_OK, HBA_GetDiscoveredPortAttributes(handle_, 0, 0, &disc));
        Publisher dumps;
        WalkContext ctx{"updateNative()", &dumps, &dumps, handle_, 0, 0, &adapter_, &port_, mappings_};
        std::string out = atLevel(c.before, [&] { discoverLuns(ctx, 0, disc); });
        const std::string list = "\tReported LUNs are:\n\n\tLun Entry #0 = " + word(1) +
                                 " 00000000;  SCSI Lun: 0:0:1 \n\tLun Entry #1 = " + word(2) +
                                 " 00000000;  SCSI Lun: 0:0:2 \n";
        EXPECT_EQ(out.find(list) != std::string::npos, c.printed) << out;
        EXPECT_EQ(out.find("Reported LUNs") != std::string::npos, c.printed) << out;
        TearDown();
        handle_ = 0;
    }
}

// A list that names one LUN twice (here with different bytes 4-7, which
// address nothing more) probes it and counts it once.
TEST_F(LunTrace, LunListedTwiceIsProbedOnce) {
    const json target = cxstest::simTarget(
        json::array({disk("0001000000000000"), disk("0002000000000000")}),
        {{"report_luns", {{"raw", "00000018 00000000 0001000000000000 0002000000000000 0001000000000001"}}}});
    std::string out = discover(cxstest::oneAdapterFabric(json::array({target}), kNoMappings), 3);
    EXPECT_EQ(cxstest::countOf(out, "for HBA 0, Port 0, Disc Port 0, LUN 0x" + word(1) + " ..."), 3u) << out;
    EXPECT_NE(out.find("\nupdateNative():Warning: DEVICE FW ISSUE: LUN 1 listed again in entry 2, not probed again\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\tReported LUNs are:\n\n\tLun Entry #0 = " + word(1) + " 00000000;  SCSI Lun: 0:0:1 "
                       "\n\tLun Entry #1 = " + word(2) + " 00000000;  SCSI Lun: 0:0:2 \n"),
              std::string::npos)
        << out;
}

json mappedDescription() {
    json maps = {{"mappings", json::array({{{"OSDeviceName", "/dev/sdb"},
                                             {"ScsiBusNumber", 0},
                                             {"ScsiTargetNumber", 1},
                                             {"ScsiOSLun", 0},
                                             {"PortWWN", kTarget},
                                             {"FcpLun", "0001000000000000"}}})}};
    return description(json::array({disk("0001000000000000")}), maps);
}

TEST_F(LunTrace, MappedPathLinesAtLevelTwo) {
    // The standard INQUIRY and the capacity read carry their command line at
    // level 6; the two serial INQUIRY commands carry theirs at level 2.
    std::string out = discover(mappedDescription(), 2);
    const std::string lun = "0x" + word(1);
    EXPECT_EQ(std::string(kLunZero) + "[SUCCESS]\n" + "[SUCCESS]\n" +
                  "\n** HBA_SendScsiInquiry() for HBA 0, Port 0, Disc Port 0, LUN " + lun + " ...[SUCCESS]\n" +
                  "\n** HBA_SendScsiInquiry() for HBA 0, Port 0, Disc Port 0, LUN " + lun + " ...[SUCCESS]\n" +
                  "[SUCCESS]\n\tLBA: 0x3FF\n\tBlkSz: 0x200\n"
                  "\tBlksPerMb: 0.00048810.5\n\tBlkCnt: 1024\n\tTotalMb: 0\n",
              out);
}

TEST_F(LunTrace, MappedPathOrderAtLevelSix) {
    std::string out = discover(mappedDescription(), 6);
    const std::string lun = "0x" + word(1);
    cxstest::expectInOrder(
        out, {"\n** HBA_SendReportLUNs() for HBA 0, Port 0, Disc Port 0, LUN 0x00000000 0x00000000...[SUCCESS]\n",
              "\n** HBA_SendScsiInquiry() for HBA 0, Port 0, Disc Port 0, LUN " + lun + " ...[SUCCESS]\n",
              "\tProduct ID is: DISK            \n", "\tUnique LUN Serial Number: ID-ONE\n",
              "\tUnit Serial Number: SER-1\n",
              "\n** HBA_SendReadCapacity() for HBA 0, Port 0, Disc Port 0, LUN " + lun + " ...[SUCCESS]\n",
              "\tLUNs accessible through this discovered port are:\n\n\tLun Entry #0 = " + lun +
                  ": SCSI Lun: 0:1:0 \n\t\tOSDeviceName:/dev/sdb\n"});
}

}  // namespace
