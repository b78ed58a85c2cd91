// A small instance of the scale run (tools/scale/measure runs the large
// ones): getAdapters then update of a port that sees 8 remote ports of 16
// disks each, in a separate java -Xcheck:jni process through the host
// driver. Every pair arrives, in order, and the JVM reports no JNI misuse.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_driver.h"
#include "test_support.h"

using json = nlohmann::json;

namespace {

// Serves both as the port's PortWWN in the fabric and as the argument of update, so the two have
// to stay equal.
const char kLocalPort[] = "210000E08B0A1B00";
// These give 8 * 16 = 128 disks. The total of 1440 pairs in the test is a literal and must be
// recalculated when either changes.
constexpr int kRemotes = 8, kLuns = 16;

// The buffer holds 16 digits and the terminating null. Zero padding keeps small values at full
// width.
std::string hex16(unsigned long long value) {
    char text[17];
    snprintf(text, sizeof text, "%016llX", value);
    return text;
}

// Shared by the fabric and the checks, so each disk has a distinct expected value: disk 3 of
// remote port 2 is "SN-2-3".
std::string serial(int d, int l) { return "SN-" + std::to_string(d) + "-" + std::to_string(l); }

json scaleFabric() {
    json discovered = json::array();
    for (int d = 0; d < kRemotes; ++d) {
        json units = json::array();
        // Serial and last_lba vary with the indexes so that pairs delivered for the wrong disk can
        // be noticed; last_lba runs from 1023 to 1038 within a port.
        for (int l = 0; l < kLuns; ++l)
            units.push_back({{"inquiry", {{"type", 0}, {"vendor", "ACME"}, {"product", "DISK"}, {"revision", "0001"}}},
                             {"vpd80", serial(d, l)},
                             {"vpd83", json::array({{{"codeset", 2}, {"type", 1}, {"id", "ID-" + serial(d, l)}}})},
                             {"capacity", {{"last_lba", 1023 + l}, {"block_size", 512}}}});
        // Remote ports are 0x100 apart and each port name is its node name plus one: d = 3 gives
        // 5006048400000300 and 5006048400000301.
        discovered.push_back({{"attributes",
                               {{"NodeWWN", hex16(0x5006048400000000ULL + 0x100ULL * d)},
                                {"PortWWN", hex16(0x5006048400000001ULL + 0x100ULL * d)},
                                {"PortState", 2}}},
                              {"luns", units}});
    }
    json zones = json::array();
    // Member names encode zone and position: zone 1, member 2 is 2000000000001002. Zone 0 starts
    // at 2000000000000000, which the last check of the test looks for.
    for (int z = 0; z < 4; ++z) {
        json members = json::array();
        for (int k = 0; k < 5; ++k) members.push_back(hex16(0x2000000000000000ULL + 0x1000ULL * z + k));
        zones.push_back({{"name", "zone" + std::to_string(z)}, {"members", members}});
    }
    json element = {{"name", "100000051E000001"}, {"type", 1}, {"fabric_name", "100000051E000000"}, {"domain", 1}};
    // The "fabric" value has to equal the key under "fabrics" below, as it is what ties this port
    // to the elements and zones.
    json port = {{"attributes", {{"NodeWWN", "200000E08B0A1B00"}, {"PortWWN", kLocalPort}, {"PortState", 2}}},
                 {"fabric", "fabA"},
                 {"discovered", discovered}};
    json adapter = {{"name", "QLogic-QLA2340-0"},
                    {"attributes",
                     {{"Manufacturer", "QLogic Corporation"}, {"NodeWWN", "200000E08B0A1B00"}, {"Model", "QLA2340"},
                      {"DriverVersion", "8.00.02"}}},
                    {"status", {{"GetFcpTargetMapping", 2}}},  // every disk the direct path
                    {"ports", json::array({port})}};
    // json::array keeps a one-element list an array; plain braces around a single json value may
    // be taken as a copy of that value.
    return {{"adapters", json::array({adapter})},
            {"fabrics",
             {{"fabA",
               {{"elements", json::array({element})},
                {"zone_server", {{"active", {{"name", "zsScale"}, {"zones", zones}}}}}}}}}};
}

TEST(E2eScaleTest, EveryPairOfEightRemotePortsOfSixteenDisksArrives) {
    const std::string dir = cxstest::makeTempDir("e2e-scale");
    const std::string lib = cxstest::installSimHba(dir, "simScale", scaleFabric());
    cxstest::writeHbaConf(CXS_TESTCOPY_HBA_CONF, {{"simScale", lib}});

    // The order matters: update walks after getAdapters has run, and map comes last so that it
    // prints what the update left behind.
    cxstest::HostRun run = cxstest::runHostDriver(CXS_TESTCOPY_LIBRARY,
                                                  {"getAdapters", std::string("update ") + kLocalPort, "map"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(cxstest::jniWarningsIn(run.out), "");
    EXPECT_EQ(cxstest::jniWarningsIn(run.err), "");
    // Stricter than the JNI check above: any output on the error stream fails the test.
    EXPECT_EQ(run.err, "");

    std::vector<std::string> headers, a, p, l, m;
    // Sorts lines by their four-character prefix and keeps arrival order within each kind, which
    // the index arithmetic below needs. Indented lines of another kind are dropped, unindented
    // ones count as headers.
    for (const std::string &line : run.results) {
        const std::string kind = line.substr(0, 4);
        if (kind == "  A ") a.push_back(line.substr(4));
        else if (kind == "  P ") p.push_back(line.substr(4));
        else if (kind == "  L ") l.push_back(line.substr(4));
        else if (kind == "  M ") m.push_back(line.substr(4));
        else if (line.compare(0, 2, "  ") != 0) headers.push_back(line);
    }
    EXPECT_THAT(headers, ::testing::ElementsAre("getAdapters rc=0", "update rc=0", "map"));
    // The adapter: NOA, 14 attributes, A_LAST. The local port: 16
    // attributes; each remote port 15 and its LUN count. Each disk 10.
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(p.size(), 16u + kRemotes * 16u);
    // 8 * 16 * 10 = 1280 pairs. This is an ASSERT because the loops below index l without further
    // bounds checks.
    ASSERT_EQ(l.size(), static_cast<size_t>(kRemotes) * kLuns * 10);
    EXPECT_EQ(a.size() + p.size() + l.size(), 1440u);

    // Every disk's pairs in order, with its own serial and address.
    static const char *const kTags[] = {"S_DT", "S_VN", "S_PID", "S_FWR", "S_TIM",
                                        "S_SN", "S_UNITSN", "S_LUN", "S_LBA", "S_BS"};
    // Mismatches are counted and reported once, since one missing or shifted pair could otherwise
    // print a failure for nearly every later line. A single pair can count twice, for its tag and
    // for its value.
    size_t wrong = 0;
    for (int d = 0; d < kRemotes; ++d) {
        for (int u = 0; u < kLuns; ++u) {
            // Disks follow each other port by port with ten pairs each: d = 2, u = 3 starts at (2
            // * 16 + 3) * 10 = 350.
            const size_t at = (static_cast<size_t>(d) * kLuns + u) * 10;
            const std::string suffix = "_A0P0DP" + std::to_string(d) + "L" + std::to_string(u);
            // The extra character compared is the "=", which keeps L1 from matching L10.
            for (int t = 0; t < 10; ++t)
                if (l[at + t].compare(0, strlen(kTags[t]) + suffix.size() + 1, kTags[t] + suffix + "=") != 0) ++wrong;
            // Offsets 6, 7 and 8 are the positions of S_UNITSN, S_LUN and S_LBA in kTags, so
            // reordering that table means changing them too.
            if (l[at + 6] != "S_UNITSN" + suffix + "=" + serial(d, u)) ++wrong;
            if (l[at + 7] != "S_LUN" + suffix + "=0:" + std::to_string(d) + ":" + std::to_string(u)) ++wrong;
            if (l[at + 8] != "S_LBA" + suffix + "=" + std::to_string(1023 + u)) ++wrong;
        }
        // The LUN count is looked up anywhere among the P pairs; its position within the port's
        // group is not checked.
        const std::string nol = "NOL_A0P0DP" + std::to_string(d) + "=" + std::to_string(kLuns);
        EXPECT_NE(std::find(p.begin(), p.end(), nol), p.end()) << nol;
    }
    EXPECT_EQ(wrong, 0u);
    // Only the beginning is matched: the active set's name, its first zone and that zone's first
    // member.
    EXPECT_THAT(m, ::testing::Contains(::testing::StartsWith("GS3_ACTIVEZONING=[[zsScale, [zone0, 2000000000000000,")));
}

}  // namespace
