// Host platform layer: the inventory records, the Solaris form of the
// pass-through commands against a fake device, its real device seam on this
// host, and the Linux form.
#include <dirent.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os_special.h"
#include "snia_util_trace.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stands in for a SCSI device. The first three members script how it behaves, the others record
// what the code under test did with it. Assigning a new FakeDevice resets both halves.
struct FakeDevice {
    int openErr = 0;     // non-zero: open fails with this errno
    int commandErr = 0;  // non-zero: the command fails with this errno (after writing its answer)
    Bytes answer;        // written into the data buffer, at most its length
    // What the form did.
    std::vector<std::string> opened;
    // Descriptors in the order they were closed. Comparing the whole list catches a second close
    // as well as a missing one.
    std::vector<int> closed;
    int commands = 0;
    // Holds the latest command only, since fakeCommand overwrites it, whereas opened and closed
    // grow with each call.
    Bytes cdb;
    unsigned int dataLength = 0;
    // Starts at -1 so that a command that was not sent cannot be mistaken for one sent with a real
    // timeout.
    int timeout = -1;
};
// The fake functions receive no context argument, so the device they act on has to be global. The
// fixture replaces it before each of its tests.
FakeDevice dev;
// Only a marker handed from fakeOpen to fakeCommand and fakeClose; no system call receives it.
const int kFd = 17;

// The path is recorded before the failure is decided, so a refused open also shows up in
// dev.opened.
int fakeOpen(const char *path) {
    dev.opened.push_back(path);
    if (dev.openErr != 0) {
        errno = dev.openErr;
        return -1;
    }
    return kFd;
}

// Records the request, writes the scripted answer and only then reports a scripted failure through
// errno and -1. A failing command therefore still leaves data in the buffer, which the failure
// tests need to show that such data goes no further.
int fakeCommand(int fd, const unsigned char *cdb, unsigned int cdbLength, unsigned char *data,
                unsigned int dataLength, int timeoutSeconds) {
    EXPECT_EQ(fd, kFd);
    ++dev.commands;
    dev.cdb.assign(cdb, cdb + cdbLength);
    dev.dataLength = dataLength;
    dev.timeout = timeoutSeconds;
    // The copy is limited to the length the caller offered, so an answer longer than the request
    // is cut, as with the 56-byte serial number page below. An empty answer leaves the buffer as
    // it was.
    if (!dev.answer.empty()) std::memcpy(data, dev.answer.data(), std::min<size_t>(dev.answer.size(), dataLength));
    if (dev.commandErr != 0) {
        errno = dev.commandErr;
        return -1;
    }
    return 0;
}

void fakeClose(int fd) { dev.closed.push_back(fd); }

// The static string keeps the returned pointer valid after the return, until the next call
// replaces the text. Fixed wording such as "error 2" keeps the expected messages independent of
// the host's strerror texts.
const char *fakeErrorText(int err) {
    static std::string text;
    text = "error " + std::to_string(err);
    return text.c_str();
}

// The order is open, command, close, error text. The functions under test take this table as their
// first argument, so they can run on this host without a SCSI device.
const ScsiDeviceSeam kFake = {fakeOpen, fakeCommand, fakeClose, fakeErrorText};

// Copies the characters without a terminating zero, which the joined-fields case needs.
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Gives each test a fresh fake device and a silent trace level. It restores the process-wide
// settings afterwards, because the trace level and timeout outlive the test.
class OsSpecialSolaris : public ::testing::Test {
protected:
    void SetUp() override {
        dev = FakeDevice();
        process.dflag.store(0);
    }
    void TearDown() override {
        process.dflag.store(0);
        // One test changes the timeout to 25; the others in this file expect 10.
        process.uscsi_timeout = 10;
    }
};

// These are process-wide values, so the test also depends on other tests putting them back. The
// timeout is the one that does not start at zero.
TEST(OsSpecialState, ZeroAtLoad) {
    EXPECT_EQ(process.g_pHostInfo, nullptr);
    EXPECT_EQ(process.uscsi_timeout, 10);
    EXPECT_EQ(hostInfoVolumeSourceForTest, nullptr);
    EXPECT_EQ(passThroughDeviceForTest, nullptr);
}

// An INQUIRY block has six bytes: the operation code 0x12, the EVPD bit, the page code, a zero,
// the allocation length and a control byte. The length 0x30 is 48, which matches the data length
// checked below.
TEST_F(OsSpecialSolaris, InquiryCommandBlocks) {
    const struct {
        unsigned int evpd, page;
        Bytes cdb;
    } cases[] = {
        {0, 0x00, {0x12, 0x00, 0x00, 0x00, 0x30, 0x00}},
        {0, 0x80, {0x12, 0x00, 0x00, 0x00, 0x30, 0x00}},  // no page without EVPD
        {1, 0x80, {0x12, 0x01, 0x80, 0x00, 0x30, 0x00}},
        {1, 0x83, {0x12, 0x01, 0x83, 0x00, 0x30, 0x00}},
        {1, 0x00, {0x12, 0x01, 0x00, 0x00, 0x30, 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.evpd) + "/" + std::to_string(c.page));
        // A new device for each case, since opened and closed would otherwise carry over entries
        // from the case before.
        dev = FakeDevice();
        // Larger than the 48 bytes requested, because the requested length is fixed and does not
        // follow the caller's buffer.
        unsigned char response[255] = {};
        EXPECT_EQ(PassThruInquirySolaris(kFake, "/dev/rdsk/c2t0d0s2", response, c.evpd, c.page), 0);
        EXPECT_EQ(dev.opened, std::vector<std::string>{"/dev/rdsk/c2t0d0s2"});
        EXPECT_EQ(dev.commands, 1);
        EXPECT_EQ(dev.cdb, c.cdb);
        EXPECT_EQ(dev.dataLength, 48u);
        EXPECT_EQ(dev.timeout, 10);
        EXPECT_EQ(dev.closed, std::vector<int>{kFd});
    }
}

// The answer holds two big-endian 32-bit numbers: the address of the last block and the block
// length. The count is the last address plus one, so 00 03 FF FF is 262143 and gives 262144
// blocks, and 00 00 02 00 gives 512 bytes per block.
TEST_F(OsSpecialSolaris, ReadCapacityCommandBlockAndAnswers) {
    const struct {
        Bytes answer;
        uint32_t blocks, blockLength;
        const char *trace;
    } cases[] = {
        {{0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}, 262144, 512,
         "\tCapacity Blocks 262144, Bytes per Block 512.\n"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}, 1, 2048, "\tCapacity Blocks 1, Bytes per Block 2048.\n"},
        {{0x12, 0x34, 0x56, 0x78, 0x00, 0x01, 0x00, 0x00}, 0x12345679, 65536,
         "\tCapacity Blocks 305419897, Bytes per Block 65536.\n"},
        // 2^31 blocks and more are traced as the unsigned counts they are.
        {{0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}, 0x80000000u, 512,
         "\tCapacity Blocks 2147483648, Bytes per Block 512.\n"},
        {{0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x00}, 0xFFFFFFFFu, 0x80000000u,
         "\tCapacity Blocks 4294967295, Bytes per Block 2147483648.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        dev = FakeDevice();
        dev.answer = c.answer;
        uint32_t blocks = 0, blockLength = 0;
        // -2 is neither the success result 0 nor the failure result 1, so it shows when the call
        // did not assign a result.
        int rc = -2;
        EXPECT_EQ(cxstest::atLevel(2, [&] { rc = read_capacitySolaris(kFake, "/dev/rdsk/c2t0d0s2", &blocks, &blockLength); }),
                  c.trace);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(blockLength, c.blockLength);
        EXPECT_EQ(dev.cdb, Bytes({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        // 48 bytes are requested here too, although the capacity answer uses only the first eight.
        EXPECT_EQ(dev.dataLength, 48u);
        EXPECT_EQ(dev.timeout, 10);
        EXPECT_EQ(dev.closed, std::vector<int>{kFd});
        // The capacity line is a level-2 line.
        dev = FakeDevice();
        dev.answer = c.answer;
        EXPECT_EQ(cxstest::atLevel(1, [&] { read_capacitySolaris(kFake, "/dev/rdsk/c2t0d0s2", &blocks, &blockLength); }), "");
    }
}

// Both commands must read process.uscsi_timeout at the time of the call rather than keep a fixed
// 10.
TEST_F(OsSpecialSolaris, TimeoutIsTheProcessWideSetting) {
    process.uscsi_timeout = 25;
    unsigned char response[48];
    uint32_t blocks, blockLength;
    ASSERT_EQ(PassThruInquirySolaris(kFake, "/dev/x", response, 0, 0), 0);
    EXPECT_EQ(dev.timeout, 25);
    // Clears the 25 left by the inquiry, so that the next check can pass only if the capacity
    // command passes the timeout itself.
    dev.timeout = -1;
    ASSERT_EQ(read_capacitySolaris(kFake, "/dev/x", &blocks, &blockLength), 0);
    EXPECT_EQ(dev.timeout, 25);
}

// Every failure: its result, its message at its level (and not one level
// below), the device closed only when it was opened, and outputs untouched.
TEST_F(OsSpecialSolaris, FailuresAndTheirMessages) {
    // The two functions report failure differently: the inquiry returns -1 and traces at level 6,
    // the capacity call returns 1 and traces at level 2. A caller testing for one value must not
    // reuse that test for the other.
    const struct {
        const char *name;
        bool inquiry;
        int openErr, commandErr;
        int result;
        int level;
        const char *message;
    } cases[] = {
        {"inquiry open", true, ENOENT, 0, -1, 6, "PassThruInquiry: /dev/rdsk/c9t9d9s2 open failed(error 2)\n"},
        {"inquiry command", true, 0, EIO, -1, 6,
         "PassThruInquiry: inquiry ioctl to /dev/rdsk/c9t9d9s2 failed(error 5)\n"},
        {"capacity open", false, EACCES, 0, 1, 2, "/dev/rdsk/c9t9d9s2 ioctl open failed(error 13)\n"},
        {"capacity command", false, 0, EIO, 1, 2, "/dev/rdsk/c9t9d9s2 read capacity ioctl failed(error 5)\n"},
    };
    for (const auto &c : cases) {
        // Each failure runs twice, one level below its message and exactly at it, which pins the
        // threshold from both sides. The result and the side effects must be the same in both
        // runs.
        for (int level : {c.level - 1, c.level}) {
            SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
            dev = FakeDevice();
            dev.openErr = c.openErr;
            dev.commandErr = c.commandErr;
            // The device writes a whole answer before it reports the failure.
            dev.answer = Bytes(48, 0x11);
            // With this byte the answer would decode to a last block address of 0x11111140,
            // clearly different from the marker in blocks.
            dev.answer[3] = 0x40;
            unsigned char response[64];
            // The marker bytes show whether the response was touched. The fake has written 0x11
            // bytes into the buffer it was given, so this holds only if the caller's response is
            // filled after success and not used as the transfer buffer.
            std::memset(response, 0xA5, sizeof response);
            uint32_t blocks = 0xDEADBEEF, blockLength = 0xFEEDFACE;
            int rc = 99;
            const std::string out = cxstest::atLevel(level, [&] {
                rc = c.inquiry ? PassThruInquirySolaris(kFake, "/dev/rdsk/c9t9d9s2", response, 0, 0)
                               : read_capacitySolaris(kFake, "/dev/rdsk/c9t9d9s2", &blocks, &blockLength);
            });
            EXPECT_EQ(rc, c.result);
            EXPECT_EQ(out, level >= c.level ? c.message : "");
            // A failed open must end the call before a command is sent.
            EXPECT_EQ(dev.commands, c.openErr != 0 ? 0 : 1);
            // The descriptor is closed once after a failed command, but there is nothing to close
            // after a failed open.
            EXPECT_EQ(dev.closed, c.openErr != 0 ? std::vector<int>{} : std::vector<int>{kFd});
            EXPECT_EQ(Bytes(response, response + sizeof response), Bytes(64, 0xA5));
            EXPECT_EQ(blocks, 0xDEADBEEFu);
            EXPECT_EQ(blockLength, 0xFEEDFACEu);
        }
    }
}

// The trace prints four fields from fixed offsets of the answer: vendor at 8, product at 16,
// revision at 32 and serial number at 36. A field is not cut at its own width, so text without a
// zero byte runs on into the next field.
TEST_F(OsSpecialSolaris, StandardInquiryTraceRunsToTheNextZeroByteInsideTheAnswer) {
    struct Case {
        const char *name;
        Bytes answer;
        std::string trace;
    };
    Bytes terminated(48, 0);
    std::memcpy(&terminated[8], "ACME", 4);
    std::memcpy(&terminated[16], "WIDGET", 6);
    // "0107" fills bytes 32 to 35 completely, so no zero separates it from "SN42" at 36. That is
    // why the expected revision reads "0107SN42" while vendor and product end at their own zeros.
    std::memcpy(&terminated[32], "0107", 4);
    std::memcpy(&terminated[36], "SN42", 4);
    // Every field full, no zero byte anywhere: each runs to the end of the 48 bytes.
    Bytes joined = text(std::string(8, ' ') + "VENDOR01" + "PRODUCT-XYZ12345" + "0001" + "SERIAL123456");
    ASSERT_EQ(joined.size(), 48u);
    const Case cases[] = {
        {"terminated fields", terminated,
         "\n\tVendor ID: ACME\n\tProduct ID: WIDGET\n\tRevision: 0107SN42\n\tSerial No.: SN42\n"},
        {"joined fields", joined,
         "\n\tVendor ID: VENDOR01PRODUCT-XYZ123450001SERIAL123456\n"
         "\tProduct ID: PRODUCT-XYZ123450001SERIAL123456\n"
         "\tRevision: 0001SERIAL123456\n"
         "\tSerial No.: SERIAL123456\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev = FakeDevice();
        dev.answer = c.answer;
        // The caller's buffer is larger than the answer; what lies past the
        // 48 bytes is neither traced nor changed.
        unsigned char response[96];
        std::memset(response, 'Z', sizeof response);
        int rc = 99;
        EXPECT_EQ(cxstest::atLevel(6, [&] { rc = PassThruInquirySolaris(kFake, "/dev/x", response, 0, 0); }), c.trace);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Bytes(response, response + 48), c.answer);
        EXPECT_EQ(Bytes(response + 48, response + 96), Bytes(48, 'Z'));
        // The same inquiry one level lower must print nothing, so the field trace belongs to level
        // 6.
        EXPECT_EQ(cxstest::atLevel(5, [&] { PassThruInquirySolaris(kFake, "/dev/x", response, 0, 0); }), "");
        // Vital product data pages are not traced.
        EXPECT_EQ(cxstest::atLevel(9, [&] { PassThruInquirySolaris(kFake, "/dev/x", response, 1, 0x80); }), "");
    }
}

// The page starts with a four-byte header, so of the 48 bytes requested 44 are left for the serial
// number. The 52-character number arrives without its last eight characters, although the header
// still announces 52.
TEST_F(OsSpecialSolaris, UnitSerialNumberPageArrivesCutAt48Bytes) {
    const std::string serial = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnop";  // 52 characters
    dev.answer = {0x00, 0x80, 0x00, static_cast<unsigned char>(serial.size())};
    dev.answer.insert(dev.answer.end(), serial.begin(), serial.end());
    // The zero fill matters: the answer brings no terminator, and the string read from offset 4
    // ends only because byte 48 of this buffer is zero.
    unsigned char response[255] = {};
    ASSERT_EQ(PassThruInquirySolaris(kFake, "/dev/x", response, 1, 0x80), 0);
    EXPECT_EQ(dev.dataLength, 48u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(response + 4)), serial.substr(0, 44));
}

// A missing argument is refused before the device is opened, and without a trace line. A null path
// makes the capacity call return 0 with both outputs unchanged, so a result of 0 proves a reading
// only when a path was given. Null outputs give 1, and the inquiry gives -1 for either missing
// argument.
TEST_F(OsSpecialSolaris, MissingArgumentsSendNothing) {
    uint32_t blocks = 7, blockLength = 9;
    unsigned char response[48];
    std::memset(response, 0xA5, sizeof response);
    // Level 9 is above the levels of the failure messages, so the empty output means no message
    // was issued rather than one being filtered out.
    process.dflag.store(9);
    const std::string out = cxstest::captureStdout([&] {
        EXPECT_EQ(read_capacitySolaris(kFake, nullptr, &blocks, &blockLength), 0);
        EXPECT_EQ(read_capacitySolaris(kFake, "/dev/x", nullptr, &blockLength), 1);
        EXPECT_EQ(read_capacitySolaris(kFake, "/dev/x", &blocks, nullptr), 1);
        EXPECT_EQ(PassThruInquirySolaris(kFake, nullptr, response, 0, 0), -1);
        EXPECT_EQ(PassThruInquirySolaris(kFake, "/dev/x", nullptr, 0, 0), -1);
    });
    process.dflag.store(0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(dev.opened.empty());
    EXPECT_EQ(blocks, 7u);
    EXPECT_EQ(blockLength, 9u);
    EXPECT_EQ(Bytes(response, response + 48), Bytes(48, 0xA5));
}

// Counts directory entries, including "." and ".." and the descriptor opendir itself uses. That
// surplus is the same in each call, so the number is useful only for comparing two calls. Returns
// -1 when the directory cannot be opened.
int openDescriptors() {
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

// On this host the real seam opens and closes devices for real but carries
// no command.
TEST_F(OsSpecialSolaris, RealSeamOpensAndClosesButCarriesNoCommand) {
    const ScsiDeviceSeam *real = solarisDeviceSeam();
    ASSERT_NE(real, nullptr);
    // Taken before the calls and compared after them, so a descriptor left open by the real seam
    // shows as a higher count.
    const int before = openDescriptors();
    unsigned char response[48];
    std::memset(response, 0xA5, sizeof response);
    uint32_t blocks = 3, blockLength = 4;
    int inquiry = 0, capacity = 0, missing = 0;
    // Level 6 lets the inquiry messages through, and the level-2 capacity message with them, so
    // one capture holds all three failures in call order.
    const std::string out = cxstest::atLevel(6, [&] {
        // /dev/null can be opened, so this reaches the command step and fails there with ENOTTY.
        // The path that does not exist, two lines on, fails at the open with ENOENT instead.
        inquiry = PassThruInquirySolaris(*real, "/dev/null", response, 0, 0);
        capacity = read_capacitySolaris(*real, "/dev/null", &blocks, &blockLength);
        missing = PassThruInquirySolaris(*real, "/nonexistent/cxs-device", response, 0, 0);
    });
    EXPECT_EQ(inquiry, -1);
    EXPECT_EQ(capacity, 1);
    EXPECT_EQ(missing, -1);
    // Each text is copied into a string at once, because strerror may reuse its buffer on the next
    // call.
    const std::string notty = strerror(ENOTTY), noent = strerror(ENOENT);
    EXPECT_EQ(out, "PassThruInquiry: inquiry ioctl to /dev/null failed(" + notty + ")\n" +
                       "/dev/null read capacity ioctl failed(" + notty + ")\n" +
                       "PassThruInquiry: /nonexistent/cxs-device open failed(" + noent + ")\n");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(blocks, 3u);
    EXPECT_EQ(blockLength, 4u);
    EXPECT_EQ(Bytes(response, response + 48), Bytes(48, 0xA5));
}

// The Linux form gives the same failure results as the Solaris form, -1 for the inquiry and 1 for
// the capacity, but stays silent even at level 9. A null path also gives 1 here, where the Solaris
// form returns 0.
TEST(OsSpecialLinux, SendsNothingAndTouchesNothing) {
    unsigned char response[48];
    std::memset(response, 0xA5, sizeof response);
    uint32_t blocks = 3, blockLength = 4;
    process.dflag.store(9);
    const std::string out = cxstest::captureStdout([&] {
        EXPECT_EQ(PassThruInquiryLinux("/dev/null", response, 0, 0), -1);
        EXPECT_EQ(PassThruInquiryLinux("/dev/null", response, 1, 0x83), -1);
        EXPECT_EQ(read_capacityLinux("/dev/null", &blocks, &blockLength), 1);
        EXPECT_EQ(read_capacityLinux(nullptr, &blocks, &blockLength), 1);
    });
    process.dflag.store(0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(blocks, 3u);
    EXPECT_EQ(blockLength, 4u);
    EXPECT_EQ(Bytes(response, response + 48), Bytes(48, 0xA5));
}

// On /dev/null both forms return the same failure results, so the results cannot tell which one
// ran. The trace can: at level 6 the Solaris form reports its refusals and the Linux form prints
// nothing.
TEST(OsSpecialBuildForm, DispatchesToTheBuildsForm) {
    unsigned char response[48];
    std::memset(response, 0xA5, sizeof response);
    uint32_t blocks = 3, blockLength = 4;
    process.dflag.store(6);
    int inquiry = 0, capacity = 0;
    const std::string out = cxstest::captureStdout([&] {
        inquiry = PassThruInquiry("/dev/null", response, 0, 0);
        capacity = read_capacity("/dev/null", &blocks, &blockLength);
    });
    process.dflag.store(0);
    EXPECT_EQ(inquiry, -1);
    EXPECT_EQ(capacity, 1);
#if defined(CXSNIAHBA_PLATFORM_SOLARIS)
    EXPECT_NE(out, "");  // the real seam's refusal is traced
#else
    EXPECT_EQ(out, "");
#endif
    EXPECT_EQ(blocks, 3u);
    EXPECT_EQ(Bytes(response, response + 48), Bytes(48, 0xA5));
}

// While passThroughDeviceForTest is set, the general entry points send their commands to that
// device on either build, and they do so with the Solaris command blocks.
TEST_F(OsSpecialSolaris, TestDeviceCarriesTheBuildsCommandsAndStepsAsideWhenCleared) {
    dev.answer = {0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00};
    unsigned char response[48] = {};
    uint32_t blocks = 0, blockLength = 0;
    passThroughDeviceForTest = &kFake;
    const int capacity = read_capacity("/dev/sdb", &blocks, &blockLength);
    const int inquiry = PassThruInquiry("/dev/sdc", response, 1, 0x80);
    // Cleared before the checks, because the pointer is process-wide and would otherwise redirect
    // pass-through calls in later tests to the fake.
    passThroughDeviceForTest = nullptr;
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(blocks, 262144u);
    EXPECT_EQ(blockLength, 512u);
    EXPECT_EQ(inquiry, 0);
    // The fake gives the same scripted bytes to both commands, so the inquiry response begins with
    // the capacity answer.
    EXPECT_EQ(Bytes(response, response + 8), dev.answer);
    EXPECT_EQ(dev.opened, (std::vector<std::string>{"/dev/sdb", "/dev/sdc"}));
    // Only the second command is left in dev.cdb: an inquiry for page 0x80 with the EVPD bit set.
    EXPECT_EQ(dev.cdb, Bytes({0x12, 0x01, 0x80, 0x00, 0x30, 0x00}));

    // Cleared, the build's own form answers again and the fake sees nothing.
    dev = FakeDevice();
#if !defined(CXSNIAHBA_PLATFORM_SOLARIS)
    EXPECT_EQ(read_capacity("/dev/sdb", &blocks, &blockLength), 1);
    EXPECT_EQ(PassThruInquiry("/dev/sdc", response, 0, 0), -1);
#endif
    EXPECT_EQ(dev.commands, 0);
    EXPECT_TRUE(dev.opened.empty());
}

// ---- inventory records ----

TEST(HostInventory, EmptyWithoutATestSource) {
    // With no test source installed, both lists are empty whichever argument is passed, so callers
    // must be prepared for a null list.
    HostInfo info;
    EXPECT_EQ(info.volumes, nullptr);
    EXPECT_EQ(info.rawDisks, nullptr);
    EXPECT_EQ(info.GetAllVolInfo(0), nullptr);
    EXPECT_EQ(info.GetAllVolInfo(1), nullptr);
    EXPECT_EQ(info.GetRawDiskDeviceInfo(1), nullptr);
    EXPECT_EQ(info.GetRawDiskDeviceInfo(0), nullptr);
}

TEST(HostInventory, RecordsStartEmpty) {
    // Constructed over dirty memory, so a field left uncleared shows.
    alignas(VolumeInfo) unsigned char vroom[sizeof(VolumeInfo)];
    std::memset(vroom, 'x', sizeof vroom);
    // Placement new runs the constructor on the memory filled with 'x'. Ordinary new could return
    // memory that happens to be zero and hide a field the constructor does not set.
    VolumeInfo *v = new (vroom) VolumeInfo;
    EXPECT_EQ(v->next, nullptr);
    for (const char *t : {v->getPhysDrvList(), v->getAccessPath(), v->getVolOSName(), v->getVolLabel(), v->getFSName()})
        EXPECT_STREQ(t, "");
    // The storage is a local array, so the destructor is called directly; delete would try to free
    // stack memory.
    v->~VolumeInfo();

    alignas(RawDiskInfo) unsigned char rroom[sizeof(RawDiskInfo)];
    std::memset(rroom, 'x', sizeof rroom);
    RawDiskInfo *r = new (rroom) RawDiskInfo;
    EXPECT_EQ(r->next, nullptr);
    for (const char *t : {r->devIdSerial, r->vendor, r->product, r->revision, r->vendorSerial, r->unitSerial,
                          r->osDeviceName, r->physicalPath})
        EXPECT_STREQ(t, "");
    EXPECT_EQ(r->blocks, 0u);
    EXPECT_EQ(r->blockLength, 0u);
    EXPECT_EQ(r->scsiAddress.length, 0u);
    EXPECT_EQ(r->scsiAddress.lun, 0u);
    r->~RawDiskInfo();
}

// Counts the lists handed out. The number also goes into the access path, so "/vol2" identifies a
// list made by the second call.
int g_sourceCalls = 0;
// Builds a list of two elements with new, as the HostInfo that receives it will delete it. The
// second element stays empty and is there so that freeing only the head would leak.
VolumeInfo *twoVolumes() {
    ++g_sourceCalls;
    VolumeInfo *a = new VolumeInfo;
    snprintf(a->accessPath, sizeof a->accessPath, "/vol%d", g_sourceCalls);
    a->next = new VolumeInfo;
    return a;
}

// The list the test source gives is owned by the HostInfo: a refresh
// replaces it and the destructor deletes it (the leak checker sees any that
// is lost).
TEST(HostInventory, TestSourceListIsOwnedAndRefreshed) {
    g_sourceCalls = 0;
    hostInfoVolumeSourceForTest = twoVolumes;
    {
        // The inner scope makes the destructor run while the test is still in progress, after both
        // lists have been created.
        HostInfo info;
        VolumeInfo *first = info.GetAllVolInfo(0);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->getAccessPath(), "/vol1");
        // Argument 0 returns the list already held, so the pointer is the same and the source is
        // not called again.
        EXPECT_EQ(info.GetAllVolInfo(0), first);
        EXPECT_EQ(g_sourceCalls, 1);
        // Argument 1 fetches a new list and deletes the old one, so first must not be used after
        // this call.
        VolumeInfo *second = info.GetAllVolInfo(1);
        ASSERT_NE(second, nullptr);
        EXPECT_STREQ(second->getAccessPath(), "/vol2");
        EXPECT_EQ(g_sourceCalls, 2);
        // The test source supplies volumes only; the raw disk list stays empty even when a refresh
        // is asked for.
        EXPECT_EQ(info.GetRawDiskDeviceInfo(1), nullptr);
    }
    hostInfoVolumeSourceForTest = nullptr;
}

// Builds a list by putting each new element in front, which needs no walk to the tail. The caller
// owns the result, and n = 0 gives a null pointer, which delete accepts.
template <typename T>
T *longList(int n) {
    T *head = nullptr;
    for (int i = 0; i < n; ++i) {
        T *e = new T;
        e->next = head;
        head = e;
    }
    return head;
}

// Thread body for the small-stack test. It covers both ways a list is freed: deleting the head
// directly, and deleting a HostInfo that owns one list of each kind.
void *deleteLongLists(void *) {
    delete longList<VolumeInfo>(20000);
    delete longList<RawDiskInfo>(20000);
    HostInfo *info = new HostInfo;
    info->volumes = longList<VolumeInfo>(20000);
    info->rawDisks = longList<RawDiskInfo>(20000);
    delete info;
    return nullptr;
}

// A list deleted element by element through the destructors would need one
// stack frame per element; on a 64 KiB stack 20000 elements overflow it.
TEST(HostInventoryDeathTest, LongListsDeleteOnASmallStack) {
    // The child re-executes this binary, the safe style beside other threads.
    // Under an emulator the binary cannot be executed directly, so there the
    // child is only forked; that is sound as well, as the process has no
    // other thread when it forks (the small-stack thread is made in the child).
#ifdef CXS_TEST_EMULATED
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    // The child exits with 0 only after the thread has finished its deletions. A stack overflow
    // kills it with a signal, which does not count as an exit with code 0. Exit code 2 marks a
    // thread that could not be created, so that failure can be told apart from an overflow.
    EXPECT_EXIT(
        {
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, 64 * 1024);
            pthread_t thread;
            if (pthread_create(&thread, &attr, deleteLongLists, nullptr) != 0) std::exit(2);
            pthread_join(thread, nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
