// An adapter port's FCP target mapping table indexed once by remote port
// WWN and the first four bytes of the FC LUN, the two things the mapped LUN
// walk matches a REPORT LUNS entry by. Every look-up gives the same entries,
// in the same (table) order, as a scan of the table from its start would.
#ifndef CXSNIAHBA_FCP_MAPPING_INDEX_H
#define CXSNIAHBA_FCP_MAPPING_INDEX_H

#include <cstdint>
#include <vector>

#include "snia/hbaapi.h"

class FcpMappingIndex {
public:
    // One indexed entry: its position in the table.
    struct Slot {
        uint64_t port;  // the remote port WWN, read big-endian
        uint32_t lun;   // the FC LUN's first four bytes, read big-endian
        uint32_t index;
        uint32_t runEnd;  // the slot past the last one of the same port and LUN
    };
    struct Range {
        const Slot *first, *last;
        const Slot *begin() const { return first; }
        const Slot *end() const { return last; }
        bool empty() const { return first == last; }
    };

    // An index of nothing: every look-up is empty.
    FcpMappingIndex() = default;
    // Indexes entries[0..count); the table is only read here, not kept.
    FcpMappingIndex(const HBA_FCPSCSIENTRY *entries, HBA_UINT32 count);

    // The entries for remote port `port` whose FC LUN begins with the four
    // bytes at lunEntry, by ascending table index. Valid while the index
    // lives. Not for concurrent use: it remembers where the last one ended.
    Range find(const HBA_WWN &port, const unsigned char *lunEntry) const;
    size_t size() const { return slots_.size(); }

private:
    std::vector<Slot> slots_;  // by (port, lun), then table index
    // Where the last look-up's entries ended: a walk asks for the units of
    // a port in REPORT LUNS order, which is most often the table's, so the
    // next answer usually starts there and needs no search.
    mutable size_t next_ = 0;
};

#endif
