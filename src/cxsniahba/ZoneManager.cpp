// The zone manager: the active zone set apart, further zone sets in an
// array; conversions from the host's zone set list and into host lists.
#include "ZoneManager.h"

#include <algorithm>
#include <memory>

#include "JavaObjectHelper.h"
#include "Zone.h"
#include "ZoneMember.h"
#include "ZoneSet.h"

namespace {

// A local reference handed out by the helper, deleted when it goes out of
// scope, so that reading a long host list keeps the count bounded.
class LocalRef {
public:
    LocalRef(JavaObjectHelper *helper, jobject ref) : helper_(helper), ref_(ref) {}
    ~LocalRef() { helper_->deleteLocalRef(ref_); }
    LocalRef(const LocalRef &) = delete;
    LocalRef &operator=(const LocalRef &) = delete;
    jobject get() const { return ref_; }

private:
    JavaObjectHelper *helper_;
    jobject ref_;
};

// Element i of a host list (a local reference) or null; never asks past
// the end, where the host list would throw.
jobject elementAt(JavaObjectHelper *helper, jobject list, jint size, long long i) {
    if (i < 0 || i >= size || !helper->ok()) return nullptr;
    return helper->listGet(list, static_cast<jint>(i));
}

void addMembers(std::vector<std::string> &members, jobject memberList, JavaObjectHelper *helper) {
    if (!helper->isList(memberList)) return;
    const jint count = helper->listSize(memberList);
    for (jint j = 0; j < count && helper->ok(); ++j) {
        LocalRef element(helper, elementAt(helper, memberList, count, j));
        HostStringChars text(helper, element.get());
        if (!text.get()) continue;
        members.emplace_back(text.get());
    }
}

void addZones(HostZoneSet &tree, jobject zoneList, JavaObjectHelper *helper) {
    if (!helper->isList(zoneList)) return;
    const jint size = helper->listSize(zoneList);
    // Names at even positions, each followed by its member list. A last
    // name without a member list gives a zone without members.
    for (long long i = 0; i < size && helper->ok(); i += 2) {
        {
            LocalRef nameElement(helper, elementAt(helper, zoneList, size, i));
            HostStringChars name(helper, nameElement.get());
            if (!name.get()) continue;  // skipped together with its member list
            tree.zones.emplace_back(name.get(), std::vector<std::string>());
        }
        LocalRef members(helper, elementAt(helper, zoneList, size, i + 1));
        addMembers(tree.zones.back().second, members.get(), helper);
    }
}

}  // namespace

HostZoneSet readHostZoneSet(jobject zoneSetList, JavaObjectHelper *helper) {
    HostZoneSet tree;
    if (!zoneSetList || !helper || !helper->ok()) return tree;
    if (!helper->isList(zoneSetList)) return tree;
    const jint size = helper->listSize(zoneSetList);
    {
        LocalRef nameElement(helper, elementAt(helper, zoneSetList, size, 1));
        HostStringChars name(helper, nameElement.get());
        if (!name.get()) return tree;
        tree.name = name.get();
        tree.hasName = true;
    }
    LocalRef zoneList(helper, elementAt(helper, zoneSetList, size, 2));
    tree.hasZoneList = zoneList.get() != nullptr && helper->isList(zoneList.get());
    addZones(tree, zoneList.get(), helper);
    return tree;
}

ZoneManager::ZoneManager() : active_(nullptr) {}

ZoneManager::ZoneManager(jobject zoneSetList, JavaObjectHelper *helper)
    : ZoneManager(readHostZoneSet(zoneSetList, helper)) {}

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

void ZoneManager::populateZoneSetList(jobject list, JavaObjectHelper *helper) const {
    if (!list || !helper) return;
    auto addOne = [&](const ZoneSet *zoneSet) {
        if (!helper->ok()) return false;
        jobject zoneSetList = helper->newArrayList();
        if (!zoneSetList) return false;
        zoneSet->populateZoneList(zoneSetList, helper);
        if (helper->ok()) helper->listAdd(list, zoneSetList);
        helper->deleteLocalRef(zoneSetList);
        return helper->ok();
    };
    if (active_ && !addOne(active_)) return;
    for (const ZoneSet *zoneSet : zoneSets_)
        if (!addOne(zoneSet)) return;
}

void ZoneManager::addZoneSetToMap(jobject map, JavaObjectHelper *helper) const {
    if (!map || !helper || !helper->ok()) return;
    jobject zoning = helper->newArrayList();
    if (!zoning) return;
    populateZoneSetList(zoning, helper);
    jstring capable = helper->ok() ? helper->newStringUTF("GS3_ZONINGCAPABLE") : nullptr;
    if (capable) {
        helper->mapPut(map, capable, capable);
        helper->deleteLocalRef(capable);
    }
    jstring key = capable && helper->ok() ? helper->newStringUTF("GS3_ACTIVEZONING") : nullptr;
    if (key) {
        helper->mapPut(map, key, zoning);
        helper->deleteLocalRef(key);
    }
    helper->deleteLocalRef(zoning);
}
