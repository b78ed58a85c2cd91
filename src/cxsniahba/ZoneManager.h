// The zone manager: the zoning model at its top, built from the host's zone
// set list or from a fabric's answer, and turned into host lists.
#ifndef CXSNIAHBA_ZONEMANAGER_H
#define CXSNIAHBA_ZONEMANAGER_H

#include <jni.h>

#include <string>
#include <utility>
#include <vector>

class JavaObjectHelper;
class ZoneSet;

// The host's zone set list as plain data: what the JNI side reads out of
// the host's lists, and what the zone set is built from.
struct HostZoneSet {
    bool hasName = false;  // the zone set name element was a string
    std::string name;
    // Each zone whose name element was a string, in list order, with the
    // member texts that were strings.
    std::vector<std::pair<std::string, std::vector<std::string>>> zones;
    bool hasZoneList = false;  // the zone list element was a list (it may be empty)
};

// Reads the host's zone set list (element 1 the zone set name, element 2
// the flat zone list: names at even positions, each followed by its member
// list) into a tree. Null objects and non-string elements are left out (a
// zone whose name is not a string together with its member list), no
// element past the end of a list is asked for, and reading ends where the
// host throws. Without a name the rest is not read.
HostZoneSet readHostZoneSet(jobject zoneSetList, JavaObjectHelper *helper);

// Holds the active zone set (apart) and an array of further zone sets.
class ZoneManager {
public:
    ZoneManager();
    // Builds the active zone set from the host's zone set list, as
    // readHostZoneSet reads it. Allocation failure throws std::bad_alloc
    // and leaves nothing behind.
    ZoneManager(jobject zoneSetList, JavaObjectHelper *helper);
    // Builds the active zone set from a tree: none without a name; each
    // member text through ZoneMemberFromText, a text it refuses left out.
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
    void populateZoneSetList(jobject list, JavaObjectHelper *helper) const;
    // Puts "GS3_ZONINGCAPABLE" (one string as key and value) and
    // "GS3_ACTIVEZONING" into the host map.
    void addZoneSetToMap(jobject map, JavaObjectHelper *helper) const;

private:
    ZoneSet *active_;
    std::vector<ZoneSet *> zoneSets_;
};

#endif
