// LUN discovery through updateNative with real host objects and a simulated
// adapter: the S_ keys byte for byte and in order, the mapped and the direct
// path, serial page order per vendor, capacity by device type, the LUN list
// count rules, pass-through drivers on Linux (and, through a test device,
// their host route), and a host that throws.
#include "discovery_run.h"
#include "jvm_fixture.h"
#include "test_support.h"

#include <gmock/gmock.h>

#include <pthread.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cxsniahba_natives.h"
#include "cxsniahba_scsi.h"
#include "os_special.h"
#include "snia_util_trace.h"

using ::testing::HasSubstr;
using ::testing::Not;
using json = nlohmann::json;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// description() gives this WWN to the adapter's one port and run() passes it to runUpdateNative,
// so the two must stay equal.
const char kLocalPort[] = "210000E08B0A1B2C";
// Default port of mapping() and the port that inquiriesOf() looks for; commands to a unit behind
// another WWN are not counted there.
const char kTarget[] = "500604843E4F1A2B";

// The page 0x83 identifier is in lower case on purpose: the catalogue test expects it published as
// 60060160ABCDEF01, which shows the conversion to upper case.
json emcSymmetrix() {
    return {{"lun", "0001000000000000"},
            {"inquiry", {{"type", 0}, {"vendor", "EMC"}, {"product", "SYMMETRIX"}, {"revision", "5670"}}},
            {"vpd80", "HK1234567890"},
            {"vpd83", json::array({{{"codeset", 1}, {"type", 3}, {"id", "60060160abcdef01"}}})},
            {"capacity", {{"last_lba", 4194303}, {"block_size", 512}}}};
}

// Both serial pages carry the LUN text behind a different prefix, so a test can tell which page a
// published serial came from: LUN 0001000000000000 gives SER-0001000000000000 on page 0x80 and
// ID-0001000000000000 on page 0x83.
json unit(const char *lun, int type, const char *vendor, const char *product) {
    return {{"lun", lun},
            {"inquiry", {{"type", type}, {"vendor", vendor}, {"product", product}, {"revision", "0001"}}},
            {"vpd80", std::string("SER-") + lun},
            {"vpd83", json::array({{{"codeset", 2}, {"type", 1}, {"id", std::string("ID-") + lun}}})},
            {"capacity", {{"last_lba", 1023}, {"block_size", 512}}}};
}

// One row of the adapter's mapping table. The host's bus, target and LUN numbers are independent
// of the FCP LUN: bus 1, target 2, LUN 3 is published as S_LUN "1:2:3", whatever fcpLun says.
json mapping(const char *osName, int bus, int tgt, int lun, const char *fcpLun, const char *port = kTarget) {
    return {{"OSDeviceName", osName}, {"ScsiBusNumber", bus}, {"ScsiTargetNumber", tgt}, {"ScsiOSLun", lun},
            {"NodeWWN", "500604843E4F1A2A"}, {"PortWWN", port},  {"FcpLun", fcpLun}};
}

json remote(const char *port, const json &luns, const json &extra = json::object()) {
    json d = {{"attributes", {{"NodeWWN", "500604843E4F1A2A"}, {"PortWWN", port}, {"PortState", 2}}},
              {"luns", luns}};
    // A key in extra replaces the whole value of the same name and is not merged into it; passing
    // "attributes" here would drop the port's WWN and state.
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    return d;
}

// One adapter, one port, the given discovered ports; keys go into the
// adapter's description (mappings, driver version, statuses).
json description(const json &discovered, const json &adapterKeys = json::object(),
                 const char *driverVersion = "8.00.02") {
    // The arrays are spelled json::array because nlohmann reads a plain brace list as an object
    // when each element is a two-item list starting with a string.
    json adapter = {{"name", "QLogic-QLA2340-0"},
                    {"attributes",
                     {{"Manufacturer", "QLogic Corporation"},
                      {"NodeWWN", "200000E08B0A1B2C"},
                      {"DriverVersion", driverVersion}}},
                    {"ports", json::array({{{"attributes",
                                             {{"NodeWWN", "200000E08B0A1B2C"}, {"PortWWN", kLocalPort}, {"PortState", 2}}},
                                            {"discovered", discovered}}})}};
    // As in remote(), a key replaces the whole value: an "attributes" key would also discard
    // driverVersion, which is why the driver version has a parameter of its own.
    for (auto it = adapterKeys.begin(); it != adapterKeys.end(); ++it) adapter[it.key()] = it.value();
    return {{"adapters", json::array({adapter})}};
}

// An adapter that returns no mapping table (an empty table is a table).
const json kNoMappings = {{"status", {{"GetFcpTargetMapping", 2}}}};

// Stays an aggregate with a public base, because run() fills it with a brace list of the base part
// and then the journal; a constructor added here would break that.
struct Result : cxstest::DiscoveryRun {
    std::vector<std::string> journal;
};

// Fixture of all tests below. A test describes an adapter, hands it to run(), and compares the
// published keys with the commands the simulated library noted in its journal.
class LunsTest : public JvmTest {
protected:
    // The base class goes first. The trace level and gTestApp are process-wide, so they are set
    // for each test here and put back in TearDown.
    void SetUp() override {
        JvmTest::SetUp();
        saved_ = process.dflag.load();
        process.dflag.store(0);
        gTestApp = 1;  // no fabric report: these descriptions have no fabric
    }
    void TearDown() override {
        process.dflag.store(saved_);
        gTestApp = 0;
        JvmTest::TearDown();
    }

    // Installs the description as the simulated library, enumerates adapters, then runs
    // updateNative and collects its keys and journal. It may be called several times in one test,
    // as the table-driven tests do. A lunThrowAfter of 3 lets the host take two LUN entries and
    // throw at the third; the default, -1, is used where no throw is wanted.
    Result run(const json &desc, int level = 0, int lunThrowAfter = -1) {
        std::string dir = cxstest::makeTempDir("luns");
        library_ = cxstest::installAndListSimHba(dir, "simL", desc);
        cxstest::resetAdapterTable();
        // The local frame frees the list made for the enumeration, so that tests calling run() in
        // a loop don't pile up local references. PushLocalFrame returns 0 on success and a
        // negative number on failure.
        EXPECT_EQ(env->PushLocalFrame(cxstest::kTestFrameCapacity), 0);
        // Must come before updateNative: the enumeration records the adapter that the walk then
        // checks.
        EXPECT_EQ(getAdaptersNative(env, nullptr, cxstest::newArrayList()), 0);
        env->PopLocalFrame(nullptr);
        // Drops what the enumeration wrote, so that the command counts in the tests cover the
        // updateNative walk alone.
        cxstest::clearJournal(library_);
        Result r{cxstest::runUpdateNative(env, kLocalPort, level, {-1, -1, lunThrowAfter}), {}};
        r.journal = cxstest::readJournal(library_);
        return r;
    }

    // Set by each run() and needed to clear and read the journal of the library installed last.
    std::string library_;

private:
    int saved_ = 0;
};

// Returns the first match. The marker for an absent key differs from the empty string, since a key
// can be published with an empty value, and SecondSerialNeverCarriesTheFirstPagesText depends on
// that difference.
std::string value(const Pairs &pairs, const std::string &key) {
    for (const auto &p : pairs)
        if (p.first == key) return p.second;
    return "(missing)";
}

bool has(const Pairs &pairs, const std::string &key) { return value(pairs, key) != "(missing)"; }

// Keeps the published order, so the result can be compared with an ordered list, and a surplus or
// repeated key with the prefix makes the comparison fail.
Pairs only(const Pairs &pairs, const std::string &prefix) {
    Pairs out;
    for (const auto &p : pairs)
        if (p.first.compare(0, prefix.size(), prefix) == 0) out.push_back(p);
    return out;
}

// The journal lines of one operation, in sending order. The blank is part of the comparison, so an
// operation whose name merely starts with op does not match.
std::vector<std::string> sent(const Result &r, const std::string &op) {
    std::vector<std::string> out;
    for (const std::string &line : r.journal)
        if (line.compare(0, op.size() + 1, op + " ") == 0) out.push_back(line);
    return out;
}

// Counts standard and page inquiries alike. A unit that is fully probed gives 3: the standard
// INQUIRY and the two serial pages. The blanks around the LUN make it match as a whole word.
size_t inquiriesOf(const Result &r, const std::string &lun) {
    size_t n = 0;
    for (const std::string &line : sent(r, "SendScsiInquiry"))
        if (line.find(std::string(kTarget) + " " + lun + " ") != std::string::npos) ++n;
    return n;
}

// Pins the full key list of a disk. Vendor and product keep the blanks that pad them to 8 and 16
// characters, and S_LUN comes from the mapping's bus, target and OS LUN, not from the FCP LUN.
TEST_F(LunsTest, MappedUnitPublishesTheWholeCatalogueInOrder) {
    Result r = run(description(json::array({remote(kTarget, json::array({emcSymmetrix()}))}),
                               {{"mappings", json::array({mapping("/dev/sdb", 0, 1, 0, "0001000000000000")})}}));
    EXPECT_EQ(0, r.rc);
    const Pairs want = {{"S_DT_A0P0DP0L0", "0"},
                        {"S_VN_A0P0DP0L0", "EMC     "},
                        {"S_PID_A0P0DP0L0", "SYMMETRIX       "},
                        {"S_FWR_A0P0DP0L0", "5670"},
                        {"S_TIM_A0P0DP0L0", "  0"},
                        {"S_SN_A0P0DP0L0", "HK1234567890"},
                        {"S_UNITSN_A0P0DP0L0", "60060160ABCDEF01"},
                        {"S_OSNAME_A0P0DP0L0", "/dev/sdb"},
                        {"S_LUN_A0P0DP0L0", "0:1:0"},
                        {"S_LBA_A0P0DP0L0", "4194303"},
                        {"S_BS_A0P0DP0L0", "512"}};
    // The latency in S_TIM varies from run to run, so it has to be settled to the fixed text in
    // want before the lists are compared.
    cxstest::settleLatencies(&r.luns);
    // Comparing whole vectors checks order as well as content: a key that is moved, added or
    // published twice fails here.
    EXPECT_EQ(want, r.luns);
    EXPECT_EQ((Pairs{{"NOL_A0P0DP0", "1"}}), only(r.ports, "NOL_"));
}

TEST_F(LunsTest, MappedPathSkipsALunTheHostHasNotMapped) {
    json luns = json::array({unit("0001000000000000", 0, "ACME", "DISK"), unit("0002000000000000", 0, "ACME", "DISK"),
                             unit("0003000000000000", 0, "ACME", "DISK")});
    // LUN 2 is not mapped; LUN 3 is mapped, but for another target.
    json maps = json::array({mapping("/dev/sdb", 0, 1, 0, "0001000000000000"),
                             mapping("/dev/sdc", 0, 2, 0, "0003000000000000", "5006048400000000")});
    Result r = run(description(json::array({remote(kTarget, luns)}), {{"mappings", maps}}));
    EXPECT_EQ("/dev/sdb", value(r.luns, "S_OSNAME_A0P0DP0L0"));
    EXPECT_FALSE(has(r.luns, "S_DT_A0P0DP0L1"));
    EXPECT_EQ("1", value(r.ports, "NOL_A0P0DP0"));
    // Zero inquiries show that the mapping table is consulted before a unit is addressed; the unit
    // is not probed first and dropped afterwards.
    EXPECT_EQ(0u, inquiriesOf(r, "0002000000000000"));
    EXPECT_EQ(0u, inquiriesOf(r, "0003000000000000"));
}

// The raw reply has a list length of 8, hence one entry, 0001000000000000. Its first four bytes,
// 00010000, are also those of both mapped FCP LUNs, which differ in the last byte.
TEST_F(LunsTest, MappedSearchGoesOnToTheNextMatchingEntry) {
    // Both mappings match the listed LUN's first four bytes; only the second
    // one's FCP LUN addresses a unit.
    json target = remote(kTarget, json::array({unit("0001000000000001", 0, "ACME", "DISK")}),
                         {{"report_luns", {{"raw", "00000008 00000000 0001000000000000"}}}});
    json maps = json::array({mapping("/dev/sdx", 0, 9, 9, "0001000000000009"),
                             mapping("/dev/sdb", 0, 1, 0, "0001000000000001")});
    Result r = run(description(json::array({target}), {{"mappings", maps}}));
    EXPECT_EQ("1", value(r.ports, "NOL_A0P0DP0"));
    EXPECT_EQ("/dev/sdb", value(r.luns, "S_OSNAME_A0P0DP0L0"));
    EXPECT_EQ("0:1:0", value(r.luns, "S_LUN_A0P0DP0L0"));
    // One failed INQUIRY ends the attempt with the first mapping; the three on the next line are
    // the standard INQUIRY and both serial pages of the unit that answers.
    EXPECT_EQ(1u, inquiriesOf(r, "0001000000000009"));
    EXPECT_EQ(3u, inquiriesOf(r, "0001000000000001"));
}

// Without a mapping table, S_LUN ends in the index of the discovered port and a running number of
// the units found. FC LUN 0001 on port 4 therefore becomes 0:4:0, because the unconnected entry
// before it uses up no number.
TEST_F(LunsTest, DirectPathNumbersFoundLunsPerDiscoveredPort) {
    // Discovered port 4 lists an unconnected LUN first, then three units.
    json unconnected = {{"lun", "0000000000000000"}, {"inquiry", {{"qualifier", 3}, {"type", 31}, {"vendor", "ACME"}}}};
    json luns = json::array({unconnected, unit("0001000000000000", 1, "ACME", "TAPE"),
                             unit("0002000000000000", 1, "ACME", "TAPE"), unit("0003000000000000", 1, "ACME", "TAPE")});
    json remotes = json::array();
    // Four ports without units push the real target to index 4. Fourteen fixed digits plus two
    // from k make the 16 digits of a WWN, and the 17th byte of the buffer holds the terminator.
    for (int k = 0; k < 4; ++k) {
        char wwn[17];
        snprintf(wwn, sizeof wwn, "50060484000000%02X", k);
        remotes.push_back(remote(wwn, json::array()));
    }
    remotes.push_back(remote(kTarget, luns));
    Result r = run(description(remotes, kNoMappings));
    EXPECT_EQ("0:4:0", value(r.luns, "S_LUN_A0P0DP4L0"));
    EXPECT_EQ("0:4:1", value(r.luns, "S_LUN_A0P0DP4L1"));
    EXPECT_EQ("0:4:2", value(r.luns, "S_LUN_A0P0DP4L2"));
    EXPECT_FALSE(has(r.luns, "S_DT_A0P0DP4L3"));
    EXPECT_EQ("3", value(r.ports, "NOL_A0P0DP4"));
    // A port where no unit was found still gets a count of "0"; compare
    // ReportLunsFailureGivesNoCount, where the key is absent.
    EXPECT_EQ("0", value(r.ports, "NOL_A0P0DP0"));
    // The OS device name comes from the mapping table, so the direct path has none to publish.
    EXPECT_FALSE(has(r.luns, "S_OSNAME_A0P0DP4L0"));
}

TEST_F(LunsTest, SequentialDeviceOnTheMappedPathGetsNoCapacity) {
    Result r = run(description(json::array({remote(kTarget, json::array({unit("0001000000000000", 1, "ACME", "TAPE")}))}),
                               {{"mappings", json::array({mapping("/dev/st0", 1, 2, 3, "0001000000000000")})}}));
    std::vector<std::string> keys;
    for (const auto &p : r.luns) keys.push_back(p.first);
    // The exact list shows that S_LBA and S_BS are missing while the nine other keys keep their
    // order.
    EXPECT_EQ((std::vector<std::string>{"S_DT_A0P0DP0L0", "S_VN_A0P0DP0L0", "S_PID_A0P0DP0L0", "S_FWR_A0P0DP0L0",
                                        "S_TIM_A0P0DP0L0", "S_SN_A0P0DP0L0", "S_UNITSN_A0P0DP0L0",
                                        "S_OSNAME_A0P0DP0L0", "S_LUN_A0P0DP0L0"}),
              keys);
    EXPECT_EQ("1", value(r.luns, "S_DT_A0P0DP0L0"));
    EXPECT_EQ("1:2:3", value(r.luns, "S_LUN_A0P0DP0L0"));
    // The capacity command is not sent at all to a type 1 device, rather than sent and its answer
    // ignored.
    EXPECT_TRUE(sent(r, "SendReadCapacity").empty());
}

// vendor and product go into the simulated INQUIRY; vn and pid are the texts expected back.
// symmetrix says that page 0x80 feeds S_SN and page 0x83 S_UNITSN; otherwise the two are swapped.
struct SerialCase {
    const char *name;
    const char *vendor, *product;
    const char *vn, *pid;
    bool symmetrix;
};

class SerialOrder : public LunsTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialOrder, FollowsTheVendorFamily) {
    const SerialCase &c = GetParam();
    Result r = run(description(json::array({remote(kTarget, json::array({unit("0001000000000000", 0, c.vendor, c.product)}))}),
                               kNoMappings));
    EXPECT_EQ(c.vn, value(r.luns, "S_VN_A0P0DP0L0"));
    EXPECT_EQ(c.pid, value(r.luns, "S_PID_A0P0DP0L0"));
    // unit() marks the page in the serial's prefix, so these two lines show which page ended up
    // under which key.
    EXPECT_EQ(c.symmetrix ? "SER-0001000000000000" : "ID-0001000000000000", value(r.luns, "S_SN_A0P0DP0L0"));
    EXPECT_EQ(c.symmetrix ? "ID-0001000000000000" : "SER-0001000000000000", value(r.luns, "S_UNITSN_A0P0DP0L0"));
    // The pages are asked in that order too.
    std::vector<std::string> inq = sent(r, "SendScsiInquiry");
    // An assertion, not an expectation, because inq[2] and inq[3] are read next. Two other INQUIRY
    // commands precede the serial pages in the journal.
    ASSERT_GE(inq.size(), 4u);
    // The journal shows the page code in decimal after the page flag 1: 128 is page 0x80 and 131
    // is page 0x83.
    EXPECT_THAT(inq[2], HasSubstr(c.symmetrix ? " 1 128" : " 1 131"));
    EXPECT_THAT(inq[3], HasSubstr(c.symmetrix ? " 1 131" : " 1 128"));
}

// HITACHI with product SYMMETRIX shows that the product alone does not select the Symmetrix order.
// DGC is published as EMC and CLARiiON, without padding. The names become part of the test names,
// where gtest allows letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Vendors, SerialOrder,
    ::testing::Values(SerialCase{"Symmetrix", "EMC", "SYMMETRIX", "EMC     ", "SYMMETRIX       ", true},
                      SerialCase{"Clariion", "DGC", "RAID 5", "EMC", "CLARiiON", false},
                      SerialCase{"OtherVendorSymmetrixProduct", "HITACHI", "SYMMETRIX", "HITACHI ", "SYMMETRIX       ",
                                 false},
                      SerialCase{"Other", "SEAGATE", "ST336704FC", "SEAGATE ", "ST336704FC      ", false}),
    [](const ::testing::TestParamInfo<SerialCase> &info) { return std::string(info.param.name); });

TEST_F(LunsTest, InquiryTextsAreCheckedOnTheirWayToTheHost) {
    // Texts found seven-bit while they are copied go to the JVM as they are;
    // any other byte still gets the repair: a valid two-byte form stays, a
    // byte that starts no form becomes "?".
    const struct {
        // In the rows below, a literal such as "0\xC3\xA9" "1" is split because a hex escape takes
        // in all hex digits after it; unsplit, the 1 would become part of the last escape.
        const char *name;
        std::string vendor, product, revision;  // the reply's fields, padded
        const char *vn, *pid, *fwr;
    } cases[] = {
        {"seven-bit", "ACME    ", "DISK            ", "0001", "ACME    ", "DISK            ", "0001"},
        {"two-byte form", "AC\xC3\xA9    ", "D\xC3\xA9SK           ", "0\xC3\xA9" "1", "AC\xC3\xA9    ",
         "D\xC3\xA9SK           ", "0\xC3\xA9" "1"},
        {"bad bytes", "\xFF" "CME    ", "DIS\x80            ", "00\xC3" "1", "?CME    ", "DIS?            ", "00?1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The three fields are laid end to end in the reply, so one of the wrong length would
        // shift those after it. The sizes count bytes: a two-byte form takes two places of its
        // field.
        ASSERT_EQ(8u, c.vendor.size());
        ASSERT_EQ(16u, c.product.size());
        ASSERT_EQ(4u, c.revision.size());
        const std::string fields = c.vendor + c.product + c.revision;
        // Eight header bytes. The fifth, 0x1f, is the additional length: 31 bytes after it make 36
        // in all, which is the header plus the 28 bytes of the three fields.
        std::string hex = "000005021f000000";  // type 0, then the header up to the vendor field
        static const char digits[] = "0123456789abcdef";
        // The byte has to be unsigned: where char is signed, 0xC3 would be negative and b >> 4
        // would index before the table. As it is, 0xC3 gives "c" and "3".
        for (unsigned char b : fields) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        json lun = unit("0001000000000000", 0, "X", "Y");
        // Replaces the whole inquiry object, so the X and Y passed to unit() never reach the
        // reply.
        lun["inquiry"] = {{"raw", hex}};
        Result r = run(description(json::array({remote(kTarget, json::array({lun}))}), kNoMappings));
        EXPECT_EQ(c.vn, value(r.luns, "S_VN_A0P0DP0L0"));
        EXPECT_EQ(c.pid, value(r.luns, "S_PID_A0P0DP0L0"));
        EXPECT_EQ(c.fwr, value(r.luns, "S_FWR_A0P0DP0L0"));
        EXPECT_EQ("0", value(r.luns, "S_DT_A0P0DP0L0"));
    }
}

TEST_F(LunsTest, OsDeviceNamesAreCheckedOnTheirWayToTheHost) {
    // A name of other than seven-bit bytes still gets the repair; one that
    // fills its field is read to the field's end, where the last sequence
    // may be cut (its lead byte becomes "?").
    std::string filled;
    // 85 times three bytes is 255, so in a field of 256 bytes the last one is a lone lead byte
    // 0xC3, which is published as "?". The plain name below fills the field evenly: 32 times 8
    // bytes.
    for (int k = 0; k < 85; ++k) filled += "\xC3\xA9x";
    filled += "?";
    const struct {
        const char *name;
        const char *osName;
        bool fill;
        std::string published;
    } cases[] = {
        {"seven-bit", "/dev/sdb", false, "/dev/sdb"},
        {"two-byte form", "/dev/disk\xC3\xA9", false, "/dev/disk\xC3\xA9"},
        {"seven-bit filling the field", "/dev/sdb", true, [] {
             std::string t;
             for (int k = 0; k < 32; ++k) t += "/dev/sdb";
             return t;
         }()},
        {"filling the field, cut in a sequence", "\xC3\xA9x", true, filled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        json map = mapping(c.osName, 0, 1, 0, "0001000000000000");
        // Asks the simulated library to repeat the name until the field is full, which leaves no
        // room for a terminator.
        if (c.fill) map["name_fill"] = true;
        Result r = run(description(json::array({remote(kTarget, json::array({emcSymmetrix()}))}),
                                   {{"mappings", json::array({map})}}));
        EXPECT_EQ(0, r.rc);
        EXPECT_EQ(c.published, value(r.luns, "S_OSNAME_A0P0DP0L0"));
    }
}

// The descriptor states a length of 0xff, 255 bytes, but only 247 follow it; with the 8 header
// bytes the reply is 255 bytes long.
TEST_F(LunsTest, SecondSerialNeverCarriesTheFirstPagesText) {
    // A Symmetrix whose page 0x83 holds only a descriptor cut by the reply:
    // no serial comes from it, and S_UNITSN must not repeat page 0x80's.
    const std::string page83 = "008300ff020100ff" + std::string(2 * 247, 'a');
    json lun = emcSymmetrix();
    lun["vpd83"] = {{"raw", page83}};
    Result r = run(description(json::array({remote(kTarget, json::array({lun}))}), kNoMappings));
    EXPECT_EQ("HK1234567890", value(r.luns, "S_SN_A0P0DP0L0"));
    // The key is published with an empty value here: value() would return "(missing)" if it had
    // been left out.
    EXPECT_EQ("", value(r.luns, "S_UNITSN_A0P0DP0L0"));
}

// The unit is not of the Symmetrix family, so page 0x83 is the one behind S_SN. Its failure must
// not stop the walk: page 0x80 is still asked and the unit still gets its S_LUN.
TEST_F(LunsTest, FailedSerialInquiryLeavesThatKeyOut) {
    json lun = unit("0001000000000000", 0, "ACME", "DISK");
    lun["fail"] = {{"vpd83", {{"status", 1}, {"sense", "70 00 05 00 00 00 00 0a 00 00 00 00 24 00"}}}};
    Result r = run(description(json::array({remote(kTarget, json::array({lun}))}), kNoMappings));
    EXPECT_FALSE(has(r.luns, "S_SN_A0P0DP0L0"));
    EXPECT_EQ("SER-0001000000000000", value(r.luns, "S_UNITSN_A0P0DP0L0"));
    EXPECT_EQ("0:0:0", value(r.luns, "S_LUN_A0P0DP0L0"));
}

// line is the full trace text including its newlines; ibm tells whether the line about the assumed
// IBM device has to follow it.
struct FirstLunCase {
    const char *name;
    const char *lun;
    std::string line;
    bool ibm;
};

class FirstLun : public LunsTest, public ::testing::WithParamInterface<FirstLunCase> {};

TEST_P(FirstLun, NotZeroIsTraced) {
    const FirstLunCase &c = GetParam();
    // Level 6 is passed because the test reads the trace in r.out; at level 0 it would have
    // nothing to look at.
    Result r = run(description(json::array({remote(kTarget, json::array({unit(c.lun, 1, "ACME", "TAPE")}))}), kNoMappings),
                   6);
    EXPECT_THAT(r.out, HasSubstr(c.line));
    // Joining the two texts checks that the IBM line comes directly after the first one, not just
    // somewhere in the output.
    if (c.ibm)
        EXPECT_THAT(r.out, HasSubstr(c.line + "\tIBM storage device assumed\n"));
    else
        EXPECT_THAT(r.out, Not(HasSubstr("IBM storage device assumed")));
    // The finding is merely traced: the unit is still probed and counted.
    EXPECT_EQ("1", value(r.ports, "NOL_A0P0DP0"));
}

// The second byte of the LUN is the number reported: 001F gives 31 and 0003 gives 3. LUN 31 is
// traced as Info with the IBM assumption, LUN 3 as a Warning without it.
INSTANTIATE_TEST_SUITE_P(
    Luns, FirstLun,
    ::testing::Values(
        FirstLunCase{"Lun31", "001F000000000000",
                     "\nupdateNative():Info: DEVICE FW or HBA SW ISSUE: First LUN is Not Zero, but 31\n", true},
        FirstLunCase{"Lun3", "0003000000000000",
                     "\nupdateNative():Warning: DEVICE FW or HBA SW ISSUE: First LUN is Not Zero, but 3\n", false}),
    [](const ::testing::TestParamInfo<FirstLunCase> &info) { return std::string(info.param.name); });

// The raw reply is a bare header with list length 0. The count is then raised to 1 and LUN 0 is
// probed, so a target that lists nothing but has a unit there is still found.
TEST_F(LunsTest, EmptyLunListProbesLunZero) {
    json lun0 = unit("0000000000000000", 0, "ACME", "DISK");
    Result r = run(description(json::array({remote(kTarget, json::array({lun0}),
                                                   {{"report_luns", {{"raw", "00000000 00000000"}}}})}),
                               kNoMappings),
                   2);
    EXPECT_THAT(r.out, HasSubstr("Reset ReportLunCnt to: 1\n"));
    EXPECT_EQ("1", value(r.ports, "NOL_A0P0DP0"));
    EXPECT_EQ("0:0:0", value(r.luns, "S_LUN_A0P0DP0L0"));
    EXPECT_EQ("1023", value(r.luns, "S_LBA_A0P0DP0L0"));
}

// The first ask offers 1024 bytes, a header of 8 plus 127 entries of 8. All 300 would need 2408,
// but the second ask is for 2056, which is 8 + 256 * 8, so the cap already shapes the request.
TEST_F(LunsTest, ThreeHundredLunsAreCappedAt256WithOneLargerAsk) {
    json luns = json::array();
    for (int k = 0; k < 300; ++k)
        luns.push_back({{"inquiry", {{"type", 8}, {"vendor", "ACME"}, {"product", "CHANGER"}}}});
    Result r = run(description(json::array({remote(kTarget, luns)}), kNoMappings), 2);
    EXPECT_THAT(r.out, HasSubstr("**TWEAK: Changing ReportLunCnt from 300 to 256 **\n"));
    std::vector<std::string> asks = sent(r, "SendReportLUNs");
    ASSERT_EQ(2u, asks.size());
    EXPECT_THAT(asks[0], HasSubstr(std::string(kTarget) + " 1024"));
    EXPECT_THAT(asks[1], HasSubstr(std::string(kTarget) + " 2056"));
    EXPECT_EQ("256", value(r.ports, "NOL_A0P0DP0"));
    EXPECT_EQ("0:0:255", value(r.luns, "S_LUN_A0P0DP0L255"));
    // Numbers start at 0, so 256 units end at L255 and L256 must not exist.
    EXPECT_FALSE(has(r.luns, "S_DT_A0P0DP0L256"));
}

TEST_F(LunsTest, BadFcLunEntryGetsNoKeys) {
    json luns = json::array({unit("0001000000000000", 1, "ACME", "TAPE"), unit("0005010000000000", 1, "ACME", "TAPE"),
                             unit("0002000000000000", 1, "ACME", "TAPE")});
    Result r = run(description(json::array({remote(kTarget, luns)}), kNoMappings), 2);
    // The entry's first four bytes, 00 05 01 00, are printed as a number in host byte order:
    // 0x50100 on a big-endian host, 0x10500 on a little-endian one.
    EXPECT_THAT(r.out, HasSubstr(is_big_endian() ? "\nupdateNative():Error: DEVICE FW ISSUE: Bad FC LUN 0x50100\n"
                                                 : "\nupdateNative():Error: DEVICE FW or HBA SW ISSUE: Bad FC LUN 0x10500\n"));
    EXPECT_EQ("2", value(r.ports, "NOL_A0P0DP0"));
    // The rejected entry uses up no number: LUN 0002, third in the list, becomes the second unit,
    // L1.
    EXPECT_EQ("0:0:1", value(r.luns, "S_LUN_A0P0DP0L1"));
    EXPECT_EQ(0u, inquiriesOf(r, "0005010000000000"));
}

TEST_F(LunsTest, ReportLunsFailureGivesNoCount) {
    Result r = run(description(json::array({remote(kTarget, json::array({unit("0001000000000000", 0, "ACME", "DISK")}),
                                                   {{"status", {{"SendReportLUNs", 1}}}})}),
                               kNoMappings));
    // One target that fails REPORT LUNS does not fail the whole call; it just leaves no count and
    // no unit keys behind.
    EXPECT_EQ(0, r.rc);
    EXPECT_FALSE(has(r.ports, "NOL_A0P0DP0"));
    EXPECT_TRUE(r.luns.empty());
}

TEST_F(LunsTest, PassThroughDriverOnLinuxMappedPathFindsNothing) {
    Result r = run(description(json::array({remote(kTarget, json::array({unit("0001000000000000", 0, "ACME", "DISK")}))}),
                               {{"mappings", json::array({mapping("/dev/sdb", 0, 1, 0, "0001000000000000")})}},
                               "4-4.8.12"));
    // The count is published as "0", and the checks below show that the walk does not fall back to
    // the HBA API for this unit.
    EXPECT_EQ("0", value(r.ports, "NOL_A0P0DP0"));
    EXPECT_TRUE(r.luns.empty());
    EXPECT_EQ(0u, inquiriesOf(r, "0001000000000000"));
    EXPECT_TRUE(sent(r, "SendReadCapacity").empty());
}

TEST_F(LunsTest, PassThroughDriverOnLinuxDirectPathGoesThroughTheHbaApi) {
    // Such a driver addresses LUN 5 as the 64-bit number 5.
    const char *alternate = is_big_endian() ? "0000000005000000" : "0500000000000000";
    // The unit exists at the alternate address alone, while the raw reply lists it as
    // 0005000000000000. It can be found only if the walk converts the listed LUN before sending
    // commands.
    json lun = unit(alternate, 0, "ACME", "DISK");
    Result r = run(description(json::array({remote(kTarget, json::array({lun}),
                                                   {{"report_luns", {{"raw", "00000008 00000000 0005000000000000"}}}})}),
                               kNoMappings, "5-4.8a"));
    EXPECT_EQ("1", value(r.ports, "NOL_A0P0DP0"));
    EXPECT_EQ("0:0:0", value(r.luns, "S_LUN_A0P0DP0L0"));
    EXPECT_EQ("1023", value(r.luns, "S_LBA_A0P0DP0L0"));
    EXPECT_EQ(3u, inquiriesOf(r, alternate));
    EXPECT_EQ(0u, inquiriesOf(r, "0005000000000000"));
}

// A host disk of 262144 blocks of 512 bytes behind a raw device, answering
// the pass-through commands: standard INQUIRY, pages 0x80 and 0x83, and
// READ CAPACITY (last block 262143).
struct HostDisk {
    // Static because ScsiDeviceSeam is filled with plain functions that carry no object. The
    // contents outlive a run, so a test has to clear both vectors before it reads them.
    static std::vector<std::string> opened;
    static std::vector<unsigned char> opcodes;
    static int open(const char *path) {
        opened.push_back(path);
        return 3;
    }
    // Chooses the answer from the command bytes: opcode 0x25 is READ CAPACITY; the rest is treated
    // as INQUIRY, where byte 1 being 0 means the standard data and byte 2 otherwise names the
    // page.
    static int command(int, const unsigned char *cdb, unsigned int, unsigned char *data, unsigned int length, int) {
        opcodes.push_back(cdb[0]);
        // Zeroed so that the fields not set below read as 0, among them device type 0, a disk.
        std::vector<unsigned char> answer(48, 0);
        auto text = [&answer](size_t at, const std::string &t) { std::copy(t.begin(), t.end(), answer.begin() + at); };
        if (cdb[0] == 0x25) {
            // Two big-endian numbers: 0x0003FFFF is 262143, the last block and not the count, and
            // 0x00000200 is 512.
            answer = {0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
        } else if (cdb[1] == 0) {
            // Vendor, product and revision take 8, 16 and 4 bytes from offset 8, so the blanks in
            // the text are needed to keep each field in its place.
            text(8, "ACME    DISK            0001");
        } else if (cdb[2] == 0x80) {
            answer[1] = 0x80;
            answer[3] = 5;
            text(4, "SER-1");
        } else {
            answer[1] = 0x83;
            // The page length 10 covers the 4 bytes of the descriptor's header and the 6 of
            // ID-ONE; the descriptor's own length counts the 6 alone.
            answer[3] = 10;
            answer[4] = 2;  // ASCII identifier
            answer[5] = 1;
            answer[7] = 6;
            text(8, "ID-ONE");
        }
        // Copies no more than the caller's buffer holds, as the answer may be longer than the
        // length asked for.
        std::copy(answer.begin(), answer.begin() + std::min<size_t>(answer.size(), length), data);
        return 0;
    }
    static void close(int) {}
    static const char *error(int) { return "fake"; }
};
std::vector<std::string> HostDisk::opened;
std::vector<unsigned char> HostDisk::opcodes;
const ScsiDeviceSeam kHostDisk = {HostDisk::open, HostDisk::command, HostDisk::close, HostDisk::error};

// Runs the same disk through both routes and expects the same values. The last block 262143 must
// appear, not the block count 262144.
TEST_F(LunsTest, PassThroughCapacityPublishesTheLastBlockAsTheHbaApiRouteDoes) {
    const struct {
        const char *driver;
        bool hostDevice;
    } routes[] = {{"8.00.02", false}, {"4-4.8.12", true}};
    for (const auto &route : routes) {
        SCOPED_TRACE(route.driver);
        json disk = unit("0001000000000000", 0, "ACME", "DISK");
        disk["capacity"] = {{"last_lba", 262143}, {"block_size", 512}};
        // Matches the page 0x80 text of HostDisk, so that S_UNITSN is the same on both routes. The
        // page 0x83 texts differ, and S_SN is not compared.
        disk["vpd80"] = "SER-1";
        HostDisk::opened.clear();
        HostDisk::opcodes.clear();
        passThroughDeviceForTest = route.hostDevice ? &kHostDisk : nullptr;
        Result r = run(description(json::array({remote(kTarget, json::array({disk}))}),
                                   {{"mappings", json::array({mapping("/dev/sdb", 0, 1, 0, "0001000000000000")})}},
                                   route.driver));
        // Reset right after the run, because the pointer is global and would otherwise send later
        // pass-through tests to this disk.
        passThroughDeviceForTest = nullptr;
        EXPECT_EQ("1", value(r.ports, "NOL_A0P0DP0"));
        EXPECT_EQ("262143", value(r.luns, "S_LBA_A0P0DP0L0"));
        EXPECT_EQ("512", value(r.luns, "S_BS_A0P0DP0L0"));
        EXPECT_EQ("SER-1", value(r.luns, "S_UNITSN_A0P0DP0L0"));
        EXPECT_EQ("/dev/sdb", value(r.luns, "S_OSNAME_A0P0DP0L0"));
        // Each route carries all four commands of the unit; the other sees none.
        const size_t viaHba = sent(r, "SendReadCapacity").size() + inquiriesOf(r, "0001000000000000");
        if (route.hostDevice) {
            EXPECT_EQ(0u, viaHba);
            EXPECT_EQ((std::vector<unsigned char>{0x12, 0x12, 0x12, 0x25}), HostDisk::opcodes);
            // The device is opened anew for each of the four commands, under the OS name taken
            // from the mapping.
            EXPECT_EQ(std::vector<std::string>(4, "/dev/sdb"), HostDisk::opened);
        } else {
            EXPECT_EQ(4u, viaHba);
            EXPECT_TRUE(HostDisk::opcodes.empty());
        }
    }
}

TEST_F(LunsTest, HostThatThrowsStopsTheProbing) {
    json luns = json::array();
    // LUNs 1 to 20 in hex, so the last is 0014000000000000; the 16 digits and the terminator fill
    // the buffer exactly.
    for (int k = 1; k <= 20; ++k) {
        char lun[17];
        snprintf(lun, sizeof lun, "00%02X000000000000", k);
        luns.push_back(unit(lun, 1, "ACME", "TAPE"));
    }
    // The host throws at the third LUN entry, while the first unit's keys are still being
    // published.
    Result r = run(description(json::array({remote(kTarget, luns)}), kNoMappings), 0, 3);
    EXPECT_EQ(-1, r.rc);
    EXPECT_EQ("java.lang.RuntimeException", r.pending);
    EXPECT_EQ(2u, r.luns.size());
    // The count is published after a port's units, so a walk broken off among them leaves none.
    EXPECT_FALSE(has(r.ports, "NOL_A0P0DP0"));
    // The first unit's INQUIRY commands, and nothing for the 19 after it.
    EXPECT_LE(sent(r, "SendScsiInquiry").size(), 4u);
}

}  // namespace
