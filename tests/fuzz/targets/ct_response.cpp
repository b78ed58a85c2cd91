// Every CT response decoder, through the operations that send the requests:
// Configuration Server (fabric name, interconnect elements, port lists,
// attached ports, domain), Name Server (port identifier, node name), Zone
// Server (active zone set, zone set names and each zone set, deactivation)
// and the fabric report road that asks for the fabric name and the active
// zone set. Input: operation byte, trace level byte, then the scripted
// replies of fuzz_vendor.h, one per request in order.
// Besides the sanitizers (a read past a response leaves its exchange object
// on the stack): the vendor's request checks, texts handed back are WWN and
// port identifier texts, a decoded zone set keeps names a length byte can
// announce and only member types 1 to 3, and a name request carries the
// name asked for.
#include <cstdint>
#include <cstring>
#include <memory>

#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "cxsniahba_fabric.h"
#include "fuzz_support.h"
#include "fuzz_vendor.h"
#include "gs3.h"
#include "snia_util.h"

using namespace cxsfuzz;

namespace {

const char kElement[] = "100000051E000001";
using Text = std::unique_ptr<const char[]>;

void checkWwnText(const char *text) {
    if (text) FUZZ_CHECK(isHexText(text, 16) && upper(text) == text, "not a 16-digit upper-case WWN text");
}

// A WWN list: 17-byte entries (16 digits and a zero byte), then a zero byte.
void checkWwnList(const char *list) {
    if (!list) return;
    for (const char *p = list; *p != '\0'; p += 17) checkWwnText(p);
}

void checkZoneSet(const ZoneManager &manager) {
    const ZoneSet *set = manager.getZoneSetActive();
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

// Every request whose payload is one WWN carries the one asked for.
void checkNameRequests(const char *wwn, unsigned short command) {
    for (const std::vector<uint8_t> &req : ctRequests()) {
        if ((req[8] << 8 | req[9]) != command) continue;
        FUZZ_CHECK(req.size() == CT_PREAMBLE_SIZE + 8, "a name request is not preamble and one WWN");
        int cursor = CT_PREAMBLE_SIZE;
        Text sent(getWWN(const_cast<uint8_t *>(req.data()), &cursor));
        FUZZ_CHECK(strcmp(sent.get(), wwn) == 0, "a name request carries another WWN");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quietTrace();
    openInProcessAdapter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const unsigned operation = in.byte() % 12;
    dflag = in.byte() % 9;
    scriptReplies(&in);
    const HBA_HANDLE handle = openInProcessAdapter();
    ZoneManager manager;

    switch (operation) {
    case 0: { Text t(getFabricName(handle)); checkWwnText(t.get()); break; }
    case 1: { Text t(getInterconnectElementList(handle)); checkWwnList(t.get()); break; }
    case 2: { Text t(getPortList(handle, kElement)); checkWwnList(t.get()); checkNameRequests(kElement, 0x0118); break; }
    case 3: { Text t(getAttachedPortList(handle, kElement)); checkWwnList(t.get()); checkNameRequests(kElement, 0x0124); break; }
    case 4: getDomainIdentifier(handle, kElement); checkNameRequests(kElement, 0x0112); break;
    case 5: {
        Text t(getPortIdentifierPortName(handle, kElement));
        if (t) FUZZ_CHECK(isHexText(t.get(), 6) && upper(t.get()) == t.get(), "not a port identifier text");
        checkNameRequests(kElement, 0x0121);
        break;
    }
    case 6: { Text t(getNodeNamePortIdentifier(handle, "010200")); checkWwnText(t.get()); break; }
    case 7: getActiveZoneSet(handle, &manager); manager.print(); break;
    case 8: getZoneLibrary(handle, &manager); break;
    case 9: getZoneSet(handle, &manager, "zs1"); break;
    case 10: setDeactivateZoneSet(handle); break;
    default: processGS3Requests(handle, nullptr, nullptr, 1); break;
    }
    checkZoneSet(manager);
    scriptReplies(nullptr);
    dflag = 0;
    return 0;
}
