// Zone Server operations: read the active zone set, activate and deactivate,
// and walk the zone sets listed by name.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "gs3.h"
#include "snia_util_trace.h"

namespace {

enum : unsigned short {
    CMD_GET_ZONE_SET_NAMES = 0x0112,
    CMD_GET_ACTIVE_ZONE_SET = 0x0115,
    CMD_GET_ZONE_SET = 0x0116,
    CMD_ACTIVATE_DIRECT = 0x0201,
    CMD_DEACTIVATE = 0x0203,
};

using Text = std::unique_ptr<char[]>;

// Sends a Zone Server request and traces a reject; a read (noActiveIsGood)
// takes "no zone set active" as NoneActive.
CtResult fzsRequest(CtExchange &ct, unsigned int handle, bool noActiveIsGood) {
    CtResult result = ct.send(handle);
    if (result.outcome != CtOutcome::Accepted && result.outcome != CtOutcome::Rejected) return result;
    if (ProcessCtFzsResponse(ct.response)) return result;
    if (noActiveIsGood && CheckForNoActiveZoneSet(ct.response)) result.outcome = CtOutcome::NoneActive;
    return result;
}

CtResult outcome(CtOutcome outcome) {
    CtResult result;
    result.outcome = outcome;
    return result;
}

bool nameTooLong(const char *name) { return name && std::strlen(name) > MAX_WIRE_NAME; }

// Reads one zone member, or passes over one of an unknown type with its
// identifier (null then); operation names the request in the warning.
ZoneMember *readMember(CtReader &rd, bool build, const char *operation) {
    unsigned char type = 0;
    if (!rd.firstByte(type, "zone members")) return nullptr;
    switch (type) {
    case MEMBER_WWN: {
        Text wwn;
        if (!rd.wwn(wwn, "zone members")) return nullptr;
        return build ? new ZoneMember(wwn.get()) : nullptr;
    }
    case MEMBER_DOMAIN_PORT: {
        unsigned char domain = 0;
        unsigned short port = 0;
        if (!rd.byte(domain, "zone members") || !rd.u16(port, "zone members") ||
            !rd.skip(CT_ZONE_MEMBER_ID_SIZE - 3, "zone members"))
            return nullptr;
        return build ? new ZoneMember(domain, port) : nullptr;
    }
    case MEMBER_FABRIC_ADDRESS: {
        unsigned int address = 0;
        if (!rd.u24Skip8(address, "zone members")) return nullptr;
        return build ? new ZoneMember(address) : nullptr;
    }
    default:
        // Skipping the identifier keeps the members after it in step.
        if (!rd.skip(CT_ZONE_MEMBER_ID_SIZE, "zone members")) return nullptr;
        dperr(1, "%s:Warning: Zone member of unknown type %d passed over\n", operation, type);
        return nullptr;
    }
}

// Writes one member in its 12 bytes, whatever its type, so the count that
// precedes the members stays true.
void writeMember(CtWriter &out, const ZoneMember *member) {
    const long long start = out.size();
    out.firstByte(static_cast<unsigned char>(member->gettype()));
    switch (member->gettype()) {
    case MEMBER_WWN:
        out.wwn(member->getName());
        break;
    case MEMBER_DOMAIN_PORT:
        out.byte(member->getDomain());
        out.u16(member->getPort());
        break;
    case MEMBER_FABRIC_ADDRESS:
        out.u24Skip8(member->getFabricAddress());
        break;
    default:
        break;
    }
    out.skip(static_cast<int>(start + CT_ZONE_MEMBER_SIZE - out.size()));
}

// Writes the zone set in the wire layout in one walk; out tells whether the
// whole fitted and how many bytes it needs. Names are checked for their
// length byte beforehand (refuseOverlongZoneName).
void writeZoneSet(CtWriter &out, const ZoneSet *zoneSet) {
    out.name(zoneSet->getName());
    out.i32(zoneSet->getZoneArraySize());
    for (int z = 0; z < zoneSet->getZoneArraySize(); ++z) {
        const Zone *zone = zoneSet->getZoneArray()[z];
        out.name(zone->getName());
        out.i32(zone->getZoneMemberArraySize());
        for (int m = 0; m < zone->getZoneMemberArraySize(); ++m) writeMember(out, zone->getZoneMemberArray()[m]);
    }
}

}  // namespace

// Built apart and handed over whole. Allocation failure throws; what was
// built so far is released.
std::unique_ptr<ZoneSet> decodeZoneSet(const unsigned char *payload, int length, const char *operation, bool build,
                                       bool *ok) {
    CtReader rd(payload, length);
    std::unique_ptr<ZoneSet> zoneSet;
    *ok = false;
    Text name;
    if (rd.name(name, "zone set name") && build) zoneSet.reset(new ZoneSet(name.get()));
    int zones = 0;
    rd.count(zones, MIN_ZONE_SIZE, "number of zones", "zones");
    for (int z = 0; rd.ok() && z < zones; ++z) {
        Zone *zone = nullptr;
        if (!rd.name(name, "zone name")) break;
        if (build) {
            zone = new Zone(name.get());
            zoneSet->addZone(zone);  // owned by the zone set from here on
        }
        int members = 0;
        if (!rd.count(members, CT_ZONE_MEMBER_SIZE, "number of members", "zone members")) break;
        for (int m = 0; m < members; ++m) {
            ZoneMember *member = readMember(rd, build, operation);
            if (member) zone->addZoneMember(member);
        }
    }
    if (!rd.ok()) {
        rd.traceMalformed(operation);
        return nullptr;
    }
    *ok = true;
    return zoneSet;
}

bool decodeZoneSetNames(const unsigned char *payload, int length, std::vector<std::string> *names) {
    CtReader rd(payload, length);
    names->clear();
    int count = 0;
    if (rd.count(count, MIN_ZONE_SIZE, "number of zone set names", "zone set names")) {
        for (int i = 0; i < count; ++i) {
            Text name;
            int unused = 0;
            if (!rd.name(name, "zone set name") || !rd.i32(unused, "zone set entry")) break;
            names->emplace_back(name.get());
        }
    }
    if (!rd.ok()) {
        rd.traceMalformed("getZoneLibrary");
        names->clear();
        return false;
    }
    return true;
}

CtResult getActiveZoneSet(unsigned int handle, ZoneManager *manager) {
    CtExchange ct(__func__, GS_SUBTYPE_FZS, CMD_GET_ACTIVE_ZONE_SET);
    const CtResult result = fzsRequest(ct, handle, true);
    if (!result.accepted()) return result;
    // Built apart and handed over whole: a malformed response leaves the
    // manager as it was.
    bool ok;
    std::unique_ptr<ZoneSet> zoneSet =
        decodeZoneSet(ct.response.payload, CT_PAYLOAD_SIZE, "getActiveZoneSet", true, &ok);
    if (!ok) return outcome(CtOutcome::Malformed);
    if (manager) manager->setZoneSetActive(zoneSet.release());
    return result;
}

bool refuseOverlongZoneName(const ZoneSet *zoneSet) {
    const char *bad = nullptr;
    if (nameTooLong(zoneSet->getName())) bad = zoneSet->getName();
    for (int z = 0; !bad && z < zoneSet->getZoneArraySize(); ++z)
        if (nameTooLong(zoneSet->getZoneArray()[z]->getName())) bad = zoneSet->getZoneArray()[z]->getName();
    if (!bad) return false;
    dperr(1, "setActiveZoneSet:Error: name longer than %d characters, not sent: %.40s...\n", MAX_WIRE_NAME, bad);
    return true;
}

CtResult setActiveZoneSet(unsigned int handle, ZoneManager *manager) {
    const ZoneSet *zoneSet = manager ? manager->getZoneSetActive() : nullptr;
    if (!zoneSet) {
        dperr(1, "setActiveZoneSet:Error: no zone set to activate\n");
        return outcome(CtOutcome::NotSent);
    }
    if (refuseOverlongZoneName(zoneSet)) return outcome(CtOutcome::NotSent);
    CtExchange ct(__func__, GS_SUBTYPE_FZS, CMD_ACTIVATE_DIRECT);
    writeZoneSet(ct.out, zoneSet);
    if (!ct.out.ok()) {
        dperr(1, "setActiveZoneSet:Error: zone set %s needs %lld bytes, more than the %d-byte payload; not sent\n",
              zoneSet->getName(), ct.out.size(), CT_PAYLOAD_SIZE);
        return outcome(CtOutcome::NotSent);
    }
    return fzsRequest(ct, handle, false);
}

CtResult setDeactivateZoneSet(unsigned int handle) {
    CtExchange ct(__func__, GS_SUBTYPE_FZS, CMD_DEACTIVATE);
    return fzsRequest(ct, handle, false);
}

CtResult getZoneLibrary(unsigned int handle, ZoneManager *manager) {
    CtExchange ct(__func__, GS_SUBTYPE_FZS, CMD_GET_ZONE_SET_NAMES);
    const CtResult result = fzsRequest(ct, handle, true);
    if (!result.accepted()) return result;
    // The whole list is read first, so a malformed one sends nothing more.
    std::vector<std::string> names;
    if (!decodeZoneSetNames(ct.response.payload, CT_PAYLOAD_SIZE, &names)) return outcome(CtOutcome::Malformed);
    for (const std::string &name : names) {
        const CtResult one = getZoneSet(handle, manager, name.c_str());
        if (!one.answered()) return one;
    }
    return result;
}

// The zone sets read here are walked and checked, not kept: the manager is
// left as it was.
CtResult getZoneSet(unsigned int handle, ZoneManager *, const char *zoneSetName) {
    if (nameTooLong(zoneSetName)) {
        dperr(1, "getZoneSet:Error: zone set name longer than %d characters, not sent\n", MAX_WIRE_NAME);
        return outcome(CtOutcome::NotSent);
    }
    CtExchange ct(__func__, GS_SUBTYPE_FZS, CMD_GET_ZONE_SET);
    ct.out.name(zoneSetName);
    const CtResult result = fzsRequest(ct, handle, true);
    if (!result.accepted()) return result;
    bool ok;
    decodeZoneSet(ct.response.payload, CT_PAYLOAD_SIZE, "getZoneSet", false, &ok);
    return ok ? result : outcome(CtOutcome::Malformed);
}
