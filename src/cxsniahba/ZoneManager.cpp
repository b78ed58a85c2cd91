// The zone manager: the active zone set apart, further zone sets in an
// array; the zone set built from the plain tree of a host's list.
#include "ZoneManager.h"

#include <algorithm>
#include <memory>

#include "Zone.h"
#include "ZoneMember.h"
#include "ZoneSet.h"

ZoneManager::ZoneManager() : active_(nullptr) {}

ZoneManager::ZoneManager(const HostZoneSet &tree) : active_(nullptr) {
    if (!tree.hasName) return;
    // Built apart and handed over at the end, so that an allocation failure
    // part way leaves nothing behind (a throwing constructor runs no
    // destructor).
    std::unique_ptr<ZoneSet> zoneSet(new ZoneSet(tree.name.c_str()));
    for (const auto &zone : tree.zones) {
        Zone *added = new Zone(zone.first.c_str());
        zoneSet->addZone(added);  // owned by the zone set from here on
        for (const std::string &text : zone.second) added->addZoneMember(ZoneMemberFromText(text.c_str()));
    }
    active_ = zoneSet.release();
}

ZoneManager::~ZoneManager() {
    delete active_;
    for (ZoneSet *zoneSet : zoneSets_) delete zoneSet;
}

void ZoneManager::setZoneSetActive(ZoneSet *zoneSet) {
    if (zoneSet == active_) return;
    // A zone set moved from the array to the active place is held once only,
    // and a replaced active zone set is released rather than lost.
    zoneSets_.erase(std::remove(zoneSets_.begin(), zoneSets_.end(), zoneSet), zoneSets_.end());
    delete active_;
    active_ = zoneSet;
}

void ZoneManager::addZoneSet(ZoneSet *zoneSet) {
    if (!zoneSet || zoneSet == active_) return;
    if (std::find(zoneSets_.begin(), zoneSets_.end(), zoneSet) != zoneSets_.end()) return;
    try {
        zoneSets_.push_back(zoneSet);
    } catch (...) {
        delete zoneSet;
        throw;
    }
}

void ZoneManager::print() const {
    if (active_) active_->print();
    for (const ZoneSet *zoneSet : zoneSets_) zoneSet->print();
}
