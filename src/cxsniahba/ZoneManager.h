// The zone manager: the zoning model at its top, built from the host's zone
// set list or from a fabric's answer, and turned into host lists.
#ifndef CXSNIAHBA_ZONEMANAGER_H
#define CXSNIAHBA_ZONEMANAGER_H

#include <jni.h>

#include <vector>

class JavaObjectHelper;
class ZoneSet;

// Holds the active zone set (apart) and an array of further zone sets.
class ZoneManager {
public:
    ZoneManager();
    // Builds the active zone set from the host's zone set list (element 1
    // the zone set name, element 2 the flat zone list). Null objects and
    // non-string elements are skipped, and no element past the end of a
    // list is asked for. Allocation failure throws std::bad_alloc and
    // leaves nothing behind.
    ZoneManager(jobject zoneSetList, JavaObjectHelper *helper);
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
    void populateZoneSetList(jobject list, JavaObjectHelper *helper) const;
    // Puts "GS3_ZONINGCAPABLE" (one string as key and value) and
    // "GS3_ACTIVEZONING" into the host map.
    void addZoneSetToMap(jobject map, JavaObjectHelper *helper) const;

private:
    ZoneSet *active_;
    std::vector<ZoneSet *> zoneSets_;
};

#endif
