// The fabric's capture: CT frames as the fabric puts them on the wire,
// written to a pcap, read back by Wireshark's FCoE, FC and zone server
// dissectors (tshark) into the zone set the library encoded.
#include <cstdio>
#include <cstring>
#include <string>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "fab_ct.h"
#include "fab_frame.h"
#include "fab_pcap.h"
#include "gs3_test_fabric.h"

namespace {

using Bytes = std::vector<unsigned char>;
using gs3test::json;

// Collects the command's standard output. A command that cannot be started gives an empty string
// and the exit status is dropped, so a failure shows up only as text missing from the result.
std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool haveTshark() { return std::system("tshark -v >/dev/null 2>&1") == 0; }

using FabricCapture = gs3test::FabricTest;

TEST_F(FabricCapture, TsharkDecodesTheZoneSetTheLibrarySent) {
    if (!haveTshark()) GTEST_SKIP() << "tshark is not installed";
    start({{"zone_server", json::object()}});
    std::unique_ptr<ZoneManager> manager(new ZoneManager());
    ZoneSet *zs = new ZoneSet("prod_a");
    manager->setZoneSetActive(zs);
    Zone *zone = new Zone("host1_array");
    zs->addZone(zone);
    zone->addZoneMember(new ZoneMember("2000020000000A01"));
    zone->addZoneMember(new ZoneMember("500604843E4F1A2B"));
    ASSERT_TRUE(setActiveZoneSet(handle_, manager.get()).accepted());
    // Exactly one activation must have gone out. Its bytes, as the library encoded them, are what
    // the fabric code below is given.
    std::vector<gs3test::SentCt> sentCt = sent(0x0201);
    ASSERT_EQ(1u, sentCt.size());
    Bytes req = sentCt[0].bytes;

    // The fabric's answer, and its answer to a read of the active zone set.
    fab_state f;
    // The state starts zeroed, with no zone set active. Slot 0 then becomes the requesting port,
    // under the same address 0x010100 that the frames use.
    std::memset(&f, 0, sizeof f);
    f.np[0].used = 1;
    f.np[0].id = {0x010100, 0x2000020000000A01ULL, 0x1000020000000A01ULL};
    unsigned events = 0;
    Bytes accept(FAB_CT_ANSWER_MAX), active(FAB_CT_ANSWER_MAX);
    // The buffer is offered at full size, then cut to the length the call returns.
    accept.resize(fab_ct_serve(&f, &f.np[0], req.data(), req.size(), 1, accept.data(), accept.size(), &events));
    Bytes read = {1, 0, 0, 0, 0xFA, 3, 0, 0, 0x01, 0x15, 0, 0, 0, 0, 0, 0};
    // This read has to follow the activation on the same state, since it returns the zone set that
    // the activation stored.
    active.resize(fab_ct_serve(&f, &f.np[0], read.data(), read.size(), 1, active.data(), active.size(), &events));
    // Both answers are already in their own buffers, so the database can go before the frames are
    // built.
    fab_zonedb_free(&f.zones);

    // The last three bytes of the node's MAC are its FC address 01.01.00, behind the FCoE prefix
    // 0e:fc:00.
    const uint8_t enode[6] = {0x0e, 0xfc, 0x00, 0x01, 0x01, 0x00}, fcf[6] = {0x02, 0xcf, 0x5a, 0, 0, 1};
    std::string path = cxstest::makeTempDir("fabric-pcap") + "/ct.pcap";
    FILE *pcap = fab_pcap_open(path.c_str());
    ASSERT_NE(nullptr, pcap);
    // A frame only points at its addresses and payload, so the vectors must outlive the loop that
    // writes the capture.
    struct Frame {
        const uint8_t *dst, *src;
        fab_fc_header h;
        const Bytes *payload;
    } frames[] = {
        {fcf, enode, {0x02, 0x20, FAB_ADDR_MGMT, 0x010100, 0x290000, 0x1234, 0xffff}, &req},
        {enode, fcf, {0x03, 0x20, 0x010100, FAB_ADDR_MGMT, 0x990000, 0x1234, 0x5000}, &accept},
        {fcf, enode, {0x02, 0x20, FAB_ADDR_MGMT, 0x010100, 0x290000, 0x1235, 0xffff}, &read},
        {enode, fcf, {0x03, 0x20, 0x010100, FAB_ADDR_MGMT, 0x990000, 0x1235, 0x5001}, &active},
    };
    // The time grows by 1000 for each frame, which keeps the capture in the order of the exchange.
    uint64_t t = 1700000000000000ULL;
    for (const Frame &fr : frames) {
        uint8_t buf[4096];
        size_t n = fab_fcoe_build(buf, sizeof buf, fr.dst, fr.src, &fr.h, fr.payload->data(), fr.payload->size());
        ASSERT_GT(n, 0u);
        fab_pcap_write(pcap, buf, n, t += 1000);
    }
    // Closing flushes the buffered frames to disk, which must happen before tshark opens the file.
    std::fclose(pcap);

    std::string summary = run("tshark -r '" + path + "' 2>/dev/null");
    // An accept carries no command of its own. tshark can name the request in brackets only by
    // pairing the two through the exchange id they share, 0x1234 or 0x1235.
    cxstest::expectInOrder(summary, {"01.01.00 → ff.ff.fa", "Activate Zone Set Direct", "MSG_ACC (Activate Zone Set Direct)",
                                     "Get Active Zone Set", "MSG_ACC (Get Active Zone Set)"});
    std::string detail = run("tshark -r '" + path + "' -O fcoe,fcfzs 2>/dev/null");
    // One good CRC for each of the four frames.
    EXPECT_EQ(4u, cxstest::countOf(detail, "[CRC Status: Good]"));
    EXPECT_EQ(0u, cxstest::countOf(detail, "Malformed"));
    // The request and the fabric's read-back, field by field.
    for (const char *opcode : {"Opcode: Activate Zone Set Direct (0x0201)", "Opcode: MSG_ACC (0x8002)\n    Maximum/Residual Size: 0\n    Zone Set Name"}) {
        SCOPED_TRACE(opcode);
        // Both accepts have opcode 0x8002, but only the answer to the read goes on with a zone set
        // name. The longer search string therefore passes over the activation's accept.
        size_t at = detail.find(opcode);
        ASSERT_NE(std::string::npos, at);
        cxstest::expectInOrder(detail.substr(at),
                               {"Zone Set Name: prod_a", "Number of Zones: 1", "Zone Name: host1_array",
                                "Number of Zone Member Attribute Entries: 2", "N_Port WWN (0x01)",
                                "(20:00:02:00:00:00:0a:01)", "N_Port WWN (0x01)", "(50:06:04:84:3e:4f:1a:2b)"});
    }
}

}  // namespace
