// The zoning model and the host's lists: the host's zone set list read into
// the plain tree a ZoneManager is built from, and the model turned into the
// host's report lists and fabric map. The only zoning code that goes
// through the Java bridge; the model itself knows no JNI type.
#ifndef CXSNIAHBA_ZONING_HOST_H
#define CXSNIAHBA_ZONING_HOST_H

#include <jni.h>

#include "ZoneManager.h"

class JavaObjectHelper;
class Zone;
class ZoneSet;

// Reads the host's zone set list (element 1 the zone set name, element 2
// the flat zone list: names at even positions, each followed by its member
// list) into a tree. Null objects and non-string elements are left out (a
// zone whose name is not a string together with its member list), no
// element past the end of a list is asked for, and reading ends where the
// host throws. Without a name the rest is not read. A null list or helper,
// or a failed helper, gives an empty tree.
HostZoneSet readHostZoneSet(jobject zoneSetList, JavaObjectHelper *helper);

// Each of these adds to a host list that the caller owns; a null list or
// helper adds nothing, and adding stops where the host throws (the
// exception is left pending in the helper).

// The zone name, then one string per member (ZoneMemberText).
void addZoneToHostList(jobject list, const Zone &zone, JavaObjectHelper *helper);
// The zone set name, then one new list per zone.
void addZoneSetToHostList(jobject list, const ZoneSet &zoneSet, JavaObjectHelper *helper);
// One new list per zone set: the active one first, then the others.
void addZoneSetsToHostList(jobject list, const ZoneManager &manager, JavaObjectHelper *helper);
// Puts "GS3_ZONINGCAPABLE" (one string as key and value) and
// "GS3_ACTIVEZONING" (the list of addZoneSetsToHostList) into the host map.
void putZoningIntoHostMap(jobject map, const ZoneManager &manager, JavaObjectHelper *helper);

#endif
