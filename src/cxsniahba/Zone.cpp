// A named zone owning its members.
#include "Zone.h"

#include "ZoneMember.h"
#include "snia_util_trace.h"

Zone::Zone(const char *name) : name_(copyZoningName(name)) {}

Zone::~Zone() {
    for (ZoneMember *member : members_) delete member;
    delete[] name_;
}

void Zone::addZoneMember(ZoneMember *member) {
    if (!member) return;
    // Ownership passes even when the append fails, so a caller that made
    // the member with new never leaks it.
    try {
        members_.push_back(member);
    } catch (...) {
        delete member;
        throw;
    }
}

void Zone::print() const {
    dpout(6, "%s\n", name_);
    for (const ZoneMember *member : members_) member->print();
}
