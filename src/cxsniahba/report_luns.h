// The REPORT LUNS reply and its LUN entries, read from the reply bytes and
// their length alone; LUN discovery (cxsniahba_luns.cpp) sends the commands
// and walks the entries.
#ifndef CXSNIAHBA_REPORT_LUNS_H
#define CXSNIAHBA_REPORT_LUNS_H

#include <cstddef>
#include <cstdint>

enum { LUN_ENTRY_SIZE = 8, REPORT_LUNS_HEADER = 8, MAX_REPORT_LUNS = 256 };

// What a reply of `size` bytes says and holds.
struct ReportLunsList {
    uint32_t listLength;  // LUN LIST LENGTH, bytes 0-3; 0 when the reply is shorter than that word
    uint32_t announced;   // whole entries it announces: listLength / LUN_ENTRY_SIZE
    uint32_t count;       // entries to examine: announced, at least 1 and at most MAX_REPORT_LUNS
    uint32_t held;        // whole entries that lie inside the reply after its header
};
ReportLunsList parseReportLuns(const unsigned char *reply, size_t size);

struct LunEntry {
    const unsigned char *bytes;  // its LUN_ENTRY_SIZE bytes, inside the reply
    bool peripheral;             // bytes 0, 2 and 3 zero: a peripheral-addressed LUN
    unsigned char lun;           // byte 1, the LUN of a peripheral-addressed entry
};
// Entry k of a reply of `size` bytes; false, with *out untouched, when the
// reply does not hold it whole.
bool lunEntryAt(const unsigned char *reply, size_t size, uint32_t k, LunEntry *out);

// The FC LUN an entry is addressed by without FCP mappings: its 8 bytes as
// stored, or, for an adapter that reaches units through the host's devices,
// the LUN byte as the first host-order word and the second word zero (the
// LUN number itself on a little-endian host, shifted left by 32 bits on a
// big-endian one).
uint64_t directFcLun(const unsigned char *entry, bool passThrough);

#endif
