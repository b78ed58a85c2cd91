// The zoning model and the host's lists, both ways, through the Java
// bridge. The order of the bridge's calls is what the host sees (look-ups,
// exceptions), so each conversion walks its lists in one fixed order.
#include "zoning_host.h"

#include "JavaObjectHelper.h"
#include "Zone.h"
#include "ZoneManager.h"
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

void addZoneToHostList(jobject list, const Zone &zone, JavaObjectHelper *helper) {
    if (!list || !helper) return;
    if (!helper->listAddString(list, zone.getName())) return;
    char buffer[ZONE_MEMBER_TEXT_SIZE];
    for (int m = 0; m < zone.getZoneMemberArraySize(); ++m) {
        const char *text = ZoneMemberText(*zone.getZoneMemberArray()[m], buffer);
        if (!text) continue;
        if (!helper->listAddString(list, text)) return;
    }
}

void addZoneSetToHostList(jobject list, const ZoneSet &zoneSet, JavaObjectHelper *helper) {
    if (!list || !helper) return;
    if (!helper->listAddString(list, zoneSet.getName())) return;
    for (int z = 0; z < zoneSet.getZoneArraySize(); ++z) {
        jobject zoneList = helper->newArrayList();
        if (!zoneList) return;
        addZoneToHostList(zoneList, *zoneSet.getZoneArray()[z], helper);
        if (helper->ok()) helper->listAdd(list, zoneList);
        helper->deleteLocalRef(zoneList);
        if (!helper->ok()) return;
    }
}

void addZoneSetsToHostList(jobject list, const ZoneManager &manager, JavaObjectHelper *helper) {
    if (!list || !helper) return;
    auto addOne = [&](const ZoneSet *zoneSet) {
        if (!helper->ok()) return false;
        jobject zoneSetList = helper->newArrayList();
        if (!zoneSetList) return false;
        addZoneSetToHostList(zoneSetList, *zoneSet, helper);
        if (helper->ok()) helper->listAdd(list, zoneSetList);
        helper->deleteLocalRef(zoneSetList);
        return helper->ok();
    };
    if (manager.getZoneSetActive() && !addOne(manager.getZoneSetActive())) return;
    for (int i = 0; i < manager.getZoneSetArraySize(); ++i)
        if (!addOne(manager.getZoneSetArray()[i])) return;
}

void putZoningIntoHostMap(jobject map, const ZoneManager &manager, JavaObjectHelper *helper) {
    if (!map || !helper || !helper->ok()) return;
    jobject zoning = helper->newArrayList();
    if (!zoning) return;
    addZoneSetsToHostList(zoning, manager, helper);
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
