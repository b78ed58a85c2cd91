// SCSI commands through SG_IO on a LUN's sg node, and CT requests through
// FC_BSG_HST_CT on an fc_host's bsg node. The kernel's answer is turned into
// an HBA status by the two interpreters below, which the tests call on
// their own.
#ifndef CXSFC_IO_H
#define CXSFC_IO_H

#include <scsi/sg.h>
#include <linux/bsg.h>

#include <cstddef>
#include <cstdint>

#include "cxsfc_sysfs.h"
#include "snia/hbaapi.h"

namespace cxsfc {

// How long the kernel may take with one command before it is aborted.
constexpr unsigned kScsiTimeoutMs = 30000;
constexpr unsigned kCtTimeoutMs = 30000;

// The FC bsg request and reply records (restated from the kernel's UAPI
// scsi_bsg_fc.h, which the distribution does not ship).
constexpr uint32_t kFcBsgHostCt = 0x80000004u;
#pragma pack(push, 1)
struct FcBsgHostCtRequest {
    uint32_t msgcode;
    uint8_t reserved;
    uint8_t portId[3];
    uint32_t preambleWord0, preambleWord1, preambleWord2;  // the CT IU's first 12 bytes, as sent
};
#pragma pack(pop)
static_assert(sizeof(FcBsgHostCtRequest) == 20, "msgcode and the host CT request");
// The request as the kernel reads it is the whole record with its union; ours
// is its largest member, the host CT request.
struct FcBsgReply {
    uint32_t result;               // 0, a negative errno or a SCSI result
    uint32_t replyPayloadRcvLen;   // bytes of response received
    uint32_t ctelsStatus;          // FC_CTELS_STATUS_*
    uint8_t rjtAction, rjtReason, rjtExplanation, rjtVendor;
};
static_assert(sizeof(FcBsgReply) == 16, "result, length and the CT/ELS reply");
constexpr uint32_t kCtelsOk = 0, kCtelsReject = 1;

// Sends one SCSI command with a data-in phase to the sg node devNode (a path
// under the device root) after checking that the node is still the device
// hctl (the sg number may have passed to another device since sysfs was
// read). rsp and sense are zeroed first; sense gets what the device
// returned, cut to senseSize. A command ended by a unit attention is sent
// once more.
HBA_STATUS scsiCommand(const std::string &devNode, const Hctl &hctl, const unsigned char *cdb, unsigned char cdbLen,
                       void *rsp, uint32_t rspSize, void *sense, uint32_t senseSize);

// The status of a finished SG_IO: ioctl result and the header it filled.
HBA_STATUS scsiStatus(int ioctlResult, const sg_io_hdr_t &hdr);

// The sense key of fixed or descriptor sense data of length bytes, or -1.
int senseKey(const unsigned char *sense, size_t length);
// True when the command ended with a unit attention (status and sense as
// hdr describes them; sense holds at least hdr.mx_sb_len bytes).
bool isUnitAttention(const sg_io_hdr_t &hdr, const unsigned char *sense);

// Sends a CT IU (req, its 16-byte preamble first) to the well-known address
// of its GS_Type through the fc_host bsg node devNode; the response goes to
// rsp (zeroed first).
HBA_STATUS ctPassThru(const std::string &devNode, const void *req, uint32_t reqSize, void *rsp, uint32_t rspSize);

// The well-known address of a GS_Type (0xFC directory, 0xFA management,
// 0xFB time, 0xF8 alias, 0xF7 key distribution), or 0 for any other.
uint32_t wellKnownAddress(uint8_t gsType);

// The status of a finished FC_BSG_HST_CT: ioctl result, the v4 header and
// the reply the kernel wrote (hdr.response_len bytes of it are valid). A
// CT reject reported only in the reply is written into rsp as a reject IU
// (request preamble, response code 8001, reason, explanation).
HBA_STATUS ctStatus(int ioctlResult, const sg_io_v4 &hdr, const FcBsgReply &reply, const unsigned char *req,
                    unsigned char *rsp, uint32_t rspSize);

}  // namespace cxsfc

#endif
