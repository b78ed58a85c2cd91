// SCSI commands through the HBA API (INQUIRY, READ CAPACITY, REPORT LUNS),
// the host byte-order probe, and the FCP target mappings of an adapter.
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Timer.h"
#include "cxsniahba_scsi.h"
#include "publisher.h"
#include "snia_util_codes.h"
#include "snia_util_dump.h"
#include "snia_util_trace.h"
#include "sniawrap_forward.h"
#include "wire_bytes.h"

// Never inlined: inlined, the size is a constant again.
__attribute__((noinline)) void clearReply(void *area, size_t size) { memset(area, 0, size); }

bool is_big_endian() {
    static const unsigned char probe[4] = {0x12, 0x34, 0x56, 0x78};
    return getHost32(probe) == getBe32(probe);
}

namespace {

// The vendor may fill the whole sense area, but only the bytes a failure's
// trace reads need to start cleared.
void clearSense(unsigned char *sense) { memset(sense, 0, SENSE_DATA_READ); }

// The low-order 32 bits of the 64-bit FC LUN value, as the traces show it.
unsigned int lowWord(int64_t fcLun) { return static_cast<unsigned int>(static_cast<uint64_t>(fcLun) & 0xFFFFFFFFu); }

}  // namespace

int IssueScsiInquiry(HBA_HANDLE handle, InquiryReply *reply, HBA_WWN portWwn, int64_t fcLun,
                     uint8_t evpd, uint32_t pageCode) {
    if (reply == nullptr) return -1;
    unsigned char sense[SENSE_BUFFER_SIZE];
    clearSense(sense);

    // HBA_SendScsiInquiry's dispatch, inline (sniawrap_forward.h).
    HBA_STATUS status =
        forwardToVendor(handle, &HBA_ENTRYPOINTS::ScsiInquiryHandler, portWwn, static_cast<HBA_UINT64>(fcLun), evpd,
                        pageCode, static_cast<void *>(reply->data), HBA_UINT32{INQUIRY_REPLY_SIZE},
                        static_cast<void *>(sense), HBA_UINT32{SENSE_BUFFER_SIZE});
    traceStatus(2, status);
    if (status != HBA_STATUS_OK) {
        printReason("HBA_SendScsiInquiry()", status, &portWwn);
        ProcessRequestSenseData(sense);
        return -1;
    }

    // The qualifier decides for every answer, whatever its device type: the
    // usual answer for an unconnected position is 7Fh (qualifier 011b with the
    // odd type 1Fh), which must be skipped, never published as a unit.
    const unsigned char byte0 = reply->data[0];
    if ((byte0 & 0xE0) != 0) {
        if (byte0 & 0x20)
            dpout(2, "SKIPPING: LUN 0x%08x is not accessible/present on this discovered port\n", lowWord(fcLun));
        else
            dpout(2, "*** SKIPPING: No physical device on this LUN 0x%08x on port.\n", lowWord(fcLun));
        return -1;
    }

    static const unsigned char zeros[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (memcmp(reply->data + 8, zeros, sizeof zeros) == 0) {
        dpout(2, "\n*** NOTE: INQUIRY VENDOR ID WAS NOT SET (possible hbaapi.h file mismatch)\n");
        return -1;
    }
    return 0;
}

int ReadCapacityUsingHBAAPI(HBA_HANDLE handle, HBA_WWN portWwn, uint64_t fcLun, uint32_t *lastBlock,
                            uint32_t *blockLength) {
    ReadCapacityReply data;
    unsigned char sense[SENSE_BUFFER_SIZE];
    memset(&data, 0, sizeof data);
    clearSense(sense);

    HBA_STATUS status = timedCall([&] {
        // HBA_SendReadCapacity's dispatch, inline (sniawrap_forward.h).
        return forwardToVendor(handle, &HBA_ENTRYPOINTS::ReadCapacityHandler, portWwn, HBA_UINT64{fcLun},
                               static_cast<void *>(&data), HBA_UINT32{READ_CAPACITY_SIZE}, static_cast<void *>(sense),
                               HBA_UINT32{SENSE_BUFFER_SIZE});
    });
    traceStatus(2, status);
    timer1(TIMER_READ);

    if (status != HBA_STATUS_OK) {
        printReason("HBA_SendReadCapacity()", status, &portWwn);
        ProcessRequestSenseData(sense);
        return -1;
    }
    if (lastBlock != nullptr) *lastBlock = getBe32(data.lastBlock);
    if (blockLength != nullptr) *blockLength = getBe32(data.blockLength);
    return 0;
}

int IssueReportLUNs(HBA_HANDLE handle, HBA_WWN portWwn, unsigned char *reply, uint32_t size) {
    if (reply == nullptr) return -1;
    unsigned char sense[SENSE_BUFFER_SIZE];
    clearSense(sense);

    HBA_STATUS status =
        timedCall([&] { return HBA_SendReportLUNs(handle, portWwn, reply, size, sense, SENSE_BUFFER_SIZE); });
    traceStatus(2, status);
    timer1(TIMER_READ);

    if (status != HBA_STATUS_OK) {
        printReason("HBA_SendReportLUNs()", status, &portWwn);
        ProcessRequestSenseData(sense);
        return -1;
    }
    return 0;
}

// ---- FCP target mappings ----

namespace {

// A vendor's count is not trusted for a size: beyond this many entries
// (about 19 MB of table) the answer is taken as bogus rather than allocated.
constexpr HBA_UINT32 kMaxMappingEntries = 65536;

// A zeroed block with room for n entries (n >= 1), its count field set to n;
// null when it cannot be had.
HBA_FCPTARGETMAPPING *allocateMappings(HBA_UINT32 n) {
    const size_t bytes = sizeof(HBA_FCPTARGETMAPPING) + static_cast<size_t>(n - 1) * sizeof(HBA_FCPSCSIENTRY);
    dpout(6, "GetFcpMappings: Trying to allocate %d bytes for %d entries.\n", static_cast<int>(bytes),
          static_cast<int>(n));
    // Cleared even for the second call: a library that fills fewer entries
    // than it counts must leave zeros, not heap garbage, for the readers.
    void *block = calloc(1, bytes);
    if (block == nullptr) {
        dpout(2, "System out of memory.\n");
        return nullptr;
    }
    HBA_FCPTARGETMAPPING *table = static_cast<HBA_FCPTARGETMAPPING *>(block);
    table->NumberOfEntries = n;
    return table;
}

FcpMappings none() { return FcpMappings{nullptr, 0}; }

FcpMappings fetched(HBA_FCPTARGETMAPPING *table, HBA_UINT32 room, const Publisher &out) {
    if (out.dumps()) PrintFcpTargetMapping(table, room);
    return FcpMappings{table, room};
}

}  // namespace

FcpMappings GetFcpMappings(HBA_HANDLE handle, const Publisher &out) {
    if (handle == 0) {
        dpout(2, "GetFcpMappings called with invalid handle\n");
        return none();
    }

    HBA_FCPTARGETMAPPING *table = allocateMappings(1);
    if (table == nullptr) return none();

    HBA_STATUS status = timedCall([&] { return HBA_GetFcpTargetMapping(handle, table); });
    if (status == HBA_STATUS_OK) {
        dpout(6, "First HBA_GetFcpTargetMapping call succeeded. Number of Mappings = %d\n",
              static_cast<int>(table->NumberOfEntries));
        if (table->NumberOfEntries > 1)
            dpout(2, "HBA_GetFcpTargetMapping returned more (%d) Mappings than 1.\n",
                  static_cast<int>(table->NumberOfEntries));
        return fetched(table, 1, out);
    }
    if (status != HBA_STATUS_ERROR_MORE_DATA) {
        printReason("HBA_GetFcpTargetMapping()", status, nullptr);
        free(table);
        return none();
    }

    const HBA_UINT32 n = table->NumberOfEntries;
    free(table);
    if (n <= 1) return none();
    if (n > kMaxMappingEntries) {
        dperr(2, "GetFcpMappings:Error: %u Mappings announced, more than the %u accepted.\n", n, kMaxMappingEntries);
        return none();
    }

    table = allocateMappings(n);
    if (table == nullptr) return none();
    status = timedCall([&] { return HBA_GetFcpTargetMapping(handle, table); });
    if (status == HBA_STATUS_OK) {
        dpout(6, "Second HBA_GetFcpTargetMapping call succeeded. Number of Mappings = %d\n",
              static_cast<int>(table->NumberOfEntries));
        if (table->NumberOfEntries > n)
            dpout(2, "HBA_GetFcpTargetMapping returned more (%d) Mappings than requested (%d).\n",
                  static_cast<int>(table->NumberOfEntries), static_cast<int>(n));
        return fetched(table, n, out);
    }
    printReason("HBA_GetFcpTargetMapping()", status, nullptr);
    free(table);
    return none();
}

// Neither platform corrects the table.
void FixOSDeviceNameForEmulex(HBA_FCPTARGETMAPPING *) {}
void FixSCSIBusNo(HBA_FCPTARGETMAPPING *) {}
