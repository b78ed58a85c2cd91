#include "cxsfc_io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wire_bytes.h"

namespace cxsfc {
namespace {

// SCSI sense data is at most 252 bytes; sg's field is one byte.
constexpr unsigned kSenseMax = 252;
constexpr unsigned char kStatusGood = 0x00;
// A CT IU's preamble: the least an answer has.
constexpr uint32_t kCtHeader = 16;

int openNode(const std::string &path, int mode) {
    int fd;
    do {
        fd = open(path.c_str(), mode | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

HBA_STATUS scsiStatus(int ioctlResult, const sg_io_hdr_t &hdr) {
    if (ioctlResult != 0) return HBA_STATUS_ERROR;
    // A check condition, a transport failure, a timeout or a driver error:
    // all are failures of the command; the sense data tell which.
    if (hdr.status != kStatusGood || hdr.host_status != 0 || (hdr.driver_status & 0x0f) != 0 ||
        hdr.masked_status != 0)
        return HBA_STATUS_ERROR;
    if ((hdr.info & SG_INFO_OK_MASK) != SG_INFO_OK) return HBA_STATUS_ERROR;
    return HBA_STATUS_OK;
}

HBA_STATUS scsiCommand(const std::string &devNode, const Hctl &hctl, const unsigned char *cdb, unsigned char cdbLen,
                       void *rsp, uint32_t rspSize, void *sense, uint32_t senseSize) {
    if (rsp != nullptr) memset(rsp, 0, rspSize);
    if (sense != nullptr) memset(sense, 0, senseSize);
    if (cdbLen > 16) return HBA_STATUS_ERROR_ARG;
    // INQUIRY, READ CAPACITY and REPORT LUNS are read-only commands: the
    // kernel lets a read-only open send them.
    const int fd = openNode(devNode, O_RDONLY);
    if (fd < 0) return HBA_STATUS_ERROR;
    sg_scsi_id id;
    memset(&id, 0, sizeof id);
    if (ioctl(fd, SG_GET_SCSI_ID, &id) != 0 || static_cast<uint32_t>(id.host_no) != hctl.host ||
        static_cast<uint32_t>(id.channel) != hctl.channel || static_cast<uint32_t>(id.scsi_id) != hctl.target ||
        static_cast<uint32_t>(id.lun) != static_cast<uint32_t>(hctl.lun)) {
        close(fd);
        return HBA_STATUS_ERROR;
    }
    unsigned char senseBuf[kSenseMax];
    unsigned char cdbCopy[16];
    memcpy(cdbCopy, cdb, cdbLen);
    sg_io_hdr_t hdr;
    int rc = -1;
    // A unit attention (after a LUN or capacity change, a reset) is a
    // one-time notice that ends the first command after it: send that
    // command once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        memset(senseBuf, 0, sizeof senseBuf);
        if (rsp != nullptr) memset(rsp, 0, rspSize);
        memset(&hdr, 0, sizeof hdr);
        hdr.interface_id = 'S';
        hdr.dxfer_direction = SG_DXFER_FROM_DEV;
        hdr.cmd_len = cdbLen;
        hdr.cmdp = cdbCopy;
        hdr.dxfer_len = rspSize;
        hdr.dxferp = rsp;
        hdr.mx_sb_len = sizeof senseBuf;
        hdr.sbp = senseBuf;
        hdr.timeout = kScsiTimeoutMs;
        // The three commands read only, so an interrupted one may go again.
        do {
            rc = ioctl(fd, SG_IO, &hdr);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0 || !isUnitAttention(hdr, senseBuf)) break;
    }
    close(fd);
    if (rc == 0 && sense != nullptr) {
        size_t n = hdr.sb_len_wr;
        if (n > sizeof senseBuf) n = sizeof senseBuf;
        if (n > senseSize) n = senseSize;
        memcpy(sense, senseBuf, n);
    }
    return scsiStatus(rc, hdr);
}

int senseKey(const unsigned char *sense, size_t length) {
    if (length < 1) return -1;
    const unsigned code = sense[0] & 0x7f;
    if ((code == 0x70 || code == 0x71) && length >= 3) return sense[2] & 0x0f;  // fixed format
    if ((code == 0x72 || code == 0x73) && length >= 2) return sense[1] & 0x0f;  // descriptor format
    return -1;
}

bool isUnitAttention(const sg_io_hdr_t &hdr, const unsigned char *sense) {
    constexpr unsigned char kCheckCondition = 0x02;
    constexpr int kUnitAttention = 0x06;
    size_t n = hdr.sb_len_wr;
    if (n > hdr.mx_sb_len) n = hdr.mx_sb_len;
    return hdr.status == kCheckCondition && senseKey(sense, n) == kUnitAttention;
}

uint32_t wellKnownAddress(uint8_t gsType) {
    static const struct {
        uint8_t type;
        uint32_t address;
    } kServers[] = {{0xFC, 0xFFFFFC}, {0xFA, 0xFFFFFA}, {0xFB, 0xFFFFFB}, {0xF8, 0xFFFFF8}, {0xF7, 0xFFFFF7}};
    for (const auto &s : kServers)
        if (s.type == gsType) return s.address;
    return 0;
}

HBA_STATUS ctStatus(int ioctlResult, const sg_io_v4 &hdr, const FcBsgReply &reply, const unsigned char *req,
                    unsigned char *rsp, uint32_t rspSize) {
    if (ioctlResult != 0) return HBA_STATUS_ERROR;
    if (hdr.device_status != 0 || hdr.transport_status != 0 || hdr.driver_status != 0) return HBA_STATUS_ERROR;
    // The kernel may write only the result word.
    if (hdr.response_len < sizeof reply.result || reply.result != 0) return HBA_STATUS_ERROR;
    uint32_t received = hdr.din_resid < 0 || static_cast<uint32_t>(hdr.din_resid) > hdr.din_xfer_len
                            ? 0
                            : hdr.din_xfer_len - static_cast<uint32_t>(hdr.din_resid);
    if (hdr.response_len >= 8 && reply.replyPayloadRcvLen < received) received = reply.replyPayloadRcvLen;
    if (received > rspSize) received = rspSize;
    if (hdr.response_len >= 12 && reply.ctelsStatus != kCtelsOk) {
        if (reply.ctelsStatus != kCtelsReject) return HBA_STATUS_ERROR;
        if (received < kCtHeader && hdr.response_len >= sizeof reply && rspSize >= kCtHeader) {
            memset(rsp, 0, kCtHeader);
            memcpy(rsp, req, 8);
            putBe16(rsp + 8, 0x8001);
            rsp[13] = reply.rjtReason;
            rsp[14] = reply.rjtExplanation;
            rsp[15] = reply.rjtVendor;
            return HBA_STATUS_OK;
        }
    }
    // An exchange that ended without an answer (a timeout the kernel did not
    // report, for one) is no success.
    return received >= kCtHeader ? HBA_STATUS_OK : HBA_STATUS_ERROR;
}

HBA_STATUS ctPassThru(const std::string &devNode, const void *req, uint32_t reqSize, void *rsp, uint32_t rspSize) {
    if (req == nullptr || rsp == nullptr || reqSize < kCtHeader || rspSize < kCtHeader) return HBA_STATUS_ERROR_ARG;
    const unsigned char *request = static_cast<const unsigned char *>(req);
    const uint32_t did = wellKnownAddress(request[4]);
    if (did == 0) return HBA_STATUS_ERROR_ARG;
    memset(rsp, 0, rspSize);
    const int fd = openNode(devNode, O_RDWR);
    if (fd < 0) return HBA_STATUS_ERROR;
    FcBsgHostCtRequest bsgRequest;
    memset(&bsgRequest, 0, sizeof bsgRequest);
    bsgRequest.msgcode = kFcBsgHostCt;
    putBe24(bsgRequest.portId, did);
    memcpy(&bsgRequest.preambleWord0, request, 4);
    memcpy(&bsgRequest.preambleWord1, request + 4, 4);
    memcpy(&bsgRequest.preambleWord2, request + 8, 4);
    FcBsgReply reply;
    memset(&reply, 0, sizeof reply);
    sg_io_v4 hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.guard = 'Q';
    hdr.protocol = BSG_PROTOCOL_SCSI;
    hdr.subprotocol = BSG_SUB_PROTOCOL_SCSI_TRANSPORT;
    hdr.request_len = sizeof bsgRequest;
    hdr.request = reinterpret_cast<uintptr_t>(&bsgRequest);
    hdr.dout_xfer_len = reqSize;
    hdr.dout_xferp = reinterpret_cast<uintptr_t>(req);
    hdr.din_xfer_len = rspSize;
    hdr.din_xferp = reinterpret_cast<uintptr_t>(rsp);
    hdr.max_response_len = sizeof reply;
    hdr.response = reinterpret_cast<uintptr_t>(&reply);
    hdr.timeout = kCtTimeoutMs;
    // Never sent twice: a CT request may change the fabric.
    const int rc = ioctl(fd, SG_IO, &hdr);
    close(fd);
    return ctStatus(rc, hdr, reply, request, static_cast<unsigned char *>(rsp), rspSize);
}

}  // namespace cxsfc
