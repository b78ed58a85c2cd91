/*
 * Separates what a REPORT LUNS reply announces from what it holds; entry access goes by the held
 * figure alone, whatever length the reply claims.
 */
#include "report_luns.h"

#include "wire_bytes.h"

ReportLunsList parseReportLuns(const unsigned char *reply, size_t size) {
    ReportLunsList list = {0, 0, 0, 0};
    if (reply != nullptr && size >= 4) list.listLength = getBe32(reply);
    list.announced = list.listLength / LUN_ENTRY_SIZE;
    list.count = list.announced;
    if (list.count == 0) list.count = 1;
    if (list.count > MAX_REPORT_LUNS) list.count = MAX_REPORT_LUNS;
    // A size below the header would wrap the unsigned subtraction; 30 bytes hold (30 - 8) / 8 = 2
    // whole entries.
    if (reply != nullptr && size > REPORT_LUNS_HEADER) {
        const size_t held = (size - REPORT_LUNS_HEADER) / LUN_ENTRY_SIZE;
        list.held = held > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(held);
    }
    return list;
}

bool lunEntryAt(const unsigned char *reply, size_t size, uint32_t k, LunEntry *out) {
    // held is 0 for a null reply, so this one test covers that too.
    if (k >= parseReportLuns(reply, size).held) return false;
    const unsigned char *entry = reply + REPORT_LUNS_HEADER + static_cast<size_t>(LUN_ENTRY_SIZE) * k;
    out->bytes = entry;
    out->peripheral = entry[0] == 0 && entry[2] == 0 && entry[3] == 0;
    out->lun = entry[1];
    return true;
}

uint64_t directFcLun(const unsigned char *entry, bool passThrough) {
    if (!passThrough) return getHost64(entry);
    unsigned char alternate[LUN_ENTRY_SIZE] = {};
    // With entry[1] = 5 the result is 5 on a little-endian host.
    putHost32(alternate, entry[1]);
    return getHost64(alternate);
}
