// The fabric report of a walked local port: the fabric's name and its
// active zone set, asked of the fabric services and put into the host's
// fabric map.
#include "cxsniahba_fabric.h"

#include <memory>
#include <new>

#include "ZoneManager.h"
#include "gs3.h"
#include "publisher.h"
#include "snia_util_trace.h"

namespace {

// Texts of the fabric client are new[] arrays owned by the caller.
using FabricText = std::unique_ptr<const char[]>;

}  // namespace

void processGS3Requests(unsigned int handle, Publisher &fabric) {
    if (fabric.failed()) return;
    dpout(5, "\n***>> Request FabricName from Fabric Configuration Server: \n");
    FabricText fabricName;
    try {
        fabricName.reset(getFabricName(handle));
    } catch (...) {
        dpout(1, "\n***>> Exception in processGS3Requests getFabricName <<<*** \n");
        return;
    }
    if (!fabricName) {
        dperr(2, "[FAILED]\n\tCould Not Get Valid Fabric Name.\n");
        return;
    }
    // Without a bridge (self-test) or a map there is nowhere to publish.
    if (!fabric.putMapStrings("GS3_FABRICNAME", fabricName.get())) return;
    fabricName.reset();
    getZoning(handle, fabric);
}

void getZoning(unsigned int handle, Publisher &fabric) {
    dpout(5, "\n***>> Request Fabric Zone Server Active ZoneSet: \n");
    std::unique_ptr<ZoneManager> manager;
    try {
        manager.reset(new ZoneManager());
        if (getActiveZoneSet(handle, manager.get()).answered()) {
            manager->print();
            fabric.putZoneSet(*manager);
        }
    } catch (...) {
        dpout(1, "\n***>> Excption in updateNative getActiveZoneSet <<<*** \n");
    }
}
