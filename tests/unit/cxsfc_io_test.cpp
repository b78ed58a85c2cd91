// How libcxsfc reads the kernel's answer to an SG_IO or an FC bsg request,
// and that a node that is no device fails cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "cxsfc_io.h"
#include "test_support.h"

namespace {

using namespace cxsfc;

// Builds the reply headers that the kernel would fill in and checks how they are turned into an
// HBA status, so that most tests need neither a device nor an ioctl. The first argument of
// scsiStatus and ctStatus stands for the ioctl's return value, and the header and reply carry the
// rest. The error tables start from a reply that succeeds, spoil it in one way and expect an
// error. The last test calls scsiCommand and ctPassThru themselves on paths that are no device. An
// all-zero sg header, as made here, is a command that went well.
sg_io_hdr_t goodScsi() {
    sg_io_hdr_t h;
    memset(&h, 0, sizeof h);
    return h;
}

// A command can fail in the ioctl, at the unit, in the host adapter or in the driver, and each
// place has its own field. One nonzero field is enough for an error, whatever the others say.
TEST(CxsfcIo, ScsiStatusFailsOnEveryErrorTheKernelReports) {
    EXPECT_EQ(scsiStatus(0, goodScsi()), HBA_STATUS_OK);
    // The header is clean, so the ioctl's return value alone has to cause the error.
    EXPECT_EQ(scsiStatus(-1, goodScsi()), HBA_STATUS_ERROR);
    const struct {
        const char *what;
        // A plain function pointer suffices because the lambdas capture nothing.
        void (*mutate)(sg_io_hdr_t *);
    } cases[] = {
        {"check condition", [](sg_io_hdr_t *h) { h->status = 0x02, h->masked_status = 0x01, h->info = SG_INFO_CHECK; }},
        {"busy", [](sg_io_hdr_t *h) { h->status = 0x08; }},
        {"timed out", [](sg_io_hdr_t *h) { h->host_status = 0x03, h->info = SG_INFO_CHECK; }},
        {"no connect", [](sg_io_hdr_t *h) { h->host_status = 0x01; }},
        {"driver error", [](sg_io_hdr_t *h) { h->driver_status = 0x06; }},
        {"check flag alone", [](sg_io_hdr_t *h) { h->info = SG_INFO_CHECK; }},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh header, so a field set by one cannot make the next one
        // fail.
        sg_io_hdr_t h = goodScsi();
        c.mutate(&h);
        EXPECT_EQ(scsiStatus(0, h), HBA_STATUS_ERROR) << c.what;
    }
}

// The sense key lies in byte 2 of fixed format (0x70) and in byte 1 of descriptor format (0x72),
// so the format byte must be read first. Key 6 is a unit attention, key 5 an illegal request.
TEST(CxsfcIo, UnitAttentionsAreToldFromOtherSense) {
    // REPORTED LUNS DATA HAS CHANGED, as LIO sends it after a LUN map change.
    const unsigned char fixedUa[18] = {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3f, 0x0e};
    const unsigned char descriptorUa[8] = {0x72, 0x06, 0x3f, 0x0e};
    const unsigned char illegal[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24};
    EXPECT_EQ(senseKey(fixedUa, sizeof fixedUa), 6);
    EXPECT_EQ(senseKey(descriptorUa, sizeof descriptorUa), 6);
    EXPECT_EQ(senseKey(illegal, sizeof illegal), 5);
    // Two written bytes are indexes 0 and 1; the key at index 2 lies beyond them and must not be
    // used, whatever the buffer holds.
    EXPECT_EQ(senseKey(fixedUa, 2), -1) << "the key byte was not written";
    EXPECT_EQ(senseKey(fixedUa, 0), -1);
    // A 6 sits in both possible key positions, but the first byte names no sense format, so there
    // is no key.
    const unsigned char junk[4] = {0x00, 0x06, 0x06, 0};
    EXPECT_EQ(senseKey(junk, sizeof junk), -1);

    unsigned char buf[252] = {};
    memcpy(buf, fixedUa, sizeof fixedUa);
    sg_io_hdr_t h = goodScsi();
    // mx_sb_len is the room offered for sense data and sb_len_wr the number of bytes written; the
    // written length decides what may be read.
    h.mx_sb_len = sizeof buf;
    h.status = 0x02;
    h.sb_len_wr = sizeof fixedUa;
    EXPECT_TRUE(isUnitAttention(h, buf));
    // The buffer still holds the unit attention, so only the length tells that this command wrote
    // none.
    h.sb_len_wr = 0;
    EXPECT_FALSE(isUnitAttention(h, buf)) << "no sense written";
    // The length is restored, which leaves the good status as the one reason to say no.
    h.sb_len_wr = sizeof fixedUa;
    h.status = 0x00;
    EXPECT_FALSE(isUnitAttention(h, buf)) << "good status";
    h.status = 0x02;
    // Status and length are valid again; now the key itself, 5 instead of 6, decides.
    memcpy(buf, illegal, sizeof illegal);
    EXPECT_FALSE(isUnitAttention(h, buf));
}

// A finished host CT request as the kernel hands it back: rcv bytes of an
// answer in a din buffer of 4096.
struct CtAnswer {
    sg_io_v4 hdr;
    FcBsgReply reply;
    explicit CtAnswer(uint32_t rcv) {
        memset(&hdr, 0, sizeof hdr);
        memset(&reply, 0, sizeof reply);
        hdr.din_xfer_len = 4096;
        // The header tells the received length by what is left over and the reply tells it
        // directly. For 64 bytes din_resid is 4032, and 4096 - 4032 agrees with
        // replyPayloadRcvLen. Cases that change one of the two make them disagree.
        hdr.din_resid = static_cast<int32_t>(4096 - rcv);
        hdr.response_len = sizeof reply;
        reply.replyPayloadRcvLen = rcv;
    }
};

// A 16-byte CT header with four bytes of payload. Its fifth byte, 0xFC, selects the server, as in
// WellKnownAddresses.
const unsigned char kGidFt[20] = {0x01, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x71, 0x00, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0x08};

// Success requires a clean reply and at least a whole CT header of 16 bytes, which is why 16
// passes and 15 fails. The two lengths must also be believable: a din_resid of 5000 exceeds the
// 4096-byte buffer, and a count of 8 contradicts the 64 bytes the header implies.
TEST(CxsfcIo, CtStatusIsSuccessOnlyWithAnAnswer) {
    unsigned char rsp[4096] = {};
    EXPECT_EQ(ctStatus(0, CtAnswer(64).hdr, CtAnswer(64).reply, kGidFt, rsp, sizeof rsp), HBA_STATUS_OK);
    EXPECT_EQ(ctStatus(0, CtAnswer(16).hdr, CtAnswer(16).reply, kGidFt, rsp, sizeof rsp), HBA_STATUS_OK);

    const struct {
        const char *what;
        void (*mutate)(CtAnswer *);
    } cases[] = {
        // the ioctl's own failure (EINVAL without a name server) is caught below
        {"nothing received (a timeout ended by the block layer)", [](CtAnswer *a) { *a = CtAnswer(0); }},
        {"less than a CT header", [](CtAnswer *a) { *a = CtAnswer(15); }},
        {"negative result", [](CtAnswer *a) { a->reply.result = static_cast<uint32_t>(-ETIMEDOUT); }},
        {"only the result word, failed",
         [](CtAnswer *a) { a->hdr.response_len = 4, a->reply.result = static_cast<uint32_t>(-ECONNABORTED); }},
        {"no reply at all", [](CtAnswer *a) { a->hdr.response_len = 0; }},
        {"transport status", [](CtAnswer *a) { a->hdr.transport_status = 0x07; }},
        {"device status", [](CtAnswer *a) { a->hdr.device_status = 0x02; }},
        {"frame reject", [](CtAnswer *a) { a->reply.ctelsStatus = 3; }},
        {"fabric busy", [](CtAnswer *a) { a->reply.ctelsStatus = 6; }},
        {"resid past the buffer", [](CtAnswer *a) { a->hdr.din_resid = 5000; }},
        {"count below resid", [](CtAnswer *a) { a->reply.replyPayloadRcvLen = 8; }},
    };
    for (const auto &c : cases) {
        CtAnswer a(64);
        c.mutate(&a);
        EXPECT_EQ(ctStatus(0, a.hdr, a.reply, kGidFt, rsp, sizeof rsp), HBA_STATUS_ERROR) << c.what;
    }
    CtAnswer a(64);
    // The reply is the unspoiled one of 64 bytes, so the failed ioctl alone makes the error.
    EXPECT_EQ(ctStatus(-1, a.hdr, a.reply, kGidFt, rsp, sizeof rsp), HBA_STATUS_ERROR);
    // an answer longer than the caller's room is not read past it
    EXPECT_EQ(ctStatus(0, a.hdr, a.reply, kGidFt, rsp, 15), HBA_STATUS_ERROR);
}

// An empty answer is normally an error. A reject is the exception: the server did answer, so the
// caller gets success and a reject IU built from the reply's three reject bytes.
TEST(CxsfcIo, ARejectTheKernelReportsAloneBecomesARejectIu) {
    CtAnswer a(0);
    a.reply.ctelsStatus = kCtelsReject;
    a.reply.rjtReason = 0x09;
    a.reply.rjtExplanation = 0x07;
    a.reply.rjtVendor = 0x01;
    unsigned char rsp[64];
    memset(rsp, 0xee, sizeof rsp);
    ASSERT_EQ(ctStatus(0, a.hdr, a.reply, kGidFt, rsp, sizeof rsp), HBA_STATUS_OK);
    // The first eight bytes repeat the request's header, 8001 marks a reject, and the last three
    // bytes are the reason 09, explanation 07 and vendor code 01 set above.
    EXPECT_EQ(cxstest::toHex(rsp, 16), "01000000fc02000080010000" "00090701");
    // With the reject IU received as payload, the payload stands.
    CtAnswer b(16);
    b.reply.ctelsStatus = kCtelsReject;
    EXPECT_EQ(ctStatus(0, b.hdr, b.reply, kGidFt, rsp, sizeof rsp), HBA_STATUS_OK);
}

// A server's address is 0xFFFF00 with the CT type byte in its low byte: 0xFC gives 0xFFFFFC. 0
// means that the type names no server; 0xFF is refused although the same sum would give 0xFFFFFF.
TEST(CxsfcIo, WellKnownAddresses) {
    EXPECT_EQ(wellKnownAddress(0xFC), 0xFFFFFCu);
    EXPECT_EQ(wellKnownAddress(0xFA), 0xFFFFFAu);
    EXPECT_EQ(wellKnownAddress(0xFB), 0xFFFFFBu);
    EXPECT_EQ(wellKnownAddress(0xF8), 0xFFFFF8u);
    EXPECT_EQ(wellKnownAddress(0xF7), 0xFFFFF7u);
    EXPECT_EQ(wellKnownAddress(0x00), 0u);
    EXPECT_EQ(wellKnownAddress(0xFF), 0u);
}

// Uses real paths to show that a failed open or ioctl ends as a status, and that unusable
// arguments are told apart from an unusable node.
TEST(CxsfcIo, NodesThatAreNoDeviceFailCleanly) {
    const std::string dir = cxstest::makeTempDir("cxsfc-io");
    const std::string file = dir + "/sg0";
    // The temporary stream is destroyed at the end of this statement, so the text is written and
    // the file closed before it is used as a node.
    std::ofstream(file) << "not a device";
    unsigned char rsp[255], sense[32];
    memset(rsp, 0xee, sizeof rsp);
    memset(sense, 0xee, sizeof sense);
    const unsigned char inquiry[6] = {0x12, 0, 0, 0, 255, 0};
    Hctl h;
    // A regular file can be opened but takes no SG_IO, the second path does not exist, and the
    // third is a directory.
    for (const std::string &node : {file, dir + "/missing", dir}) {
        EXPECT_EQ(scsiCommand(node, h, inquiry, 6, rsp, sizeof rsp, sense, sizeof sense), HBA_STATUS_ERROR) << node;
        for (unsigned char b : rsp) ASSERT_EQ(b, 0) << "the reply is cleared first";
        for (unsigned char b : sense) ASSERT_EQ(b, 0) << "the sense is cleared first";
    }
    unsigned char ct[64];
    EXPECT_EQ(ctPassThru(file, kGidFt, sizeof kGidFt, ct, sizeof ct), HBA_STATUS_ERROR);
    EXPECT_EQ(ctPassThru(dir + "/missing", kGidFt, sizeof kGidFt, ct, sizeof ct), HBA_STATUS_ERROR);
    // Arguments the request cannot be made of.
    unsigned char noServer[16] = {0x01, 0, 0, 0, 0x20};
    // The node is the same regular file that gave ERROR above. ERROR_ARG here shows that the
    // arguments are judged before the node; type 0x20 names no server to send to.
    EXPECT_EQ(ctPassThru(file, noServer, sizeof noServer, ct, sizeof ct), HBA_STATUS_ERROR_ARG);
    // 15 bytes is one short of a CT header. The next line applies the same limit to the room for
    // the answer.
    EXPECT_EQ(ctPassThru(file, kGidFt, 15, ct, sizeof ct), HBA_STATUS_ERROR_ARG);
    EXPECT_EQ(ctPassThru(file, kGidFt, sizeof kGidFt, ct, 15), HBA_STATUS_ERROR_ARG);
    EXPECT_EQ(ctPassThru(file, nullptr, 16, ct, sizeof ct), HBA_STATUS_ERROR_ARG);
}

}  // namespace
