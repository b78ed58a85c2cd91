// A named zone and its conversion into a host list.
#include "Zone.h"

#include "JavaObjectHelper.h"
#include "ZoneMember.h"
#include "snia_util_trace.h"

#include <cstdio>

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

void Zone::populateMemberList(jobject list, JavaObjectHelper *helper) const {
    if (!list || !helper) return;
    if (!helper->listAddString(list, name_)) return;
    char text[32];
    for (const ZoneMember *member : members_) {
        const char *value = text;
        switch (member->gettype()) {
        case MEMBER_WWN:
            value = member->getName();
            break;
        case MEMBER_DOMAIN_PORT:
            snprintf(text, sizeof text, "%d~%d", member->getDomain(), member->getPort());
            break;
        case MEMBER_FABRIC_ADDRESS:
            snprintf(text, sizeof text, "^%x", member->getFabricAddress());
            break;
        default:
            continue;
        }
        if (!helper->listAddString(list, value)) return;
    }
}
