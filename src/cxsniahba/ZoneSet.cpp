// A named zone set owning its zones, and the check of its member texts.
#include "ZoneSet.h"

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
