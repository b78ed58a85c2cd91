// The FCP target mapping index (fcp_mapping_index.h).
#include "fcp_mapping_index.h"

#include <algorithm>
#include <cstring>

#include "wire_bytes.h"

namespace {

bool before(const FcpMappingIndex::Slot &a, const FcpMappingIndex::Slot &b) {
    if (a.port != b.port) return a.port < b.port;
    if (a.lun != b.lun) return a.lun < b.lun;
    return a.index < b.index;
}

// Orders by the key alone, for the look-up.
bool keyBefore(const FcpMappingIndex::Slot &a, const FcpMappingIndex::Slot &b) {
    return a.port != b.port ? a.port < b.port : a.lun < b.lun;
}

}  // namespace

FcpMappingIndex::FcpMappingIndex(const HBA_FCPSCSIENTRY *entries, HBA_UINT32 count) {
    if (entries == nullptr) return;
    slots_.reserve(count);
    for (HBA_UINT32 m = 0; m < count; ++m) {
        unsigned char lun[8];
        memcpy(lun, &entries[m].FcpId.FcpLun, sizeof lun);
        slots_.push_back(Slot{getBe64(entries[m].FcpId.PortWWN.wwn), getBe32(lun), m});
    }
    // A table listed by port and LUN, as vendors tend to give it, is already
    // in order. The table index breaks every tie, so the order among entries
    // of one unit stays the table's.
    if (!std::is_sorted(slots_.begin(), slots_.end(), before)) std::sort(slots_.begin(), slots_.end(), before);
}

FcpMappingIndex::Range FcpMappingIndex::find(const HBA_WWN &port, const unsigned char *lunEntry) const {
    const Slot key{getBe64(port.wwn), getBe32(lunEntry), 0};
    const auto range = std::equal_range(slots_.begin(), slots_.end(), key, keyBefore);
    const Slot *base = slots_.data();
    return Range{base + (range.first - slots_.begin()), base + (range.second - slots_.begin())};
}
