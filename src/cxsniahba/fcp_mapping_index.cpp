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

bool sameKey(const FcpMappingIndex::Slot &a, const FcpMappingIndex::Slot &b) {
    return a.port == b.port && a.lun == b.lun;
}

}  // namespace

FcpMappingIndex::FcpMappingIndex(const HBA_FCPSCSIENTRY *entries, HBA_UINT32 count) {
    if (entries == nullptr) return;
    slots_.reserve(count);
    for (HBA_UINT32 m = 0; m < count; ++m) {
        unsigned char lun[8];
        memcpy(lun, &entries[m].FcpId.FcpLun, sizeof lun);
        slots_.push_back(Slot{getBe64(entries[m].FcpId.PortWWN.wwn), getBe32(lun), m, 0});
    }
    // A table listed by port and LUN, as vendors tend to give it, is already
    // in order. The table index breaks every tie, so the order among entries
    // of one unit stays the table's.
    if (!std::is_sorted(slots_.begin(), slots_.end(), before)) std::sort(slots_.begin(), slots_.end(), before);
    // Each slot knows where its unit's entries end, so an answer found at
    // its first slot needs no second search.
    for (size_t k = slots_.size(); k-- > 0;)
        slots_[k].runEnd = k + 1 < slots_.size() && sameKey(slots_[k], slots_[k + 1]) ? slots_[k + 1].runEnd
                                                                                      : static_cast<uint32_t>(k + 1);
}

FcpMappingIndex::Range FcpMappingIndex::find(const HBA_WWN &port, const unsigned char *lunEntry) const {
    const Slot key{getBe64(port.wwn), getBe32(lunEntry), 0, 0};
    const Slot *base = slots_.data();
    // The remembered place is always the first slot of a unit (or the end).
    size_t first = next_;
    if (first == slots_.size() || !sameKey(slots_[first], key)) {
        first = std::lower_bound(slots_.begin(), slots_.end(), key, keyBefore) - slots_.begin();
        if (first == slots_.size() || !sameKey(slots_[first], key)) return Range{base, base};
    }
    next_ = slots_[first].runEnd;
    return Range{base + first, base + next_};
}
