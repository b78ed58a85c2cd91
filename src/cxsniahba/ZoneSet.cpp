// A named zone set and its conversion into a host list.
#include "ZoneSet.h"

#include "JavaObjectHelper.h"
#include "Zone.h"
#include "ZoneMember.h"
#include "snia_util_trace.h"

ZoneSet::ZoneSet(const char *name) : name_(copyZoningName(name)) {}

ZoneSet::~ZoneSet() {
    for (Zone *zone : zones_) delete zone;
    delete[] name_;
}

void ZoneSet::addZone(Zone *zone) {
    if (!zone) return;
    // Ownership passes even when the append fails.
    try {
        zones_.push_back(zone);
    } catch (...) {
        delete zone;
        throw;
    }
}

void ZoneSet::print() const {
    dpout(6, "%s\n", name_);
    for (const Zone *zone : zones_) zone->print();
}

bool ZoneSet::firstBadMember(BadMember *bad) const {
    for (const Zone *zone : zones_) {
        for (int m = 0; m < zone->getZoneMemberArraySize(); ++m) {
            const ZoneMember *member = zone->getZoneMemberArray()[m];
            if (member->gettype() == MEMBER_WWN && !isWwnMemberText(member->getName())) {
                *bad = BadMember{zone, m + 1, member};
                return true;
            }
        }
    }
    return false;
}

void ZoneSet::populateZoneList(jobject list, JavaObjectHelper *helper) const {
    if (!list || !helper) return;
    if (!helper->listAddString(list, name_)) return;
    for (const Zone *zone : zones_) {
        jobject zoneList = helper->newArrayList();
        if (!zoneList) return;
        zone->populateMemberList(zoneList, helper);
        if (helper->ok()) helper->listAdd(list, zoneList);
        helper->deleteLocalRef(zoneList);
        if (!helper->ok()) return;
    }
}
