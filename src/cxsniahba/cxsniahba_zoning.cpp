// The zone set activation and deactivation requests.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "JavaObjectHelper.h"
#include "Zone.h"
#include "ZoneManager.h"
#include "ZoneMember.h"
#include "ZoneSet.h"
#include "cxsniahba_adapters.h"
#include "cxsniahba_fabric.h"
#include "cxsniahba_natives.h"
#include "cxsniahba_session.h"
#include "gs3.h"
#include "publisher.h"
#include "publisher_host.h"
#include "snia_util_codes.h"
#include "snia_util_trace.h"
#include "zoneset_layout.h"
#include "zoning_host.h"

namespace {

// Texts of the fabric client are new[] arrays owned by the caller.
using FabricText = std::unique_ptr<const char[]>;

// The adapter a zone set request has open while its own step runs.
struct OpenAdapter {
    JavaObjectHelper *helper;
    HBA_HANDLE handle;
    const char *fabricName;  // null when the fabric did not name itself
    bool endRequest;         // set by a step: no further adapter is tried
};

// What both requests do around their own step, in the driver-call frame:
// for each adapter that is named, checked, opened and answers, ask its
// fabric for its name and hand the open adapter to the step, until the step
// has made the result 0. The step returns the new result; it may leave the
// helper failed or set endRequest, either of which ends the request.
class ZoneSetRequest {
public:
    explicit ZoneSetRequest(const char *label) : label_(label), session_(label, kZoneRequestStyle) {}

    template <typename Step>
    jint run(JNIEnv *env, Step step) {
        jint result = -1;
        traceEntry(label_);
        try {
            if (env) helper_ = new JavaObjectHelper(env);
            // A helper that could not look up the host classes publishes
            // nothing and reads nothing: the request ends at once.
            if (helper_ && helper_->ok()) result = walk(step);
        } catch (...) {
            // Allocation failures outside the zoning work end the request.
            dpout(1, "\n***>> Exception in %s <<<*** \n", label_);
            result = -1;
        }
        session_.end();
        delete helper_;
        helper_ = nullptr;
        traceExit(label_);
        return result;
    }

private:
    template <typename Step>
    jint walk(Step step) {
        session_.traceTimerResolution();
        if (!session_.load()) return -1;
        const HBA_UINT32 count = session_.countAdapters();

        jint result = -1;
        for (HBA_UINT32 index = 0; index < count && result == -1; ++index) {
            switch (openNext(index)) {
            case Opened:
                break;
            case Skip:
                continue;
            case Stop:
                return -1;
            }
            dpout(5, "\n***>> Request FabricName from Fabric Configuration Server: \n");
            FabricText fabricName(getFabricName(session_.handle()));
            OpenAdapter adapter{helper_, session_.handle(), fabricName.get(), false};
            result = step(adapter);
            fabricName.reset();
            session_.close();
            // The host threw: its exception stays pending and nothing more is
            // done. The result still says whether the zone server accepted,
            // since that change has been made on the fabric.
            if (!helper_->ok()) return result;
            if (adapter.endRequest) return result;
        }
        return result;
    }

    enum Next { Opened, Skip, Stop };

    // Names, checks, opens and queries adapter `index`.
    Next openNext(HBA_UINT32 index) {
        if (!session_.nameAdapter(index)) return Skip;
        dpout(2, "\tAdapter %u is named %s\n", index, session_.name());
        // The adapter table has 8 records; an adapter beyond them was never
        // recorded and cannot be checked, so it is not used.
        if (index >= HBA_TABLE_SIZE) {
            dperr(2, "%s:Error: HBA #%u has no record in the local HBA table; passed over.\n", label_, index);
            return Skip;
        }
        if (!session_.matchesRecord(recordedMfr(index), getHbaMfrNumFromString(session_.name()))) return Stop;
        if (!session_.open()) return Skip;
        // The attributes only confirm that the adapter answers.
        hba_AdapterAttributes attributes;
        if (!session_.readAttributes(&attributes)) {
            session_.close();
            return Skip;
        }
        return Opened;
    }

    const char *label_;
    DriverSession session_;
    JavaObjectHelper *helper_ = nullptr;
};

}  // namespace

jint setDeactivateZoneSetNative(JNIEnv *env, jobject, jstring fabricName) {
    ZoneSetRequest request("setDeactivateZoneSetNative()");
    return request.run(env, [fabricName](OpenAdapter &adapter) -> jint {
        if (!adapter.fabricName) return -1;
        HostStringChars requested(adapter.helper, fabricName);
        if (!requested.get() || strcmp(requested.get(), adapter.fabricName) != 0) return -1;
        return setDeactivateZoneSet(adapter.handle).accepted() ? 0 : -1;
    });
}

namespace {

// A member text that is not a WWN would reach the fabric as another, zero
// padded name and could cut a host off its storage, so the whole zone set
// is refused before anything is sent.
bool refuseBadMember(const char *label, const ZoneSet *zoneSet) {
    ZoneSet::BadMember bad;
    if (!zoneSet->firstBadMember(&bad)) return false;
    dperr(1,
          "%s:Error: zone \"%.255s\", member %d: \"%.64s\" is not a WWN of 16 hexadecimal digits; zone set %.255s "
          "not sent\n",
          label, bad.zone->getName(), bad.position, bad.member->getName(), zoneSet->getName());
    return true;
}

}  // namespace

jint setActiveZoneSetNative(JNIEnv *env, jobject, jobject zoneSetList, jobject fabricMap) {
    static const char kLabel[] = "setActiveZoneSetNative()";
    ZoneSetRequest request(kLabel);
    return request.run(env, [=](OpenAdapter &adapter) -> jint {
        JavaObjectHelper *helper = adapter.helper;
        if (!adapter.fabricName) {
            dperr(2, "[FAILED]\n\tCould Not Get Valid Fabric Name.\n");
            return -1;
        }
        if (helper->listSize(zoneSetList) < 1) return -1;
        jobject element0 = helper->listGet(zoneSetList, 0);
        jint result = -1;
        {
            HostStringChars requested(helper, element0);
            if (requested.get() && strcmp(requested.get(), adapter.fabricName) == 0) {
                std::unique_ptr<ZoneManager> manager;
                try {
                    const HostZoneSet tree = readHostZoneSet(zoneSetList, helper);
                    manager.reset(new ZoneManager(tree));
                    const ZoneSet *zoneSet = manager->getZoneSetActive();
                    // The refusals that end the request: every adapter would
                    // refuse the zone set the same way.
                    if (zoneSet && helper->ok() && !tree.hasZoneList) {
                        // Sent, it would be an empty zone set that wipes the fabric's zoning.
                        dperr(1, "%s:Error: zone set %.255s has no zone list; not sent\n", kLabel, zoneSet->getName());
                        adapter.endRequest = true;
                    } else if (zoneSet && refuseBadMember(kLabel, zoneSet)) {
                        adapter.endRequest = true;
                    } else if (zoneSet && zoneSet->getZoneArraySize() > MAX_ACTIVATION_ZONES) {
                        dpout(1, "\n***>> ZoneSet too large <<<*** \n");
                    } else if (zoneSet && refuseOverlongZoneName(zoneSet)) {
                        adapter.endRequest = true;
                    } else if (zoneSet && helper->ok()) {
                        dpout(5, "\n***>> Request Fabric Zone Server Set of Active ZoneSet: \n");
                        result = setActiveZoneSet(adapter.handle, manager.get()).accepted() ? 0 : -1;
                        if (result == 0 && !gTestApp) {
                            HostTarget fabric{helper, fabricMap};
                            Publisher out(&fabric);
                            processGS3Requests(adapter.handle, out);
                        }
                        manager->print();
                    }
                } catch (...) {
                    dpout(1, "\n***>> Excption in setActiveZoneSet request <<<*** \n");
                    result = -1;
                }
            }
        }
        helper->deleteLocalRef(element0);
        return result;
    });
}
