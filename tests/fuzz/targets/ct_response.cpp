// Every CT response decoder, through the operations that send the requests:
// Configuration Server (fabric name, interconnect elements, port lists,
// attached ports, domain), Name Server (port identifier, node name), Zone
// Server (active zone set, zone set names and each zone set, deactivation)
// and the fabric report road that asks for the fabric name and the active
// zone set. Input: operation byte, trace level byte, then the scripted
// replies of fuzz_vendor.h, one per request in order.
// Besides the sanitizers (the fuzz build keeps request and response of an
// exchange in exact heap blocks, so a read past the response is seen): the
// vendor's request checks, texts handed back are WWN and
// port identifier texts, a decoded zone set keeps names a length byte can
// announce and only member types 1 to 3, and a name request carries the
// name asked for.
#include <cstdint>
#include <cstring>
#include <memory>

#include "ZoneManager.h"
#include "cxsniahba_fabric.h"
#include "fuzz_support.h"
#include "fuzz_vendor.h"
#include "fuzz_zoning.h"
#include "gs3.h"
#include "publisher.h"
#include "snia_util_trace.h"

using namespace cxsfuzz;

namespace {

const char kElement[] = "100000051E000001";
using Text = std::unique_ptr<const char[]>;

// Every request whose payload is one WWN carries the one asked for.
void checkNameRequests(const char *wwn, unsigned short command) {
    for (const std::vector<uint8_t> &req : ctRequests()) {
        if ((req[8] << 8 | req[9]) != command) continue;
        FUZZ_CHECK(req.size() == CT_PREAMBLE_SIZE + 8, "a name request is not preamble and one WWN");
        CtReader rd(req.data() + CT_PREAMBLE_SIZE, static_cast<int>(req.size()) - CT_PREAMBLE_SIZE);
        std::unique_ptr<char[]> sent;
        FUZZ_CHECK(rd.wwn(sent, "wwn") && strcmp(sent.get(), wwn) == 0, "a name request carries another WWN");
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
    process.dflag = in.byte() % 9;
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
    default: {
        Publisher dumps;
        processGS3Requests(handle, dumps);
        break;
    }
    }
    checkDecodedZoneSet(manager.getZoneSetActive());
    scriptReplies(nullptr);
    process.dflag = 0;
    return 0;
}
