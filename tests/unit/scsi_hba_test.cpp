// SCSI commands, FCP target mappings and LUN discovery in test mode, through
// the common layer and a simulated vendor library: statuses, traces, what
// was sent, and the bounds kept on what came back.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "Timer.h"
#include "cxsniahba_luns.h"
#include "cxsniahba_natives.h"
#include "cxsniahba_scsi.h"
#include "publisher.h"
#include "publisher_host.h"
#include "sample_records.h"
#include "sniawrap.h"
#include "test_support.h"

namespace {

// A host form with nowhere to publish: what a host call without a helper does.
Publisher noHost() {
    // Static, because the Publisher is given its address and the object must outlive this
    // function.
    static const HostTarget none{nullptr, nullptr};
    return Publisher(&none);
}

using cxstest::atLevel;
using cxstest::fcLun;
using cxstest::wwnOf;
using json = nlohmann::json;

// Several expected traces below spell this WWN out as 500604843E4F1A2B, so the simulator's
// constant and those strings have to change together.
const char *const kTarget = cxstest::kSimTarget;
const char *const kLocalPort = cxstest::kSimLocalPort;

// Standard INQUIRY bytes with a chosen byte 0 and vendor field, as hex.
std::string inquiryHex(unsigned char byte0, const std::string &vendor8) {
    // The 36 bytes follow the standard INQUIRY layout: vendor at 8 to 15, product at 16 to 31,
    // revision at 32 to 35, and byte 4 counts the 31 bytes after it. vendor8 must hold at least
    // eight characters, since eight are copied whatever its length; embedded zeros are kept.
    std::vector<unsigned char> b(36, 0);
    b[0] = byte0;
    b[3] = 2;
    b[4] = 31;
    memcpy(&b[8], vendor8.data(), 8);
    memcpy(&b[16], "DISK            ", 16);
    memcpy(&b[32], "0001", 4);
    return cxstest::toHex(b.data(), b.size());
}

json adapterWith(const json &discovered, const json &extra = json::object()) {
    return cxstest::oneAdapterFabric(discovered, extra);
}

json target(const json &luns, const json &extra = json::object()) { return cxstest::simTarget(luns, extra); }

class ScsiHba : public ::testing::Test {
protected:
    // The ASSERT in here returns from this function alone, not from the test that called it.
    // Callers therefore check HasFatalFailure() next and stop before using a zero handle.
    void open(const json &description) {
        dir_ = cxstest::makeTempDir("scsi-hba");
        process.bBigEndian = is_big_endian() ? 1 : 0;
        // Probed as the discovery probes it before its calls: a timer form
        // that measures then traces its start and stop at level 9 only.
        timer1(TIMER_PROBE);
        handle_ = cxstest::openOnlySimAdapter(dir_, "simhba-a", description, &lib_);
        ASSERT_NE(0u, handle_);
        // Opening the adapter may leave lines of its own in the journal; clearing it here lets the
        // tests count just the commands they cause.
        cxstest::clearJournal(lib_);
    }
    // handle_ stays 0 when open() was not reached or failed, so there is nothing to close then.
    // The adapter is closed before the library that serves it is freed.
    void TearDown() override {
        if (handle_ != 0) HBA_CloseAdapter(handle_);
        HBA_FreeLibrary();
    }
    std::vector<std::string> journal() const { return cxstest::readJournal(lib_); }
    // Journal lines that begin with op.
    std::vector<std::string> calls(const std::string &op) const {
        // The comparison takes in the space after the operation's name, so a longer name that
        // starts with op does not match.
        std::vector<std::string> out;
        for (const std::string &line : journal())
            if (line.compare(0, op.size() + 1, op + " ") == 0) out.push_back(line);
        return out;
    }
    // The traces show the low 32 bits of the 64-bit FC LUN. For bytes 00 05 00 00 00 00 00 00 that
    // is 0x00000500 on a little-endian host; on a big-endian host the low half is the last four
    // bytes, hence 0.
    static std::string shownLun(uint32_t littleEndianValue) {
        char text[16];
        snprintf(text, sizeof text, "0x%08x", is_big_endian() ? 0u : littleEndianValue);
        return text;
    }

    std::string dir_, lib_;
    HBA_HANDLE handle_ = 0;
};

// ---- INQUIRY ----

struct QualifierCase {
    const char *name;
    unsigned char byte0;
    std::string vendor;
    int rc;
    // Used as an index into the lines array of the test below, so the numbering and that array's
    // order must agree.
    int line;  // 0 none, 1 not accessible, 2 no physical device, 3 vendor note
};

// ScsiHba already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Inquiry : public ScsiHba, public ::testing::WithParamInterface<QualifierCase> {};

TEST_P(Inquiry, QualifierAndVendorDecideWhetherTheUnitIsUsable) {
    const QualifierCase &c = GetParam();
    open(adapterWith(json::array(
        {target(json::array({{{"lun", "0005000000000000"}, {"inquiry", {{"raw", inquiryHex(c.byte0, c.vendor)}}}}}))})));
    if (HasFatalFailure()) return;
    InquiryReply reply;
    memset(&reply, 0, sizeof reply);
    int rc = 0;
    std::string out = atLevel(2, [&] {
        rc = IssueScsiInquiry(handle_, &reply, wwnOf(kTarget), static_cast<int64_t>(fcLun("0005000000000000")), 0, 0);
    });
    EXPECT_EQ(c.rc, rc);
    const std::string lines[] = {
        "",
        "SKIPPING: LUN " + shownLun(0x500) + " is not accessible/present on this discovered port\n",
        "*** SKIPPING: No physical device on this LUN " + shownLun(0x500) + " on port.\n",
        "\n*** NOTE: INQUIRY VENDOR ID WAS NOT SET (possible hbaapi.h file mismatch)\n"};
    // "[SUCCESS]" comes first even for a refused unit: the command itself went through, and the
    // refusal is decided afterwards from the bytes of the reply.
    EXPECT_EQ("[SUCCESS]\n" + lines[c.line], out);
    // The reply is handed back even when the result is -1, so a caller can still look at the
    // qualifier, as the LUN 0 probe does.
    EXPECT_EQ(c.byte0, reply.data[0]);
    std::vector<std::string> sent = calls("SendScsiInquiry");
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find(std::string(kTarget) + " 0005000000000000 0 0")) << sent[0];
}

// The qualifier is the top three bits of byte 0 and the device type the low five: 0x60 is
// qualifier 3, 0x20 is 1, 0x40 is 2, and 0x7F is qualifier 3 with type 0x1F. Qualifiers 1 and 3
// give the "not accessible" line, 2 gives "no physical device". Eight blanks pass as a vendor,
// whereas eight zero bytes are refused.
INSTANTIATE_TEST_SUITE_P(
    Answers, Inquiry,
    ::testing::Values(QualifierCase{"Qualifier011", 0x60, "ACME    ", -1, 1},
                      QualifierCase{"Qualifier001", 0x20, "ACME    ", -1, 1},
                      QualifierCase{"Qualifier010", 0x40, "ACME    ", -1, 2},
                      QualifierCase{"Connected", 0x00, "ACME    ", 0, 0},
                      // An odd device type goes through the qualifier test too.
                      QualifierCase{"Unconnected7F", 0x7F, "ACME    ", -1, 1},
                      QualifierCase{"Qualifier010OddType", 0x41, "ACME    ", -1, 2},
                      QualifierCase{"TapeAccepted", 0x01, "ACME    ", 0, 0},
                      QualifierCase{"BlankVendorAccepted", 0x00, "        ", 0, 0},
                      QualifierCase{"ZeroVendorRefused", 0x00, std::string(8, '\0'), -1, 3}),
    [](const ::testing::TestParamInfo<QualifierCase> &info) { return std::string(info.param.name); });

// A unit serial page has a four-byte header, so its text starts at byte 4, while the vendor check
// looks from byte 8 on. "ABCD" ends at byte 7 and leaves the vendor bytes zero; the "E" of "ABCDE"
// lands in byte 8 and is enough to pass.
TEST_F(ScsiHba, ShortUnitSerialLeavesTheVendorBytesZeroAndIsRefused) {
    open(adapterWith(json::array({target(json::array({{{"lun", "0001000000000000"}, {"vpd80", "ABCD"}},
                                                       {{"lun", "0002000000000000"}, {"vpd80", "ABCDE"}}}))})));
    if (HasFatalFailure()) return;
    InquiryReply reply;
    std::string out = atLevel(2, [&] {
        memset(&reply, 0, sizeof reply);
        EXPECT_EQ(-1, IssueScsiInquiry(handle_, &reply, wwnOf(kTarget), fcLun("0001000000000000"), 1, 0x80));
        // Without clearing the reply again, bytes left by the first command could satisfy the
        // vendor check of the second.
        memset(&reply, 0, sizeof reply);
        EXPECT_EQ(0, IssueScsiInquiry(handle_, &reply, wwnOf(kTarget), fcLun("0002000000000000"), 1, 0x80));
    });
    EXPECT_EQ("[SUCCESS]\n\n*** NOTE: INQUIRY VENDOR ID WAS NOT SET (possible hbaapi.h file mismatch)\n[SUCCESS]\n", out);
    std::vector<std::string> sent = calls("SendScsiInquiry");
    ASSERT_EQ(2u, sent.size());
    // The journal writes the page code in decimal, so 0x80 appears as 128 after the 1 that asks
    // for a vital product data page.
    EXPECT_NE(std::string::npos, sent[1].find(std::string(kTarget) + " 0002000000000000 1 128")) << sent[1];
}

// An INQUIRY to a LUN the target does not list is still answered with success, and the unit is
// refused by the qualifier in the reply, not by a failed status.
TEST_F(ScsiHba, UnlistedLunAnswersAsUnconnected) {
    open(adapterWith(json::array({target(json::array({{{"lun", "0001000000000000"}}}))})));
    if (HasFatalFailure()) return;
    InquiryReply reply;
    memset(&reply, 0, sizeof reply);
    std::string out = atLevel(2, [&] {
        EXPECT_EQ(-1, IssueScsiInquiry(handle_, &reply, wwnOf(kTarget), fcLun("0007000000000000"), 0, 0));
    });
    EXPECT_EQ("[SUCCESS]\nSKIPPING: LUN " + shownLun(0x700) + " is not accessible/present on this discovered port\n",
              out);
}

// In this fixed-format sense data (70h) the sense key is the low half of byte 2, here 5, which is
// ILLEGAL REQUEST. The test pins the opening lines and the decoded key but leaves the layout of
// the dump between them open.
TEST_F(ScsiHba, FailedInquiryReportsTheStatusAndTheSense) {
    open(adapterWith(json::array({target(json::array(
        {{{"lun", "0001000000000000"},
          {"fail", {{"inquiry", {{"status", 1}, {"sense", "70 00 05 00 00 00 00 0a 00 00 00 00 25 00"}}}}}}}))})));
    if (HasFatalFailure()) return;
    InquiryReply reply;
    memset(&reply, 0, sizeof reply);
    std::string out = atLevel(2, [&] {
        EXPECT_EQ(-1, IssueScsiInquiry(handle_, &reply, wwnOf(kTarget), fcLun("0001000000000000"), 0, 0));
    });
    EXPECT_EQ(0u, out.find("[ERROR]\n\tProcessing HBA Error Status for     WWN: 500604843E4F1A2B\n"
                           "\tHBA_SendScsiInquiry(): HBA Error.\n\tSCSI Request Sense Data:\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("(SCSI ILLEGAL REQUEST)")) << out;
}

// The port name is one the simulated fabric does not have, so the failure comes from the address
// and is reported with the name that was asked for, without a sense section in the expected lines.
TEST_F(ScsiHba, InquiryToAnUnknownPortIsAnIllegalWwn) {
    open(adapterWith(json::array({target(json::array({{{"lun", "0001000000000000"}}}))})));
    if (HasFatalFailure()) return;
    InquiryReply reply;
    memset(&reply, 0, sizeof reply);
    std::string out = atLevel(2, [&] {
        EXPECT_EQ(-1, IssueScsiInquiry(handle_, &reply, wwnOf("5006048400000000"), 0, 0, 0));
    });
    EXPECT_EQ(0u, out.find("[ILLEGAL WWN]\n\tProcessing HBA Error Status for     WWN: 5006048400000000\n"
                           "\tHBA_SendScsiInquiry(): WWN not recognized.\n"))
        << out;
}

// ---- READ CAPACITY ----

TEST_F(ScsiHba, ReadCapacityHandsBackHostNumbers) {
    // Both numbers change when their bytes are swapped, so a missing conversion shows: 4194303 is
    // 0x003FFFFF and would read as 0xFFFF3F00, and 512 would read as 0x00020000.
    open(adapterWith(json::array({target(json::array(
        {{{"lun", "0001000000000000"}, {"capacity", {{"last_lba", 4194303}, {"block_size", 512}}}}}))})));
    if (HasFatalFailure()) return;
    uint32_t last = 0, length = 0;
    std::string out = atLevel(2, [&] {
        EXPECT_EQ(0, ReadCapacityUsingHBAAPI(handle_, wwnOf(kTarget), fcLun("0001000000000000"), &last, &length));
    });
    EXPECT_EQ("[SUCCESS]\n", out);
    // Converted from the big-endian reply where it is read: the same numbers
    // on every host.
    EXPECT_EQ(4194303u, last);
    EXPECT_EQ(512u, length);
}

struct CapacityFailure {
    const char *name;
    json lun;
    std::string head;
};

class ReadCapacityFailure : public ScsiHba, public ::testing::WithParamInterface<CapacityFailure> {};

// The words start at a pattern that neither a real answer nor a cleared output would give, so a
// write on the failure path is noticed. Callers may rely on their own initial values surviving a
// -1.
TEST_P(ReadCapacityFailure, LeavesTheWordsUntouched) {
    open(adapterWith(json::array({target(json::array({GetParam().lun}))})));
    if (HasFatalFailure()) return;
    uint32_t last = 0xDEADBEEF, length = 0xDEADBEEF;
    std::string out = atLevel(2, [&] {
        EXPECT_EQ(-1, ReadCapacityUsingHBAAPI(handle_, wwnOf(kTarget), fcLun("0001000000000000"), &last, &length));
    });
    EXPECT_EQ(0xDEADBEEFu, last);
    EXPECT_EQ(0xDEADBEEFu, length);
    EXPECT_EQ(0u, out.find(GetParam().head)) << out;
}

// Without a capacity the command fails as an HBA error and the sense section follows. In the
// second case a capacity is present but the forced status 2 takes precedence, and the message is
// "not supported". The expected texts are compared as the start of the trace, so what follows them
// is free.
INSTANTIATE_TEST_SUITE_P(
    Failures, ReadCapacityFailure,
    ::testing::Values(
        CapacityFailure{"NoCapacity",
                        {{"lun", "0001000000000000"}},
                        "[ERROR]\n\tProcessing HBA Error Status for     WWN: 500604843E4F1A2B\n"
                        "\tHBA_SendReadCapacity(): HBA Error.\n\tSCSI Request Sense Data:\n"},
        CapacityFailure{"ForcedStatus",
                        {{"lun", "0001000000000000"},
                         {"capacity", {{"last_lba", 1}, {"block_size", 512}}},
                         {"status", {{"SendReadCapacity", 2}}}},
                        "[NOT SUPPORTED]\n\tProcessing HBA Error Status for     WWN: 500604843E4F1A2B\n"
                        "\tHBA_SendReadCapacity(): Function not supported.\n"}),
    [](const ::testing::TestParamInfo<CapacityFailure> &info) { return std::string(info.param.name); });

// ---- REPORT LUNS ----

TEST_F(ScsiHba, ReportLunsFillsTheCallersBuffer) {
    open(adapterWith(json::array({target(json::array({{{"lun", "0000000000000000"}}, {{"lun", "0003000000000000"}}}))})));
    if (HasFatalFailure()) return;
    std::vector<unsigned char> buf(1024, 0);
    std::string out = atLevel(2, [&] { EXPECT_EQ(0, IssueReportLUNs(handle_, wwnOf(kTarget), buf.data(), 1024)); });
    EXPECT_EQ("[SUCCESS]\n", out);
    // The first 24 bytes are the length word 0x10 = 16, which is two entries of eight bytes, then
    // four reserved bytes, then LUN 0 and LUN 3. The buffer keeps the wire's byte order; nothing
    // is converted for the caller.
    EXPECT_EQ("00000010000000000000000000000000" "0003000000000000", cxstest::toHex(buf.data(), 24));
    std::vector<std::string> sent = calls("SendReportLUNs");
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find(std::string(kTarget) + " 1024")) << sent[0];
}

// The target is given an empty LUN list as well, but the forced status decides the outcome: -1 and
// an error naming the port.
TEST_F(ScsiHba, ReportLunsFailureIsReported) {
    open(adapterWith(json::array({target(json::array(), {{"status", {{"SendReportLUNs", 1}}}})})));
    if (HasFatalFailure()) return;
    std::vector<unsigned char> buf(1024, 0);
    std::string out = atLevel(2, [&] { EXPECT_EQ(-1, IssueReportLUNs(handle_, wwnOf(kTarget), buf.data(), 1024)); });
    EXPECT_EQ(0u, out.find("[ERROR]\n\tProcessing HBA Error Status for     WWN: 500604843E4F1A2B\n"
                           "\tHBA_SendReportLUNs(): HBA Error.\n"))
        << out;
}

// ---- FCP target mappings ----

json mappingTo(const char *osName, int bus, int tgt, int lun, const char *fcpLun) {
    // The node name, port name and FC ID are the same for each mapping, so entries differ in their
    // OS name, bus, target, OS LUN and FCP LUN. fcpLun is written as the eight wire bytes in hex.
    return {{"OSDeviceName", osName}, {"ScsiBusNumber", bus}, {"ScsiTargetNumber", tgt}, {"ScsiOSLun", lun},
            {"FcId", 0x10200},        {"NodeWWN", "500604843E4F1A2A"}, {"PortWWN", kTarget}, {"FcpLun", fcpLun}};
}

// The mapping structure already contains one entry, so room for n needs n - 1 more: three entries
// take the structure plus two. n must be at least 1, because n - 1 is unsigned.
std::string allocationLine(unsigned int n) {
    char text[128];
    snprintf(text, sizeof text, "GetFcpMappings: Trying to allocate %d bytes for %d entries.\n",
             static_cast<int>(sizeof(HBA_FCPTARGETMAPPING) + (n - 1) * sizeof(HBA_FCPSCSIENTRY)), static_cast<int>(n));
    return text;
}

struct MappingCase {
    const char *name;
    json adapterKeys;
    // Whether a table comes back at all. When it is false the test does not look at count and
    // room, and the rows give them as 0.
    bool table;
    HBA_UINT32 count, room;
    std::string trace;
};

class Mappings : public ScsiHba, public ::testing::WithParamInterface<MappingCase> {};

// The first call offers room for one entry; if the library says the buffer is too small and
// announces more, a second call offers room for the announced number. The exact trace at level 6
// shows how many blocks were asked for and which call answered.
TEST_P(Mappings, FollowTheTwoCallSizingProtocol) {
    const MappingCase &c = GetParam();
    open(adapterWith(json::array({target(json::array())}), c.adapterKeys));
    if (HasFatalFailure()) return;
    FcpMappings m{nullptr, 0};
    std::string out = atLevel(6, [&] { m = GetFcpMappings(handle_, noHost()); });
    EXPECT_EQ(c.trace, out);
    ASSERT_EQ(c.table, m.table != nullptr);
    if (m.table != nullptr) {
        EXPECT_EQ(c.count, m.table->NumberOfEntries);
        EXPECT_EQ(c.room, m.room);
        // usable() is the bound for reading entries: the count comes from the library and may be
        // larger than the block, so the smaller of count and room applies.
        EXPECT_EQ(std::min(c.count, c.room), m.usable());
    }
    // The table belongs to the caller of GetFcpMappings and is released with free(); in the rows
    // without a table this is free(nullptr), which does nothing.
    free(m.table);
}

json threeMappings() {
    return json::array({mappingTo("/dev/sdb", 0, 1, 0, "0001000000000000"),
                        mappingTo("/dev/sdc", 0, 1, 1, "0002000000000000"),
                        mappingTo("/dev/sdd", 2, 3, 4, "0003000000000000")});
}

// Status 7 means a larger buffer is required. It leads to a second call only when more than one
// entry is announced, since asking again with the same room could not help; counts of 1 and 0
// therefore end after one allocation with no table. A count of 100000 is turned away before any
// block of that size is requested.
INSTANTIATE_TEST_SUITE_P(
    Answers, Mappings,
    ::testing::Values(
        MappingCase{"SuccessWithNone", {{"mapping_count", 0}}, true, 0, 1,
                    allocationLine(1) + "First HBA_GetFcpTargetMapping call succeeded. Number of Mappings = 0\n"},
        MappingCase{"SuccessWithOne", {{"mappings", json::array({mappingTo("/dev/sdb", 0, 1, 0, "0001000000000000")})}},
                    true, 1, 1,
                    allocationLine(1) + "First HBA_GetFcpTargetMapping call succeeded. Number of Mappings = 1\n"},
        MappingCase{"TooSmallWithOne", {{"mapping_status", 7}, {"mapping_count", 1}}, false, 0, 0,
                    allocationLine(1)},
        MappingCase{"TooSmallWithZero", {{"mapping_status", 7}, {"mapping_count", 0}}, false, 0, 0,
                    allocationLine(1)},
        MappingCase{"ThreeMappings", {{"mappings", threeMappings()}}, true, 3, 3,
                    allocationLine(1) + allocationLine(3) +
                        "Second HBA_GetFcpTargetMapping call succeeded. Number of Mappings = 3\n"},
        // The count may exceed the block's room: readers stay within the room.
        MappingCase{"FirstCallCountsMore", {{"mapping_status", 0}, {"mapping_count", 2}}, true, 2, 1,
                    allocationLine(1) + "First HBA_GetFcpTargetMapping call succeeded. Number of Mappings = 2\n" +
                        "HBA_GetFcpTargetMapping returned more (2) Mappings than 1.\n"},
        MappingCase{"Failure", {{"status", {{"GetFcpTargetMapping", 2}}}}, false, 0, 0,
                    allocationLine(1) + "\tHBA_GetFcpTargetMapping(): Function not supported.\n"},
        MappingCase{"SecondCallFails", {{"mapping_count", 3}, {"mapping_status", 7}}, false, 0, 0,
                    allocationLine(1) + allocationLine(3) + "\tHBA_GetFcpTargetMapping(): Larger buffer required.\n"},
        MappingCase{"CountBeyondBound", {{"mapping_count", 100000}}, false, 0, 0,
                    allocationLine(1) + "GetFcpMappings:Error: 100000 Mappings announced, more than the 65536 accepted.\n"}),
    [](const ::testing::TestParamInfo<MappingCase> &info) { return std::string(info.param.name); });

TEST_F(ScsiHba, MappingEntriesCarryTheLibrarysTable) {
    open(adapterWith(json::array({target(json::array())}), {{"mappings", threeMappings()}}));
    if (HasFatalFailure()) return;
    FcpMappings m = GetFcpMappings(handle_, noHost());
    ASSERT_NE(nullptr, m.table);
    ASSERT_EQ(3u, m.usable());
    const HBA_FCPSCSIENTRY *e = m.table->entry;
    EXPECT_STREQ("/dev/sdd", e[2].ScsiId.OSDeviceName);
    EXPECT_EQ(2u, e[2].ScsiId.ScsiBusNumber);
    EXPECT_EQ(3u, e[2].ScsiId.ScsiTargetNumber);
    EXPECT_EQ(4u, e[2].ScsiId.ScsiOSLun);
    EXPECT_EQ(fcLun("0003000000000000"), e[2].FcpId.FcpLun);
    EXPECT_EQ(0, memcmp(e[2].FcpId.PortWWN.wwn, wwnOf(kTarget).wwn, 8));
    // One call to learn the size and one to fetch the table. The entry checked above is the third,
    // which the first call's single-entry block could not have held.
    EXPECT_EQ(2u, calls("GetFcpTargetMapping").size());
    free(m.table);
}

// Both calls run at the same trace level, so the difference in output comes from the publisher
// alone: the default one prints the table, the one without a host stays silent.
TEST_F(ScsiHba, MappingsAreDumpedInTestModeOnly) {
    open(adapterWith(json::array({target(json::array())}), {{"mappings", threeMappings()}}));
    if (HasFatalFailure()) return;
    FcpMappings m{nullptr, 0};
    std::string dumped = atLevel(1, [&] { m = GetFcpMappings(handle_, Publisher()); });
    // Each call returns its own block, so the first must be freed before m is overwritten.
    free(m.table);
    std::string quiet = atLevel(1, [&] { m = GetFcpMappings(handle_, noHost()); });
    free(m.table);
    EXPECT_NE(std::string::npos, dumped.find("/dev/sdd")) << dumped;
    EXPECT_EQ("", quiet);
}

// ---- LUN discovery in test mode: traces and what was sent ----

json lunsCounting(unsigned int n, const json &inquiry) {
    // The entries carry no "lun" key and are numbered by their place in the list; the tests below
    // rely on entry k being LUN k, up to 255.
    json luns = json::array();
    for (unsigned int k = 0; k < n; ++k) luns.push_back({{"inquiry", inquiry}});
    return luns;
}

const json kTape = {{"type", 1}, {"vendor", "ACME"}, {"product", "TAPE"}, {"revision", "0001"}};
const json kDisk = {{"type", 0}, {"vendor", "ACME"}, {"product", "DISK"}, {"revision", "0001"}};

class LunDiscovery : public ScsiHba {
protected:
    // Opens the description and runs the discovery of discovered port 0 of
    // port 0 in test mode; returns its trace at the level.
    std::string discover(const json &description, int level) {
        // The attributes and mappings are fetched before the discovery because the context needs
        // them. After a fatal failure in open() an empty trace is returned, so a caller that
        // expects output fails as well.
        open(description);
        if (HasFatalFailure()) return "";
        EXPECT_EQ(HBA_STATUS_OK, HBA_GetAdapterAttributes(handle_, &adapter_));
        EXPECT_EQ(HBA_STATUS_OK, HBA_GetAdapterPortAttributes(handle_, 0, &port_));
        mappings_ = GetFcpMappings(handle_, noHost());
        HBA_PORTATTRIBUTES disc{};
        EXPECT_EQ(HBA_STATUS_OK, HBA_GetDiscoveredPortAttributes(handle_, 0, 0, &disc));
        // Drops the attribute and mapping calls made above, so that the journal afterwards lists
        // what discoverLuns sent and nothing else.
        cxstest::clearJournal(lib_);
        Publisher dumps;
        // The first member is the caller's name that the warnings and errors start with, as in
        // "updateNative():Error:". The adapter and port are passed by address, so they must stay
        // in place for as long as the walk runs.
        WalkContext ctx{"updateNative()", &dumps, &dumps, handle_, 0, 0, &adapter_, &port_, mappings_};
        return atLevel(level, [&] { discoverLuns(ctx, 0, disc); });
    }
    // The mapping table is the fixture's to free. It is null until discover() fills it, so this
    // also holds when a test stopped early; the base class then closes the adapter.
    void TearDown() override {
        free(mappings_.table);
        ScsiHba::TearDown();
    }
    // Matches the port and LUN with the space that follows, and counts INQUIRYs for any page. For
    // a usable LUN the tests below expect three of them.
    std::vector<std::string> inquiriesOf(const char *lun) {
        std::vector<std::string> out;
        for (const std::string &line : calls("SendScsiInquiry"))
            if (line.find(std::string(kTarget) + " " + lun + " ") != std::string::npos) out.push_back(line);
        return out;
    }

    hba_AdapterAttributes adapter_{};
    HBA_PORTATTRIBUTES port_{};
    FcpMappings mappings_{nullptr, 0};
};

// An adapter that returns no mapping table at all (an empty one is a table).
const json kNoMappings = {{"status", {{"GetFcpTargetMapping", 2}}}};

// The raw reply is a header with length 0. It announces no entry but counts as one, and the zero
// bytes of the buffer then read as LUN 0, so a target with an empty list still has that LUN
// examined.
TEST_F(LunDiscovery, EmptyListStandsForLunZero) {
    std::string out = discover(
        adapterWith(json::array({target(json::array({{{"lun", "0000000000000000"}, {"inquiry", kTape}}}),
                                        {{"report_luns", {{"raw", "00000000 00000000"}}}})}),
                    kNoMappings),
        3);
    EXPECT_NE(std::string::npos, out.find("Reset ReportLunCnt to: 1\n")) << out;
    EXPECT_NE(std::string::npos,
              out.find("\tReported LUNs are:\n\n\tLun Entry #0 = 00000000 00000000;  SCSI Lun: 0:0:0 \n"))
        << out;
    // The probe and the zeroed first entry.
    std::vector<std::string> std0;
    // A line ending in " 0 0" is a standard INQUIRY; the requests for product data pages of the
    // same LUN end differently and are left out of the count.
    for (const std::string &line : inquiriesOf("0000000000000000"))
        if (line.size() >= 4 && line.compare(line.size() - 4, 4, " 0 0") == 0) std0.push_back(line);
    EXPECT_EQ(2u, std0.size());
}

// The cap of 256 applies before the second request is sized, so it asks for 8 + 8 * 256 = 2056
// bytes and not for the 2408 that 300 entries would need. The last entry shown is number 255,
// whose bytes 00 FF 00 00 read as 0x0000FF00 on a little-endian host.
TEST_F(LunDiscovery, LongListIsCappedAndAskedAgainWithRoomForTheCap) {
    std::string out =
        discover(adapterWith(json::array({target(lunsCounting(300, kTape))})), 3);
    EXPECT_NE(std::string::npos, out.find("**TWEAK: Changing ReportLunCnt from 300 to 256 **\n")) << out;
    std::vector<std::string> sent = calls("SendReportLUNs");
    ASSERT_EQ(2u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find(" 1024")) << sent[0];
    EXPECT_NE(std::string::npos, sent[1].find(" 2056")) << sent[1];
    EXPECT_EQ(256u, cxstest::countStarts(out, "\n\tLun Entry #"));
    char last[96];
    snprintf(last, sizeof last, "\n\tLun Entry #255 = %08x 00000000;  SCSI Lun: 0:0:255 ",
             is_big_endian() ? 0x00FF0000u : 0x0000FF00u);
    EXPECT_NE(std::string::npos, out.find(last)) << out.substr(out.size() > 400 ? out.size() - 400 : 0);
}

struct ListSizeCase {
    const char *name;
    unsigned int luns;
    std::vector<std::string> sizes;  // of the REPORT LUNS sent
    // The number of "Lun Entry" lines expected in the trace, which shows that entries beyond the
    // first reply's room were really read from the second one.
    size_t found;
};

class ListSize : public LunDiscovery, public ::testing::WithParamInterface<ListSizeCase> {};

TEST_P(ListSize, AsksAgainOnlyWhenTheFirstReplyCannotHoldTheList) {
    const ListSizeCase &c = GetParam();
    std::string out = discover(adapterWith(json::array({target(lunsCounting(c.luns, kTape))})), 3);
    std::vector<std::string> sent = calls("SendReportLUNs");
    // An ASSERT, because the loop below indexes c.sizes by the number of requests sent.
    ASSERT_EQ(c.sizes.size(), sent.size());
    for (size_t k = 0; k < sent.size(); ++k)
        EXPECT_EQ(" " + c.sizes[k], sent[k].substr(sent[k].rfind(' '))) << sent[k];
    EXPECT_EQ(c.found, cxstest::countStarts(out, "\n\tLun Entry #"));
}

// The first request offers 1024 bytes, room for (1024 - 8) / 8 = 127 entries. One more entry needs
// a second request of 8 + 8 * 128 = 1032 bytes, and 130 entries need 1048.
INSTANTIATE_TEST_SUITE_P(Counts, ListSize,
                         ::testing::Values(ListSizeCase{"Fits127", 127, {"1024"}, 127},
                                           ListSizeCase{"Needs128", 128, {"1024", "1032"}, 128},
                                           ListSizeCase{"Needs130", 130, {"1024", "1048"}, 130},
                                           ListSizeCase{"Exactly256", 256, {"1024", "2056"}, 256}),
                         [](const ::testing::TestParamInfo<ListSizeCase> &info) { return std::string(info.param.name); });

TEST_F(LunDiscovery, ListThatAnnouncesMoreThanItHoldsIsReadWithinTheReply) {
    // 200 entries announced, 2 given; the re-ask gets the same reply.
    std::string out = discover(
        adapterWith(json::array({target(json::array({{{"lun", "0001000000000000"}, {"inquiry", kTape}}}),
                                        {{"report_luns", {{"raw", "00000640 00000000 0001000000000000"}}}})})),
        2);
    std::vector<std::string> sent = calls("SendReportLUNs");
    ASSERT_EQ(2u, sent.size());
    EXPECT_NE(std::string::npos, sent[1].find(" 1608")) << sent[1];
    // LUN 1 gets its full three INQUIRYs. LUN 0 is not in the simulated target's list, so its
    // first INQUIRY in the walk is refused and no others follow, which leaves two below with the
    // probe counted.
    EXPECT_EQ(3u, inquiriesOf("0001000000000000").size());
    // The probe and the first of the 199 zeroed entries the list announced:
    // all of them name LUN 0, which is probed once.
    EXPECT_EQ(2u, inquiriesOf("0000000000000000").size());
    // Of the 200 entries one is LUN 1 and 199 are zero; the first zero entry is examined and the
    // other 198 are reported as repeats.
    EXPECT_EQ(198u, cxstest::countOf(out, "LUN 0 listed again")) << out;
    EXPECT_EQ(std::string::npos, out.find("not examined")) << out;
}

struct BadEntryCase {
    const char *name;
    const char *lun;
    uint32_t littleEndianWord, bigEndianWord;
};

class BadEntry : public LunDiscovery, public ::testing::WithParamInterface<BadEntryCase> {};

// A valid LUN 0 is listed ahead of the bad entry, so the test shows both that the bad one gets no
// command and that it does not cost the good one its examination.
TEST_P(BadEntry, IsTracedAndSkipped) {
    const BadEntryCase &c = GetParam();
    std::string out = discover(
        adapterWith(json::array({target(json::array({{{"lun", "0000000000000000"}, {"inquiry", kTape}},
                                                      {{"lun", c.lun}, {"inquiry", kTape}}}))})),
        2);
    char line[128];
    if (is_big_endian())
        snprintf(line, sizeof line, "\nupdateNative():Error: DEVICE FW ISSUE: Bad FC LUN 0x%x\n", c.bigEndianWord);
    else
        snprintf(line, sizeof line, "\nupdateNative():Error: DEVICE FW or HBA SW ISSUE: Bad FC LUN 0x%x\n",
                 c.littleEndianWord);
    EXPECT_NE(std::string::npos, out.find(line)) << out;
    EXPECT_TRUE(inquiriesOf(c.lun).empty());
    EXPECT_EQ(3u + 1u, inquiriesOf("0000000000000000").size());  // probe + the valid LUN's three
}

// Each row has a nonzero byte 0, 2 or 3 in the entry, which plain addressing does not allow. The
// trace shows the first four bytes as a host word: 00 05 01 00 is 0x00010500 on a little-endian
// host and 0x00050100 on a big-endian one.
INSTANTIATE_TEST_SUITE_P(Entries, BadEntry,
                         ::testing::Values(BadEntryCase{"ByteTwo", "0005010000000000", 0x00010500u, 0x00050100u},
                                           BadEntryCase{"ByteZeroFlat", "4005000000000000", 0x00000540u, 0x40050000u},
                                           BadEntryCase{"ByteThree", "0005000100000000", 0x01000500u, 0x00050001u}),
                         [](const ::testing::TestParamInfo<BadEntryCase> &info) { return std::string(info.param.name); });

// Byte 1 is 0x1F, which is 31. This first LUN is reported already at level 2, whereas another
// nonzero first LUN, such as 3 in the next tests, is mentioned from level 6 on.
TEST_F(LunDiscovery, FirstLun31AssumesAnIbmDevice) {
    std::string out =
        discover(adapterWith(json::array({target(json::array({{{"lun", "001F000000000000"}, {"inquiry", kTape}}}))})), 2);
    EXPECT_NE(std::string::npos, out.find("\nupdateNative():Info: DEVICE FW or HBA SW ISSUE: First LUN is Not Zero, "
                                          "but 31\n\tIBM storage device assumed\n"))
        << out;
}

json firstLun3() {
    return adapterWith(json::array({target(json::array({{{"lun", "0003000000000000"}, {"inquiry", kTape}}}))}));
}

// Level 5 here and level 6 in the next test sit on either side of the threshold for the same
// target, so together they fix where the warning starts.
TEST_F(LunDiscovery, FirstLun3IsQuietBelowLevelSix) {
    std::string out = discover(firstLun3(), 5);
    EXPECT_EQ(std::string::npos, out.find("First LUN")) << out;
}

TEST_F(LunDiscovery, FirstLun3WarnsAtLevelSix) {
    std::string out = discover(firstLun3(), 6);
    EXPECT_NE(std::string::npos,
              out.find("\nupdateNative():Warning: DEVICE FW or HBA SW ISSUE: First LUN is Not Zero, but 3\n"))
        << out;
    EXPECT_EQ(std::string::npos, out.find("IBM")) << out;
}

struct ProbeCase {
    const char *name;
    json lunZero;  // null: LUN 0 not listed
    std::string lines;
};

class LunZeroProbe : public LunDiscovery, public ::testing::WithParamInterface<ProbeCase> {};

// An INQUIRY that failed, for whatever reason, counts as byte 0 = 0: the
// qualifier lines of the probe never repeat what the command's own refusal
// said (the "[SUCCESS]" that follows is REPORT LUNS).
TEST_P(LunZeroProbe, TracesWhatTheQualifierSays) {
    // LUN 1 is listed in each case, so there is a unit left to examine whatever the probe of LUN 0
    // finds.
    json luns = json::array({{{"lun", "0001000000000000"}, {"inquiry", kTape}}});
    if (!GetParam().lunZero.is_null()) luns.push_back(GetParam().lunZero);
    std::string out = discover(adapterWith(json::array({target(luns)})), 2);
    // The match is at position 0: the probe's line is the first thing traced, which means LUN 0 is
    // asked before REPORT LUNS is sent.
    EXPECT_EQ(0u, out.find("\n** HBA_SendScsiInquiry() for HBA 0, Port 0, Disc Port 0, LUN 0x00000000 0x00000000 "
                           "...[SUCCESS]\n" +
                           GetParam().lines))
        << out;
}

// A refused probe does not end the port: REPORT LUNS still follows, as the "[SUCCESS]" after the
// identity shows. "ACMEACME" fills the vendor field to its eighth byte with the product right
// behind it, so a print without a width limit would run on into "DISK". The last row ends with the
// start of the next INQUIRY's line.
INSTANTIATE_TEST_SUITE_P(
    Answers, LunZeroProbe,
    ::testing::Values(
        ProbeCase{"Unlisted", nullptr,
                  "SKIPPING: LUN 0x00000000 is not accessible/present on this discovered port\n"
                  "Other LUNs might be accessible.\n"
                  "\tVendor ID: \n\tProduct ID: \n\tProd. Rev. is \n[SUCCESS]\n"},
        ProbeCase{"NoPhysicalDevice",
                  {{"lun", "0000000000000000"}, {"inquiry", {{"raw", inquiryHex(0x40, "ACME    ")}}}},
                  "*** SKIPPING: No physical device on this LUN 0x00000000 on port.\n"
                  "Other LUNs might be accessible.\n"
                  "\tVendor ID: ACME    \n\tProduct ID: DISK            \n\tProd. Rev. is 0001\n[SUCCESS]\n"},
        // Test mode shows the reply's identity, each field within its width.
        ProbeCase{"Connected",
                  {{"lun", "0000000000000000"}, {"inquiry", {{"raw", inquiryHex(0x00, "ACMEACME")}}}},
                  "\tVendor ID: ACMEACME\n\tProduct ID: DISK            \n\tProd. Rev. is 0001\n[SUCCESS]\n\n** "}),
    [](const ::testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.name); });

// The target has two good LUNs, but without a list neither is tried: the walk does not fall back
// on the LUN 0 it has already probed.
TEST_F(LunDiscovery, FailedReportLunsEndsThePort) {
    std::string out = discover(
        adapterWith(json::array({target(lunsCounting(2, kTape), {{"status", {{"SendReportLUNs", 1}}}})})), 3);
    EXPECT_EQ(std::string::npos, out.find("Reported LUNs")) << out;
    EXPECT_EQ(1u, calls("SendScsiInquiry").size());  // the LUN 0 probe only
}

// The target has two disks and the adapter maps one of them. With a mapping table present, the
// mappings decide what is examined, so LUN 2 gets no INQUIRY although it would answer, and a
// single READ CAPACITY is sent, for the mapped disk.
TEST_F(LunDiscovery, MappedPathProbesOnlyMappedLuns) {
    json luns = json::array({{{"lun", "0001000000000000"}, {"inquiry", kDisk},
                              {"capacity", {{"last_lba", 1023}, {"block_size", 512}}}},
                             {{"lun", "0002000000000000"}, {"inquiry", kDisk}}});
    std::string out =
        discover(adapterWith(json::array({target(luns)}),
                             {{"mappings", json::array({mappingTo("/dev/sdb", 0, 1, 0, "0001000000000000")})}}),
                 3);
    // The line shows the LUN's first four bytes, 00 01 00 00, read as one host word.
    const std::string firstWord = is_big_endian() ? "0x00010000" : "0x00000100";
    EXPECT_NE(std::string::npos, out.find("\tLUNs accessible through this discovered port are:\n\n\tLun Entry #0 = " +
                                          firstWord + ": SCSI Lun: 0:1:0 \n\t\tOSDeviceName:/dev/sdb\n"))
        << out;
    EXPECT_TRUE(inquiriesOf("0002000000000000").empty());
    EXPECT_EQ(3u, inquiriesOf("0001000000000000").size());
    EXPECT_EQ(1u, calls("SendReadCapacity").size());
}

// Both mapped LUNs are nonzero, 2 and then 3, so a check made per entry would warn twice. The two
// OSDeviceName lines show that the second entry was reached all the same.
TEST_F(LunDiscovery, FirstLunCheckLooksAtTheFirstEntryOnly) {
    json luns = json::array({{{"lun", "0002000000000000"}, {"inquiry", kTape}},
                             {{"lun", "0003000000000000"}, {"inquiry", kTape}}});
    json maps = json::array({mappingTo("/dev/st0", 0, 1, 0, "0002000000000000"),
                             mappingTo("/dev/st1", 0, 1, 1, "0003000000000000")});
    std::string out = discover(adapterWith(json::array({target(luns)}), {{"mappings", maps}}), 6);
    EXPECT_EQ(1u, cxstest::countStarts(out, "First LUN is Not Zero"));
    EXPECT_NE(std::string::npos, out.find("First LUN is Not Zero, but 2\n")) << out;
    EXPECT_EQ(2u, cxstest::countStarts(out, "\n\t\tOSDeviceName:/dev/st"));
}

TEST_F(LunDiscovery, UnterminatedOsNameAndLongListTextStayBounded) {
    // 200 mapped LUNs whose names fill their 256-byte fields: the LUN list
    // text needs far more than 10240 characters.
    json luns = lunsCounting(200, kTape), maps = json::array();
    for (unsigned int k = 0; k < 200; ++k) {
        char lun[17];
        // Sixteen hex digits and the terminator fill the 17 characters: k = 199 gives
        // "00C7000000000000".
        snprintf(lun, sizeof lun, "00%02X000000000000", k);
        json m = mappingTo("/dev/rdsk/c9t0d0s2", 0, 0, static_cast<int>(k), lun);
        // Makes the simulator repeat the name through the whole 256-byte field, leaving no
        // terminator for a reader to stop at.
        m["name_fill"] = true;
        maps.push_back(m);
    }
    std::string out = discover(adapterWith(json::array({target(luns)}), {{"mappings", maps}}), 3);
    EXPECT_EQ(200u, cxstest::countStarts(out, "\n\t\tOSDeviceName:"));
    std::string name;
    // Rebuilds the filled field: the 18-character name 14 times is 252 characters, and four more
    // make 256. The newline expected right after it shows that printing stopped at the field's
    // width.
    for (size_t k = 0; name.size() < 256; ++k) name += "/dev/rdsk/c9t0d0s2"[k % 18];
    EXPECT_NE(std::string::npos, out.find("\n\t\tOSDeviceName:" + name + "\n\tLun Entry #1 ")) << out.substr(0, 2000);
}

// This manufacturer and driver version select the pass-through way of sending commands. On the
// mapped path the mapped LUN's INQUIRYs then do not reach the vendor library; the heading of the
// list is still traced, and the probe of LUN 0 is the one INQUIRY in the journal.
TEST_F(LunDiscovery, PassThroughDriverOnTheMappedPathFindsNothingOnLinux) {
    json luns = json::array({{{"lun", "0001000000000000"}, {"inquiry", kDisk}}});
    json keys = {{"mappings", json::array({mappingTo("/dev/sdb", 0, 1, 0, "0001000000000000")})},
                 {"attributes", {{"Manufacturer", "QLogic Corporation"}, {"DriverVersion", "4-4.8.2"}}}};
    std::string out = discover(adapterWith(json::array({target(luns)}), keys), 3);
    EXPECT_TRUE(inquiriesOf("0001000000000000").empty());
    EXPECT_EQ(1u, calls("SendScsiInquiry").size());  // the LUN 0 probe goes through the HBA API
    EXPECT_NE(std::string::npos, out.find("\tLUNs accessible through this discovered port are:\n\n")) << out;
}

TEST_F(LunDiscovery, PassThroughDriverOnTheDirectPathUsesTheLunByteAsTheFcLun) {
    // The driver addresses LUN 5 as the 64-bit number 5 on a little-endian
    // host (bytes 05 00 ... 00) and as 5 << 32 on a big-endian one (bytes
    // 00 00 00 05 00 00 00 00).
    const char *alternate = is_big_endian() ? "0000000500000000" : "0500000000000000";
    // The simulated unit answers under the alternate form, while the raw REPORT LUNS reply below
    // lists the usual 00 05 entry. Three INQUIRYs therefore arrive only if the listed entry is
    // translated before the commands are sent.
    json luns = json::array({{{"lun", alternate}, {"inquiry", kTape}}});
    json keys = {{"attributes", {{"Manufacturer", "QLogic Corporation"}, {"DriverVersion", "5-4.8a"}}}};
    std::string out = discover(
        adapterWith(json::array({target(luns, {{"report_luns", {{"raw", "00000008 00000000 0005000000000000"}}}})}),
                    keys),
        3);
    EXPECT_EQ(3u, inquiriesOf(alternate).size());
    EXPECT_TRUE(inquiriesOf("0005000000000000").empty());
    // The adapter's table is empty: the direct path, under the mapped heading.
    EXPECT_NE(std::string::npos, out.find("\tLUNs accessible through this discovered port are:\n\n\tLun Entry #0 = "))
        << out;
}

}  // namespace
