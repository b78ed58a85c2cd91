// SCSI through the HBA API: the INQUIRY, READ CAPACITY and REPORT LUNS
// commands and the FCP target mappings (cxsniahba_scsi.cpp), and the
// publishing of what a unit answers (cxsniahba_scsi_publish.cpp).
#ifndef CXSNIAHBA_CXSNIAHBA_SCSI_H
#define CXSNIAHBA_CXSNIAHBA_SCSI_H

#include <cstddef>
#include <cstdint>

#include "process_state.h"
#include "snia/hbaapi.h"
#include "snia_util_trace.h"

class PropertyKeys;
class Publisher;

// ---- SCSI commands through the HBA API (cxsniahba_scsi.cpp) ----

enum { INQUIRY_REPLY_SIZE = 255, SENSE_BUFFER_SIZE = 256, REPORT_LUNS_SIZE = 1024, READ_CAPACITY_SIZE = 8 };

// The room an INQUIRY (standard data or a VPD page) is given to fill.
struct InquiryReply {
    unsigned char data[INQUIRY_REPLY_SIZE];
};
// READ CAPACITY(10) data.
struct ReadCapacityReply {
    unsigned char lastBlock[4];    // big-endian, as received
    unsigned char blockLength[4];  // big-endian, as received
};

// Clears a reply area before a command. Out of line, so that the C
// library's memset does it: for the few hundred bytes of an INQUIRY reply,
// three on every unit, the compiler's inline form (a repeated string store)
// costs several times more.
void clearReply(void *area, size_t size);

// The walk keeps the answer in process.bBigEndian (process_state.h).
bool is_big_endian();

int IssueScsiInquiry(HBA_HANDLE handle, InquiryReply *reply, HBA_WWN portWwn, int64_t fcLun,
                     uint8_t evpd, uint32_t pageCode);
// Both as host numbers, converted from the big-endian reply.
int ReadCapacityUsingHBAAPI(HBA_HANDLE handle, HBA_WWN portWwn, uint64_t fcLun, uint32_t *lastBlock,
                            uint32_t *blockLength);
int IssueReportLUNs(HBA_HANDLE handle, HBA_WWN portWwn, unsigned char *reply, uint32_t size);

// ---- LUN attribute publishing (cxsniahba_scsi_publish.cpp) ----

// "\tSCSI Inquiry Header = 0x" and the reply's first 8 bytes, at level 7;
// nothing is formatted below it (the level checked inline).
void traceInquiryHeaderAt(const InquiryReply *reply);
inline void traceInquiryHeader(const InquiryReply *reply) {
    if (reply != nullptr && traced(7)) traceInquiryHeaderAt(reply);
}
// The unit's identity (S_DT, S_VN, S_PID, S_FWR, S_TIM) at the keys' position.
int PopulateStandardLUNAttrs(const InquiryReply *reply, PropertyKeys &keys, Publisher &out, int *symmetrix,
                             int *clariion);
// out holds 256 bytes; the text is always terminated inside it. True when
// the serial page wrote out and no byte of it is 0x80 or more (it then goes
// to the JVM without the repair check).
bool GetSerialNoFromInqData(const InquiryReply *page, uint32_t pageCode, char *out);
// S_LBA and S_BS of a supported block length; the dump form also traces
// the unit's size.
void PopuLateCapacityData(const ReadCapacityReply *cap, Publisher &out, PropertyKeys &keys);
int ReadCapacityAndPopuLate(uint8_t deviceType, HBA_HANDLE handle, HBA_WWN portWwn, uint64_t fcLun, Publisher &out,
                            PropertyKeys &keys);

// ---- FCP target mappings (cxsniahba_scsi.cpp) ----

// A fetched table and the number of entries its block really holds;
// readers never pass min(NumberOfEntries, room).
struct FcpMappings {
    HBA_FCPTARGETMAPPING *table;  // malloc'd; free()
    HBA_UINT32 room;
    HBA_UINT32 usable() const { return table ? (table->NumberOfEntries < room ? table->NumberOfEntries : room) : 0; }
};
// Null table on every failure. The dump form of out prints the table.
FcpMappings GetFcpMappings(HBA_HANDLE handle, const Publisher &out);
void FixOSDeviceNameForEmulex(HBA_FCPTARGETMAPPING *table);
void FixSCSIBusNo(HBA_FCPTARGETMAPPING *table);

#endif
