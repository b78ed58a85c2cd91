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
    // non-string elements are skipped.
    ZoneManager(jobject zoneSetList, JavaObjectHelper *helper);
    ~ZoneManager();
    ZoneManager(const ZoneManager &) = delete;
    ZoneManager &operator=(const ZoneManager &) = delete;

    ZoneSet *getZoneSetActive() const { return active_; }
    void setZoneSetActive(ZoneSet *zoneSet);  // takes ownership
    int getZoneSetArraySize() const { return static_cast<int>(zoneSets_.size()); }
    ZoneSet *const *getZoneSetArray() const { return zoneSets_.data(); }
    void addZoneSet(ZoneSet *zoneSet);  // takes ownership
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
