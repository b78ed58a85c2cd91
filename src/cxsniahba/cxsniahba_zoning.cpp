// The fabric zoning report and the zone set activation and deactivation
// requests.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "JavaObjectHelper.h"
#include "Timer.h"
#include "ZoneManager.h"
#include "ZoneSet.h"
#include "cxsniahba.h"
#include "gs3.h"
#include "snia_util.h"
#include "sniawrap.h"

namespace {

enum { MAX_ACTIVATION_ZONES = 20, ADAPTER_NAME_BUFFER = 256 };

// Texts of the fabric client are new[] arrays owned by the caller.
using FabricText = std::unique_ptr<const char[]>;

// Puts one pair of new strings into the host map and drops both local
// references; false when a string could not be made or the host threw.
bool putText(jobject map, JavaObjectHelper *helper, const char *key, const char *value) {
    if (!helper->ok()) return false;
    jstring keyString = helper->newStringUTF(key);
    jstring valueString = keyString ? helper->newStringUTF(value) : nullptr;
    if (keyString && valueString) helper->mapPut(map, keyString, valueString);
    helper->deleteLocalRef(valueString);
    helper->deleteLocalRef(keyString);
    return valueString && helper->ok();
}

// The adapter a zone set request has open while its own step runs.
struct OpenAdapter {
    JavaObjectHelper *helper;
    HBA_HANDLE handle;
    const char *fabricName;  // null when the fabric did not name itself
};

// The frame both requests share: load the vendor libraries, name, check,
// open and query each adapter, ask its fabric for its name and hand the open
// adapter to the step, until the step has made the result 0. The step
// returns the new result; it may leave the helper failed, which ends the
// request.
class ZoneSetRequest {
public:
    explicit ZoneSetRequest(const char *label) : label_(label), helper_(nullptr), handle_(0), index_(0), name_() {}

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
        if (handle_ != 0) closeAdapter();
        dpout(2, "\n** %s ...", "HBA_FreeLibrary()");
        timer1(TIMER_START);
        const HBA_STATUS status = HBA_FreeLibrary();
        timer1(TIMER_STOP);
        dpout(2, "[%s]\n", StatusToStr(status));
        timer1(TIMER_READ);
        delete helper_;
        helper_ = nullptr;
        traceExit(label_);
        return result;
    }

private:
    template <typename Step>
    jint walk(Step step) {
        dpout(6, "\n\t>>>>> Using POSIX Timer: clock_gettime() <<<<<\n");
        // A probe without a value (0 ticks per second on Linux) has no
        // reciprocal worth printing: the line is left out then too.
        const int64_t ticksPerSec = timerProbeTicksPerSec();
        if (ticksPerSec > 0 && dflag.load() > 5)
            dpout(2, "\n\tTIMING: Minimum Measurable Period %7.2E sec.\n", 1.0 / static_cast<double>(ticksPerSec));

        dpout(2, "\n** %s ...", "OpenAndValidateLibrary()");
        if (!OpenAndValidateLibrary()) {
            dperr(2, "%s:Error: OpenAndValidateLibrary() Failed.\n", label_);
            return -1;
        }
        dpout(2, "[SUCCESS]\n");
        dpout(2, "\n** %s ...\n", "HBA_GetNumberOfAdapters()");
        timer1(TIMER_START);
        const HBA_UINT32 count = HBA_GetNumberOfAdapters();
        timer1(TIMER_STOP);
        dpout(2, "\tThere are %u HBAs in this system.\n", count);
        timer1(TIMER_READ);

        jint result = -1;
        for (index_ = 0; index_ < count && result == -1; ++index_) {
            switch (openNext()) {
            case Opened:
                break;
            case Skip:
                continue;
            case Stop:
                return -1;
            }
            dpout(5, "\n***>> Request FabricName from Fabric Configuration Server: \n");
            FabricText fabricName(getFabricName(handle_));
            OpenAdapter adapter{helper_, handle_, fabricName.get()};
            result = step(adapter);
            fabricName.reset();
            closeAdapter();
            if (!helper_->ok()) return -1;  // the host threw: its exception stays pending
        }
        return result;
    }

    enum Next { Opened, Skip, Stop };

    // Names, checks, opens and queries adapter index_.
    Next openNext() {
        dpout(2, "\n** %s for HBA %u ...", "HBA_GetAdapterName()", index_);
        memset(name_, 0, sizeof name_);
        timer1(TIMER_START);
        HBA_STATUS status = HBA_GetAdapterName(index_, name_);
        timer1(TIMER_STOP);
        name_[ADAPTER_NAME_BUFFER] = '\0';  // a vendor may fill the buffer without a terminator
        dpout(2, "[%s]\n", StatusToStr(status));
        timer1(TIMER_READ);
        if (status != HBA_STATUS_OK) {
            printReason("HBA_GetAdapterName()", status, nullptr);
            return Skip;
        }

        dpout(2, "\tAdapter %u is named %s\n", index_, name_);
        // The adapter table has 8 records; an adapter beyond them was never
        // recorded and cannot be checked, so it is not used.
        if (index_ >= HBA_TABLE_SIZE) {
            dperr(2, "%s:Error: HBA #%u has no record in the local HBA table; passed over.\n", label_, index_);
            return Skip;
        }
        const uint8_t discovered = getHbaMfrNumFromString(name_);
        if (discovered != hbaTable[index_].mfr) {
            dperr(2, "%s:Error: Mfr of record for HBA #%u does not match discovered Mfr:\n", label_, index_);
            dperr(2, "\tMfr of record is '%s'\n", hbaMfrNumToStr(hbaTable[index_].mfr));
            dperr(2, "\tDiscovered Mfr is '%s'\n", hbaMfrNumToStr(discovered));
            dperr(2, "\tCall getAdaptersNative() first, to get list of HBAs to use in call to "
                     "setAdaptersNative()\n");
            return Stop;
        }

        dpout(2, "\n** %s for HBA %u (%s)...", "HBA_OpenAdapter()", index_, name_);
        timer1(TIMER_START);
        handle_ = HBA_OpenAdapter(name_);
        timer1(TIMER_STOP);
        if (handle_ == 0) {
            dperr(2, "[FAILED]\n\tCould Not Get Valid Adapter Handle.\n");
            timer1(TIMER_READ);
            return Skip;
        }
        dpout(2, "[SUCCESS]\n");
        timer1(TIMER_READ);
        if ((handle_ & 0xFFFFu) == 0) {
            handle_ = 0;  // not a handle the vendor gave out: never closed
            dpout(2, "[FAILED]\n");
            dperr(2, "%s:Error: Invalid OpenAdapter Handle in Vendor's SNIA Library!\n", label_);
            return Skip;
        }
        dpout(2, "[SUCCESS]\n");

        // The attributes only confirm that the adapter answers.
        hba_AdapterAttributes attributes;
        memset(&attributes, 0, sizeof attributes);
        dpout(2, "\n** %s for HBA %u (%s(0x%08X))...", "HBA_GetAdapterAttributes", index_, name_, handle_);
        timer1(TIMER_START);
        status = HBA_GetAdapterAttributes(handle_, &attributes);
        timer1(TIMER_STOP);
        dpout(2, "[%s]\n", StatusToStr(status));
        timer1(TIMER_READ);
        if (status != HBA_STATUS_OK) {
            printReason("HBA_GetAdapterAttributes()", status, nullptr);
            closeAdapter();
            return Skip;
        }
        return Opened;
    }

    void closeAdapter() {
        closeAdapterTraced(handle_, index_, name_);
        handle_ = 0;
    }

    const char *label_;
    JavaObjectHelper *helper_;
    HBA_HANDLE handle_;
    HBA_UINT32 index_;
    char name_[ADAPTER_NAME_BUFFER + 1];
};

}  // namespace

void processGS3Requests(unsigned int handle, jobject fabricMap, JavaObjectHelper *helper, int testMode) {
    if (helper && !helper->ok()) return;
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
    if (helper && fabricMap && !putText(fabricMap, helper, "GS3_FABRICNAME", fabricName.get())) return;
    fabricName.reset();
    getZoning(handle, fabricMap, helper, testMode);
}

void getZoning(unsigned int handle, jobject fabricMap, JavaObjectHelper *helper, int testMode) {
    dpout(5, "\n***>> Request Fabric Zone Server Active ZoneSet: \n");
    std::unique_ptr<ZoneManager> manager;
    try {
        manager.reset(new ZoneManager());
        if (getActiveZoneSet(handle, manager.get()) == 1) {
            manager->print();
            if (testMode == 0 && helper && fabricMap) manager->addZoneSetToMap(fabricMap, helper);
        }
    } catch (...) {
        dpout(1, "\n***>> Excption in updateNative getActiveZoneSet <<<*** \n");
    }
}

jint setDeactivateZoneSetNative(JNIEnv *env, jobject, jstring fabricName) {
    ZoneSetRequest request("setDeactivateZoneSetNative()");
    return request.run(env, [fabricName](OpenAdapter &adapter) -> jint {
        if (!adapter.fabricName) return -1;
        HostStringChars requested(adapter.helper, fabricName);
        if (!requested.get() || strcmp(requested.get(), adapter.fabricName) != 0) return -1;
        return setDeactivateZoneSet(adapter.handle) == 1 ? 0 : -1;
    });
}

jint setActiveZoneSetNative(JNIEnv *env, jobject, jobject zoneSetList, jobject fabricMap) {
    ZoneSetRequest request("setActiveZoneSetNative()");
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
                    manager.reset(new ZoneManager(zoneSetList, helper));
                    const ZoneSet *zoneSet = manager->getZoneSetActive();
                    if (zoneSet && zoneSet->getZoneArraySize() > MAX_ACTIVATION_ZONES) {
                        dpout(1, "\n***>> ZoneSet too large <<<*** \n");
                    } else if (zoneSet && helper->ok()) {
                        dpout(5, "\n***>> Request Fabric Zone Server Set of Active ZoneSet: \n");
                        result = setActiveZoneSet(adapter.handle, manager.get()) == 1 ? 0 : -1;
                        if (result == 0 && !gTestApp) processGS3Requests(adapter.handle, fabricMap, helper, 0);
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
