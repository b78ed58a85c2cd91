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
#include "snia_util.h"

namespace {

enum : unsigned short {
    CMD_GET_ZONE_SET_NAMES = 0x0112,
    CMD_GET_ACTIVE_ZONE_SET = 0x0115,
    CMD_GET_ZONE_SET = 0x0116,
    CMD_ACTIVATE_DIRECT = 0x0201,
    CMD_DEACTIVATE = 0x0203,
};

enum { MEMBER_WWN = 1, MEMBER_DOMAIN_PORT = 2, MEMBER_FABRIC_ADDRESS = 3 };

// The longest name a length byte can announce; a longer one would go out
// under a wrong length and with its text cut.
enum { MAX_WIRE_NAME = 255 };

// The smallest a zone can take: an empty name field and a member count.
enum { MIN_ZONE_SIZE = 8 };

using Text = std::unique_ptr<char[]>;

// Sends a Zone Server request. 1 on an accept; on a reject, 1 when reads
// may take it as "no zone set active" (noActiveIsGood), else 0; 0 on an HBA
// failure.
int fzsRequest(CtExchange &ct, unsigned int handle, bool noActiveIsGood, bool *accepted) {
    *accepted = false;
    if (!ct.send(handle)) return 0;
    if (ProcessCtFzsResponse(ct.response)) {
        *accepted = true;
        return 1;
    }
    return noActiveIsGood && CheckForNoActiveZoneSet(ct.response) ? 1 : 0;
}

// Reads one zone member, or passes over one of an unknown type with its
// identifier (null then). The caller has checked that 12 bytes fit.
ZoneMember *readMember(CtReader &rd, bool build) {
    int type = getFirstByte(rd.payload, &rd.cursor);
    switch (type) {
    case MEMBER_WWN: {
        Text wwn(getWWN(rd.payload, &rd.cursor));
        return build ? new ZoneMember(wwn.get()) : nullptr;
    }
    case MEMBER_DOMAIN_PORT: {
        unsigned char domain = getFirstByte_NoSkip(rd.payload, &rd.cursor);
        unsigned short port = getFirstWord_NoSkip(rd.payload, &rd.cursor);
        rd.cursor += CT_ZONE_MEMBER_ID_SIZE - 3;
        return build ? new ZoneMember(domain, port) : nullptr;
    }
    case MEMBER_FABRIC_ADDRESS: {
        unsigned int address = getByte123_Skip8(rd.payload, &rd.cursor);
        return build ? new ZoneMember(address) : nullptr;
    }
    default:
        // Skipping the identifier keeps the members after it in step.
        rd.cursor += CT_ZONE_MEMBER_ID_SIZE;
        dpout(1, "\tZone member of unknown type %d passed over\n", type);
        return nullptr;
    }
}

// Reads a zone set in the wire layout from the start of the payload. With
// build it returns the new zone set (the caller owns it); without, it only
// walks. Null when a field does not fit the payload: the trace names it.
// Allocation failure throws; what was built so far is released.
std::unique_ptr<ZoneSet> readZoneSet(unsigned char *payload, const char *operation, bool build, bool *ok) {
    CtReader rd(payload);
    std::unique_ptr<ZoneSet> zoneSet;
    *ok = false;
    if (!rd.nameFits("zone set name")) {
        rd.traceMalformed(operation);
        return nullptr;
    }
    {
        Text name(getName(rd.payload, &rd.cursor));
        if (build) zoneSet.reset(new ZoneSet(name.get()));
    }
    int zones = rd.fits(4, "number of zones") ? getInt(rd.payload, &rd.cursor) : -1;
    rd.countFits(zones, MIN_ZONE_SIZE, "zones");
    for (int z = 0; rd.ok() && z < zones; ++z) {
        if (!rd.nameFits("zone name")) break;
        Zone *zone = nullptr;
        {
            Text name(getName(rd.payload, &rd.cursor));
            if (build) {
                zone = new Zone(name.get());
                zoneSet->addZone(zone);  // owned by the zone set from here on
            }
        }
        int members = rd.fits(4, "number of members") ? getInt(rd.payload, &rd.cursor) : -1;
        if (!rd.countFits(members, CT_ZONE_MEMBER_SIZE, "zone members")) break;
        for (int m = 0; m < members; ++m) {
            ZoneMember *member = readMember(rd, build);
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

// Bytes the zone set takes in the wire layout, or -1 when a name is too
// long for its length byte. Counted in 64 bits: member counts are unbounded.
long long encodedSize(const ZoneSet *zoneSet, const char **badName) {
    auto nameSize = [badName](const char *name) -> long long {
        size_t length = name ? std::strlen(name) : 0;
        if (length > MAX_WIRE_NAME) {
            *badName = name;
            return -1;
        }
        return ctNameFieldSize(static_cast<int>(length));
    };
    long long size = nameSize(zoneSet->getName());
    if (size < 0) return -1;
    size += 4;
    for (int z = 0; z < zoneSet->getZoneArraySize(); ++z) {
        const Zone *zone = zoneSet->getZoneArray()[z];
        long long zoneName = nameSize(zone->getName());
        if (zoneName < 0) return -1;
        size += zoneName + 4 + static_cast<long long>(zone->getZoneMemberArraySize()) * CT_ZONE_MEMBER_SIZE;
    }
    return size;
}

void writeMember(unsigned char *payload, int *cursor, const ZoneMember *member) {
    int start = *cursor;
    putByte(payload, cursor, static_cast<unsigned char>(member->gettype()));
    switch (member->gettype()) {
    case MEMBER_WWN:
        putWWN(payload, cursor, member->getName());
        break;
    case MEMBER_DOMAIN_PORT:
        putFirstByte_NoSkip(payload, cursor, member->getDomain());
        putFirstWord_NoSkip(payload, cursor, member->getPort());
        *cursor += CT_ZONE_MEMBER_ID_SIZE - 3;
        break;
    case MEMBER_FABRIC_ADDRESS:
        putByte123_Skip8(payload, cursor, member->getFabricAddress());
        break;
    default:
        break;
    }
    // Every member takes its 12 bytes, whatever its type, so the count that
    // precedes the members stays true.
    *cursor = start + CT_ZONE_MEMBER_SIZE;
}

void writeZoneSet(unsigned char *payload, int *cursor, const ZoneSet *zoneSet) {
    putName(payload, cursor, zoneSet->getName());
    putInt(payload, cursor, zoneSet->getZoneArraySize());
    for (int z = 0; z < zoneSet->getZoneArraySize(); ++z) {
        const Zone *zone = zoneSet->getZoneArray()[z];
        putName(payload, cursor, zone->getName());
        putInt(payload, cursor, zone->getZoneMemberArraySize());
        for (int m = 0; m < zone->getZoneMemberArraySize(); ++m) writeMember(payload, cursor, zone->getZoneMemberArray()[m]);
    }
}

}  // namespace

int getActiveZoneSet(unsigned int handle, ZoneManager *manager) {
    CtExchange ct(GS_SUBTYPE_FZS, CMD_GET_ACTIVE_ZONE_SET);
    bool accepted;
    int result = fzsRequest(ct, handle, true, &accepted);
    if (!accepted) return result;
    // Built apart and handed over whole: a malformed response leaves the
    // manager as it was.
    bool ok;
    std::unique_ptr<ZoneSet> zoneSet = readZoneSet(ct.response.payload, "getActiveZoneSet", true, &ok);
    if (!ok) return 0;
    if (manager) manager->setZoneSetActive(zoneSet.release());
    return 1;
}

unsigned char setActiveZoneSet(unsigned int handle, ZoneManager *manager) {
    const ZoneSet *zoneSet = manager ? manager->getZoneSetActive() : nullptr;
    if (!zoneSet) {
        dpout(1, "setActiveZoneSet: no zone set to activate\n");
        return 0;
    }
    const char *badName = nullptr;
    long long size = encodedSize(zoneSet, &badName);
    if (size < 0) {
        dpout(1, "setActiveZoneSet: name longer than %d characters, not sent: %.40s...\n", MAX_WIRE_NAME, badName);
        return 0;
    }
    if (size > CT_PAYLOAD_SIZE) {
        dpout(1, "setActiveZoneSet: zone set %s needs %lld bytes, more than the %d-byte payload; not sent\n",
              zoneSet->getName(), size, CT_PAYLOAD_SIZE);
        return 0;
    }
    CtExchange ct(GS_SUBTYPE_FZS, CMD_ACTIVATE_DIRECT);
    writeZoneSet(ct.request.payload, &ct.cursor, zoneSet);
    bool accepted;
    return static_cast<unsigned char>(fzsRequest(ct, handle, false, &accepted));
}

unsigned char setDeactivateZoneSet(unsigned int handle) {
    CtExchange ct(GS_SUBTYPE_FZS, CMD_DEACTIVATE);
    bool accepted;
    return static_cast<unsigned char>(fzsRequest(ct, handle, false, &accepted));
}

int getZoneLibrary(unsigned int handle, ZoneManager *manager) {
    CtExchange ct(GS_SUBTYPE_FZS, CMD_GET_ZONE_SET_NAMES);
    bool accepted;
    int result = fzsRequest(ct, handle, true, &accepted);
    if (!accepted) return result;
    // The whole list is read first, so a malformed one sends nothing more.
    CtReader rd(ct.response.payload);
    int count = getInt(rd.payload, &rd.cursor);
    std::vector<std::string> names;
    if (rd.countFits(count, MIN_ZONE_SIZE, "zone set names")) {
        for (int i = 0; i < count; ++i) {
            if (!rd.nameFits("zone set name")) break;
            Text name(getName(rd.payload, &rd.cursor));
            if (!rd.fits(4, "zone set entry")) break;
            getInt(rd.payload, &rd.cursor);  // read and not used
            names.emplace_back(name.get());
        }
    }
    if (!rd.ok()) {
        rd.traceMalformed("getZoneLibrary");
        return 0;
    }
    for (const std::string &name : names) {
        int r = getZoneSet(handle, manager, name.c_str());
        if (r != 1) return r;
    }
    return 1;
}

// The zone sets read here are walked and checked, not kept: the manager is
// left as it was.
int getZoneSet(unsigned int handle, ZoneManager *, const char *zoneSetName) {
    size_t length = zoneSetName ? std::strlen(zoneSetName) : 0;
    if (length > MAX_WIRE_NAME) {
        dpout(1, "getZoneSet: zone set name longer than %d characters, not sent\n", MAX_WIRE_NAME);
        return 0;
    }
    CtExchange ct(GS_SUBTYPE_FZS, CMD_GET_ZONE_SET);
    putName(ct.request.payload, &ct.cursor, zoneSetName);
    bool accepted;
    int result = fzsRequest(ct, handle, true, &accepted);
    if (!accepted) return result;
    bool ok;
    readZoneSet(ct.response.payload, "getZoneSet", false, &ok);
    return ok ? 1 : 0;
}
