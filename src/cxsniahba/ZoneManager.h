// The zone manager: the zoning model at its top, built from the plain tree
// of the host's zone set list (zoning_host.h reads it) or from a fabric's
// answer.
#ifndef CXSNIAHBA_ZONEMANAGER_H
#define CXSNIAHBA_ZONEMANAGER_H

#include <string>
#include <utility>
#include <vector>

class ZoneSet;

// The host's zone set list as plain data: what readHostZoneSet
// (zoning_host.h) reads out of the host's lists, and what the zone set is
// built from.
struct HostZoneSet {
    bool hasName = false;  // the zone set name element was a string
    std::string name;
    // Each zone whose name element was a string, in list order, with the
    // member texts that were strings.
    std::vector<std::pair<std::string, std::vector<std::string>>> zones;
    bool hasZoneList = false;  // the zone list element was a list (it may be empty)
};

// Holds the active zone set (apart) and an array of further zone sets.
class ZoneManager {
public:
    ZoneManager();
    // Builds the active zone set from a tree: none without a name; each
    // member text through ZoneMemberFromText, a text it refuses left out.
    // Allocation failure throws std::bad_alloc and leaves nothing behind.
    explicit ZoneManager(const HostZoneSet &tree);
    ~ZoneManager();
    ZoneManager(const ZoneManager &) = delete;
    ZoneManager &operator=(const ZoneManager &) = delete;

    ZoneSet *getZoneSetActive() const { return active_; }
    // Takes ownership; a previous active zone set is destroyed, and a zone
    // set taken from the array leaves the array.
    void setZoneSetActive(ZoneSet *zoneSet);
    int getZoneSetArraySize() const { return static_cast<int>(zoneSets_.size()); }
    ZoneSet *const *getZoneSetArray() const { return zoneSets_.data(); }
    // Takes ownership; null, the active zone set or one already held is
    // ignored, so nothing is destroyed twice.
    void addZoneSet(ZoneSet *zoneSet);
    void print() const;

private:
    ZoneSet *active_;
    std::vector<ZoneSet *> zoneSets_;
};

#endif
