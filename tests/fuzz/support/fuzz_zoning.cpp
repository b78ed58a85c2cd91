#include "fuzz_zoning.h"

#include <cstring>
#include <vector>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "fuzz_support.h"
#include "fuzz_vendor.h"
#include "gs3.h"

namespace cxsfuzz {

namespace {

std::vector<uint8_t> g_active;  // payload of the accepted activation
// Kept apart from the bytes so that clearing it alone forgets an activation; the old payload stays
// in g_active but is not served.
bool g_haveActive = false;

long long fieldSize(const char *text) { return ctNameFieldSize(static_cast<int>(strlen(text))); }

// Keeps the payload of an activation and answers a read of the active zone
// set with it; rejects every other request as "no zone set active".
HBA_STATUS zoneServer(const uint8_t *req, uint32_t reqSize, uint8_t *rsp, uint32_t rspSize) {
    // Big-endian command code: bytes 0x02 0x01 give 0x0201. The vendor has already checked that
    // the 16-byte preamble is there.
    const unsigned command = req[8] << 8 | req[9];
    // Starts as an accept (0x8002 in bytes 8 and 9) with a zeroed payload, so an activation needs
    // no further filling in.
    uint8_t record[sizeof(ct_iu_fields)] = {0x01, 0, 0, 0, GS_TYPE_MANAGEMENT, GS_SUBTYPE_FZS, 0, 0, 0x80, 0x02};
    if (command == 0x0201) {
        g_active.assign(req + CT_PREAMBLE_SIZE, req + reqSize);
        g_haveActive = true;
    } else if (command == 0x0115 && g_haveActive) {
        memcpy(record + CT_PREAMBLE_SIZE, g_active.data(), g_active.size());
    } else {
        record[9] = 0x01;  // reject
        record[13] = 0x09;
        record[14] = 0x11;  // no zone set active
    }
    memcpy(rsp, record, rspSize < sizeof record ? rspSize : sizeof record);
    // A reject also returns OK, since the refusal travels in the CT header and not in the call
    // status.
    return HBA_STATUS_OK;
}

}  // namespace

void checkWwnText(const char *text) {
    if (text) FUZZ_CHECK(isHexText(text, 16) && upper(text) == text, "not a 16-digit upper-case WWN text");
}

void checkWwnList(const char *list) {
    if (!list) return;
    for (const char *p = list; *p != '\0'; p += 17) checkWwnText(p);
}

void checkDecodedZoneSet(const ZoneSet *set) {
    if (!set) return;
    FUZZ_CHECK(strlen(set->getName()) <= 255, "a zone set name longer than its length byte can say");
    for (int z = 0; z < set->getZoneArraySize(); ++z) {
        const Zone *zone = set->getZoneArray()[z];
        FUZZ_CHECK(strlen(zone->getName()) <= 255, "a zone name longer than its length byte can say");
        for (int m = 0; m < zone->getZoneMemberArraySize(); ++m) {
            const ZoneMember *member = zone->getZoneMemberArray()[m];
            FUZZ_CHECK(member->gettype() >= 1 && member->gettype() <= 3, "a member of an unknown type was kept");
            if (member->gettype() == 1) checkWwnText(member->getName());
        }
    }
}

void checkSameZoneSet(const ZoneSet &sent, const ZoneSet &back) {
    FUZZ_CHECK(strcmp(sent.getName(), back.getName()) == 0, "zone set name changed on the way");
    FUZZ_CHECK(sent.getZoneArraySize() == back.getZoneArraySize(), "number of zones changed on the way");
    for (int z = 0; z < sent.getZoneArraySize(); ++z) {
        // Indexing both sides by the sent counts relies on the count checks made just before each
        // loop.
        const Zone &a = *sent.getZoneArray()[z], &b = *back.getZoneArray()[z];
        FUZZ_CHECK(strcmp(a.getName(), b.getName()) == 0, "zone name changed on the way");
        FUZZ_CHECK(a.getZoneMemberArraySize() == b.getZoneMemberArraySize(), "number of members changed");
        for (int m = 0; m < a.getZoneMemberArraySize(); ++m) {
            const ZoneMember &x = *a.getZoneMemberArray()[m], &y = *b.getZoneMemberArray()[m];
            FUZZ_CHECK(x.gettype() == y.gettype(), "member type changed on the way");
            if (x.gettype() == 1 && isHexText(x.getName(), 16))
                FUZZ_CHECK(upper(x.getName()) == y.getName(), "WWN member changed on the way");
            if (x.gettype() == 2)
                FUZZ_CHECK(x.getDomain() == y.getDomain() && x.getPort() == y.getPort(), "domain/port changed");
            // Only the low 24 bits are expected back: 0x01010200 sent must return as 0x010200.
            if (x.gettype() == 3)
                FUZZ_CHECK((x.getFabricAddress() & 0xFFFFFFu) == y.getFabricAddress(), "fabric address changed");
        }
    }
}

// One zone with two members adds 4 + 4 + 24 = 32 bytes to the two padded name fields.
long long encodedZoneSetSize(const ZoneSet &set) {
    long long size = fieldSize(set.getName()) + 4;
    for (int z = 0; z < set.getZoneArraySize(); ++z) {
        const Zone &zone = *set.getZoneArray()[z];
        size += fieldSize(zone.getName()) + 4 + 12LL * zone.getZoneMemberArraySize();
    }
    return size;
}

bool zoneSetNamesFit(const ZoneSet &set) {
    if (strlen(set.getName()) > 255) return false;
    for (int z = 0; z < set.getZoneArraySize(); ++z)
        if (strlen(set.getZoneArray()[z]->getName()) > 255) return false;
    return true;
}

void useZoneServer() {
    openInProcessAdapter();
    setCtResponder(zoneServer);
}

void checkActivationRoundTrip(ZoneManager *sent) {
    const ZoneSet &set = *sent->getZoneSetActive();
    // Without this reset, a read could be answered from an earlier input's activation.
    g_haveActive = false;
    // Empties the request list, so the counts below cover this activation alone.
    scriptReplies(nullptr);
    const HBA_HANDLE handle = openInProcessAdapter();
    const CtResult activated = setActiveZoneSet(handle, sent);
    const long long encoded = encodedZoneSetSize(set);
    // Names are tested separately because a 300-byte name can fit the payload yet not its length
    // byte. An encoding of 4096 bytes must be sent, one of 4097 must not.
    if (!zoneSetNamesFit(set) || encoded > CT_PAYLOAD_SIZE) {
        FUZZ_CHECK(activated.outcome == CtOutcome::NotSent && ctRequests().empty(),
                   "a zone set that cannot be encoded whole was sent");
        return;
    }
    FUZZ_CHECK(activated.accepted(), "an encodable zone set was not activated");
    // Checked before the read-back, which adds a request of its own.
    FUZZ_CHECK(ctRequests().size() == 1, "activation is not one request");
    FUZZ_CHECK(ctRequests()[0].size() == CT_PREAMBLE_SIZE + static_cast<size_t>(encoded),
               "the activation request is not exactly the encoded zone set");
    ZoneManager back;
    FUZZ_CHECK(getActiveZoneSet(handle, &back).accepted(), "the activated zone set does not read back");
    FUZZ_CHECK(back.getZoneSetActive() != nullptr, "the read-back zone set is missing");
    checkSameZoneSet(set, *back.getZoneSetActive());
}

}  // namespace cxsfuzz
