// The walk's checks of each discovered port against the local port, and the
// count line that opens a port's discovered ports, run without a host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cxsniahba_natives.h"
#include "snia_util_trace.h"
#include "test_support.h"

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

namespace {

const char kLocalNodeLine[] =
    "** ERROR IN LOCAL HBA HW or SW: Discovered Port's Node Name same as Local HBA's Node Name!\n";
const char kSelfNodeLine[] = "** ERROR IN HBA HW or SW: Discovered Port's Node Name same as it's Port Name!\n";

json remote(const std::string &node, const std::string &wwn) {
    return {{"attributes", {{"NodeWWN", node}, {"PortWWN", wwn}, {"PortState", 2}}}};
}

class DiscoveredPortChecks : public ::testing::Test {
protected:
    void SetUp() override { savedLevel_ = process.dflag.load(); }
    void TearDown() override {
        process.dflag.store(savedLevel_);
        gTestApp = 0;
    }

    // One adapter whose node WWN is 200000E08B0000A0 and one port with the
    // given node and port WWNs and discovered ports.
    void install(const std::string &portNode, const std::string &portWwn, const json &discovered) {
        std::string dir = cxstest::makeTempDir("r2-review");
        json adapter = {{"name", "QLogic-QLA2340-0"},
                        {"attributes", {{"Manufacturer", "QLogic Corporation"}, {"NodeWWN", "200000E08B0000A0"}}},
                        {"ports",
                         json::array({{{"attributes", {{"NodeWWN", portNode}, {"PortWWN", portWwn}, {"PortState", 2}}},
                                       {"discovered", discovered}}})}};
        cxstest::installAndListSimHba(dir, "simR2", {{"adapters", json::array({adapter})}});
        cxstest::resetAdapterTable();
    }

    std::string run(int level) {
        gTestApp = 1;
        process.dflag.store(level);
        jint rc = -2;
        std::string out = cxstest::captureStdout(
            [&] { rc = updateNative(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1); });
        process.dflag.store(savedLevel_);
        EXPECT_EQ(rc, 0);
        return out;
    }

    // The part of the trace that belongs to discovered port d.
    static std::string segmentOf(const std::string &out, unsigned int d) {
        const std::string start = "Disc Port " + std::to_string(d) + " ...";
        const std::string next = "Disc Port " + std::to_string(d + 1) + " ...";
        size_t from = out.find(start);
        if (from == std::string::npos) return std::string();
        size_t to = out.find(next, from);
        if (to == std::string::npos) to = out.find("\n** HBA_CloseAdapter(", from);
        return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }

private:
    int savedLevel_ = 0;
};

// The local port names itself as its node and the adapter's node differs, so
// the port takes the adapter's node WWN; the discovered ports are checked
// against that replaced value, each warning for its own port only.
TEST_F(DiscoveredPortChecks, EachWarningNamesItsOwnDiscoveredPort) {
    install("210000E08B0000A0", "210000E08B0000A0",
            json::array({remote("200000E08B0000A0", "5006048400000A01"),    // the adapter's (replaced) node
                         remote("210000E08B0000A0", "5006048400000A02"),    // the node before the replacement
                         remote("5006048400000A03", "5006048400000A03"),    // its own port WWN as node
                         remote("5006048400000AF4", "5006048400000A04")}));  // nothing wrong
    std::string out = run(2);
    ASSERT_THAT(out, HasSubstr("** updateNative():NOTE: Changing Node WWN in Port Attributes to match Adapter "
                               "Attributes.\n"));
    struct Case {
        unsigned int d;
        bool localNode, selfNode;
    };
    const Case cases[] = {{0, true, false}, {1, false, false}, {2, false, true}, {3, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("discovered port " + std::to_string(c.d));
        std::string segment = segmentOf(out, c.d);
        ASSERT_FALSE(segment.empty());
        EXPECT_EQ(cxstest::countStarts(segment, kLocalNodeLine), c.localNode ? 1u : 0u);
        EXPECT_EQ(cxstest::countStarts(segment, kSelfNodeLine), c.selfNode ? 1u : 0u);
        // The warnings do not stop anything: the port is dumped after them.
        EXPECT_THAT(segment, HasSubstr("\n\tPORT Attributes for HBA 0, Port 0, DiscoveredPort " +
                                       std::to_string(c.d) + "\n\n"));
    }
}

// The warnings are level-1 lines; the discovered port count is a level-5 line.
TEST_F(DiscoveredPortChecks, LevelsOfTheWarningsAndTheCountLine) {
    install("200000E08B0000A0", "210000E08B0000A0",
            json::array({remote("200000E08B0000A0", "5006048400000A11"),
                         remote("5006048400000A12", "5006048400000A12"), remote("5006048400000AF3", "5006048400000A13")}));
    struct Case {
        int level;
        bool warnings, count;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {4, true, false}, {5, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        std::string out = run(c.level);
        EXPECT_EQ(cxstest::countStarts(out, kLocalNodeLine), c.warnings ? 1u : 0u);
        EXPECT_EQ(cxstest::countStarts(out, kSelfNodeLine), c.warnings ? 1u : 0u);
        EXPECT_EQ(cxstest::countStarts(out, "\n***>> NUMBER OF DISCOVERED PORTS: 3\n"), c.count ? 1u : 0u);
    }
}

}  // namespace
