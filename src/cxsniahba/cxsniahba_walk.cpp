// Topology discovery walk (updateNative) and the self-test entry: every
// adapter, port and discovered port; the requested local port is published
// with its remote ports, their units and the fabric report.
#include <pthread.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "JavaObjectHelper.h"
#include "Timer.h"
#include "cxsniahba_adapters.h"
#include "cxsniahba_fabric.h"
#include "cxsniahba_luns.h"
#include "cxsniahba_natives.h"
#include "cxsniahba_session.h"
#include "fcp_mapping_index.h"
#include "os_special.h"
#include "publisher.h"
#include "publisher_host.h"
#include "snia_util_codes.h"
#include "snia_util_dump.h"
#include "snia_util_format.h"
#include "snia_util_publish.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

namespace {

const char kLabel[] = "updateNative()";

enum {
    // Room for the requested WWN text (16 digits); longer texts select nothing.
    REQUEST_TEXT_SIZE = 64,
};

void timerRead() { timer1(TIMER_READ); }

// One run of the walk; all of it lives for one updateNative call.
class Walk {
public:
    // testMode non-zero: the self-test walk, which prints the records' dumps
    // and publishes nothing.
    Walk(JNIEnv *env, jobject adapterPc, jobject portPc, jobject lunPc, jobject fabricMap, jstring portWwn,
         int testMode)
        : env_(env), portWwn_(portWwn), adapterHost_{nullptr, adapterPc}, portHost_{nullptr, portPc},
          lunHost_{nullptr, lunPc}, fabricHost_{nullptr, fabricMap}, adapterOut_(publisher(testMode, adapterHost_)),
          portOut_(publisher(testMode, portHost_)), lunOut_(publisher(testMode, lunHost_)),
          fabricOut_(publisher(testMode, fabricHost_)), session_(kLabel, kWalkStyle) {}

    jint run();

private:
    enum Step { GO_ON, STOP };

    static Publisher publisher(int testMode, const HostTarget &target) {
        return testMode ? Publisher() : Publisher(&target);
    }
    bool selfTest() const { return adapterOut_.dumps(); }
    bool hostFailed() const { return helper_ != nullptr && !helper_->ok(); }
    void readRequestedWwn();
    jint walkAdapters();
    Step walkAdapter(unsigned int i);
    Step walkPort(unsigned int p, bool emulex);
    Step walkDiscovered(WalkContext &ctx, unsigned int d);
    bool selectPort();
    void checkPortWwns();
    jint finish(jint result);
    void publish(const char *key, unsigned int value);

    JNIEnv *env_;
    jstring portWwn_;

    JavaObjectHelper *helper_ = nullptr;
    // The host's four objects, each with the helper once it is made, and
    // their publishers (all of the dump form in the self-test).
    HostTarget adapterHost_, portHost_, lunHost_, fabricHost_;
    Publisher adapterOut_, portOut_, lunOut_, fabricOut_;
    char request_[REQUEST_TEXT_SIZE] = {};
    bool hasRequest_ = false;

    DriverSession session_;
    HBA_UINT32 count_ = 0;
    unsigned int lastAdapter_ = 0;
    hba_AdapterAttributes adapter_{};
    TimerReading adapterLatency_{false, 0.0};
    HBA_PORTATTRIBUTES port_{};
    FcpMappings mappings_{nullptr, 0};
};

// The host's text is read once, copied and released at once, so that no
// JNI call is needed per port (and none after a host method has thrown).
void Walk::readRequestedWwn() { hasRequest_ = helper_->copyStringUTF(portWwn_, request_, sizeof request_); }

void Walk::publish(const char *key, unsigned int value) {
    if (helper_ == nullptr || !helper_->ok()) return;
    char text[16];
    snprintf(text, sizeof text, "%u", value);
    adapterOut_.putText(key, text);
}

jint Walk::run() {
    traceEntry(kLabel);
    process.bBigEndian = is_big_endian() ? 1 : 0;
    if (!selfTest()) {
        // Nothing is loaded yet, so nothing needs freeing on these two paths.
        if (env_ == nullptr) {
            dperr(1, "%s:Error: No JNI environment to publish through.\n", kLabel);
            traceExit(kLabel);
            return -1;
        }
        helper_ = new JavaObjectHelper(env_);
        if (!helper_->ok()) {
            dperr(1, "%s:Error: The host's Java classes could not be looked up.\n", kLabel);
            delete helper_;
            helper_ = nullptr;
            traceExit(kLabel);
            return -1;
        }
        // The kinds of the three collections are checked once for the call,
        // not at every pair published into them.
        for (HostTarget *target : {&adapterHost_, &portHost_, &lunHost_, &fabricHost_}) target->helper = helper_;
        for (jobject pc : {adapterHost_.object, portHost_.object, lunHost_.object}) helper_->adoptCollection(pc);
        readRequestedWwn();
    }

    session_.traceTimerResolution();
    if (!session_.load()) return finish(-1);
    return finish(walkAdapters());
}

jint Walk::walkAdapters() {
    if (process.g_pHostInfo == nullptr) process.g_pHostInfo = new HostInfo();

    count_ = session_.countAdapters();
    if (!selfTest()) {
        publish("NOA", count_);
        if (hostFailed()) return -1;
    }
    for (unsigned int i = 0; i < count_; ++i)
        if (walkAdapter(i) == STOP) return -1;
    return 0;
}

Walk::Step Walk::walkAdapter(unsigned int i) {
    if (selfTest() && i == 0 && process.hbaTable[0].present != 1) {
        process.totalNumberOfRespondingFcHbas = static_cast<uint8_t>(count_);
        dpout(2, "\tInitializing hbaTable[]...\n");
        for (HbaRecord &record : process.hbaTable) clearHbaRecord(record);
    }
    // The manufacturer check needs the adapter's record; the table has
    // HBA_TABLE_SIZE of them, and an adapter beyond it cannot be checked.
    if (i >= HBA_TABLE_SIZE) {
        dperr(2, "%s:Warning: HBA #%u has no record in the local HBA table (%d records); passed over.\n", kLabel, i,
              static_cast<int>(HBA_TABLE_SIZE));
        return GO_ON;
    }
    if (process.g_pHostInfo != nullptr) process.g_pHostInfo->GetRawDiskDeviceInfo(1);

    if (!session_.nameAdapter(i)) return GO_ON;

    uint8_t mfr = getHbaMfrNumFromString(session_.name());
    dpout(2, "\tAdapter %u is named %s and number is %d\n", i, session_.name(), mfr);
    HbaRecord &record = process.hbaTable[i];
    if (selfTest()) {
        record.mfr = mfr;
        __atomic_store_n(&record.present, 1, __ATOMIC_RELAXED);  // read without the lock by the option call
    }
    if (!session_.matchesRecord(recordedMfr(i), mfr)) return STOP;

    if (!session_.open()) return GO_ON;
    const bool answered = session_.readAttributes(&adapter_);
    adapterLatency_ = session_.lastReading();
    if (!answered) {
        session_.close();
        return GO_ON;
    }

    bool emulex = strncasecmp(adapter_.Manufacturer, "EMULEX", 6) == 0;
    HBA_UINT32 ports = adapter_.NumberOfPorts;
    if (ports > MAX_PORTS_WALKED) {
        dperr(2, "%s:Warning: HBA #%u reports %u ports; walking the first %u.\n", kLabel, i, ports,
              static_cast<unsigned int>(MAX_PORTS_WALKED));
        ports = MAX_PORTS_WALKED;
    }
    for (unsigned int p = 0; p < ports; ++p)
        if (walkPort(p, emulex) == STOP) return STOP;
    session_.close();
    return GO_ON;
}

// True when the port's WWN text is exactly the requested one.
bool Walk::selectPort() {
    dpout(2, "\n\t*******************************\n");
    char wwn[17];
    makeWWN(wwn, port_.PortWWN, "Current Port's ");
    bool selected = hasRequest_ && strcmp(request_, wwn) == 0;
    dpout(6, "\tRequested PortWWN is: %s\n", portWwn_ == nullptr ? "(null)" : request_);
    dpout(2, "\t*******************************\n");
    return selected;
}

// A port that names itself as its node keeps the adapter's node WWN.
void Walk::checkPortWwns() {
    if (!sameWWN(port_.PortWWN, port_.NodeWWN)) return;
    dpout(2, "** %s:NOTE: HBA (%s) has Node Name same as Port Name in Adapter Port Attributes.\n", kLabel,
          session_.name());
    dpout(2, "\tThis is legal according to FC spec, but not commonly done.\n");
    if (sameWWN(adapter_.NodeWWN, port_.NodeWWN)) return;
    dperr(2, "\n%s:ERROR: HBA (%s) has HW or SW Issue to be resolved by the Manufacturer.\n", kLabel,
          session_.name());
    dperr(2, "\tNode WWN in Adapter Attributes does not match Node WWN in Port Attributes.\n");
    dpout(2, "** %s:NOTE: Changing Node WWN in Port Attributes to match Adapter Attributes.\n", kLabel);
    copyWWN(adapter_.NodeWWN, &port_.NodeWWN);
}

Walk::Step Walk::walkPort(unsigned int p, bool emulex) {
    const unsigned int i = session_.index();
    const HBA_HANDLE handle = session_.handle();
    memset(&port_, 0, sizeof port_);
    dpout(2, "\n** %s for HBA %u, Port %u ...", "HBA_GetAdapterPortAttributes()", i, p);
    HBA_STATUS status = timedCall([&] { return HBA_GetAdapterPortAttributes(handle, p, &port_); });
    traceStatus(2, status);
    timerRead();
    if (status != HBA_STATUS_OK) {
        printReason("HBA_GetAdapterPortAttributes()", status, nullptr);
        return GO_ON;
    }
    if (!selfTest() && !selectPort()) return GO_ON;

    lastAdapter_ = i;
    populateAdapterAttributes(adapterOut_, &adapter_, i, adapterLatency_.micros);
    if (hostFailed()) return STOP;

    checkPortWwns();

    populateAdapterPortAttributes(portOut_, &port_, i, p);
    if (hostFailed()) return STOP;
    if (selfTest()) {
        HBA_PORTSTATISTICS stats;
        memset(&stats, 0, sizeof stats);
        dpout(6, "\n** %s for HBA %d, Port %d ...", "HBA_GetPortStatistics()", static_cast<int>(i),
              static_cast<int>(p));
        status = timedCall([&] { return HBA_GetPortStatistics(handle, p, &stats); });
        traceStatus(6, status);
        timerRead();
        if (status == HBA_STATUS_OK) {
            dpout(1, "\n\tPORT STATISICS for HBA %d, Port %d\n\n", static_cast<int>(i), static_cast<int>(p));
            PrintHbaAttr(&stats);
        }
    }

    mappings_ = GetFcpMappings(handle, portOut_);
    if (mappings_.usable() >= 1) {
        if (emulex)
            FixOSDeviceNameForEmulex(mappings_.table);
        else
            FixSCSIBusNo(mappings_.table);
    }

    HBA_UINT32 discovered = port_.NumberofDiscoveredPorts;
    dpout(5, "\n***>> NUMBER OF DISCOVERED PORTS: %u\n", discovered);
    if (discovered > MAX_DISCOVERED_WALKED) {
        dperr(2, "%s:Warning: HBA #%u, Port %u reports %u discovered ports; walking the first %u.\n", kLabel, i, p,
              discovered, static_cast<unsigned int>(MAX_DISCOVERED_WALKED));
        discovered = MAX_DISCOVERED_WALKED;
    }
    // Indexed once for all the port's units: a search of the table per unit
    // would make the walk cost units x mappings.
    const FcpMappingIndex mappingIndex(mappings_.table != nullptr ? mappings_.table->entry : nullptr,
                                       mappings_.usable());
    WalkContext ctx{kLabel, &portOut_, &lunOut_, handle, i, p, &adapter_, &port_, mappings_, &mappingIndex};
    for (unsigned int d = 0; d < discovered; ++d)
        if (walkDiscovered(ctx, d) == STOP) return STOP;  // finish() frees the mappings

    free(mappings_.table);
    mappings_ = FcpMappings{nullptr, 0};

    if (!gTestApp) {
        processGS3Requests(handle, fabricOut_);
        if (hostFailed()) return STOP;
    }
    return GO_ON;
}

Walk::Step Walk::walkDiscovered(WalkContext &ctx, unsigned int d) {
    const unsigned int i = ctx.a, p = ctx.p;
    HBA_PORTATTRIBUTES remote;
    memset(&remote, 0, sizeof remote);
    dpout(2, "\n** %s for HBA %u, Port %u, Disc Port %u ...", "HBA_GetDiscoveredPortAttributes()", i, p, d);
    HBA_STATUS status = timedCall([&] { return HBA_GetDiscoveredPortAttributes(ctx.handle, p, d, &remote); });
    traceStatus(2, status);
    timerRead();
    if (status != HBA_STATUS_OK) {
        printReason("HBA_GetDiscoveredPortAttributes()", status, nullptr);
        return GO_ON;
    }
    if (remote.PortState == HBA_PORTSTATE_OFFLINE) {
        dpout(2, "\n** Discarding Discovered Port %u because Port State is 'OFFLINE'\n", d);
        return GO_ON;
    }
    if (sameWWN(remote.NodeWWN, port_.NodeWWN))
        dpout(1, "** ERROR IN LOCAL HBA HW or SW: Discovered Port's Node Name same as Local HBA's Node Name!\n");
    if (sameWWN(remote.PortWWN, remote.NodeWWN))
        dpout(1, "** ERROR IN HBA HW or SW: Discovered Port's Node Name same as it's Port Name!\n");

    populateAdapterDiscoveredPortAttributes(portOut_, &remote, i, p, d);
    if (hostFailed()) return STOP;
    discoverLuns(ctx, d, remote);
    return hostFailed() ? STOP : GO_ON;
}

// The ending of every path that loaded the vendor libraries. After a host
// method has thrown no JNI call is made: the exception stays pending.
jint Walk::finish(jint result) {
    free(mappings_.table);
    mappings_ = FcpMappings{nullptr, 0};
    session_.end();

    if (!selfTest()) {
        char key[64];
        snprintf(key, sizeof key, "%s_A%u", "A_LAST", lastAdapter_);
        publish(key, lastAdapter_);
        if (hostFailed()) result = -1;
        delete helper_;
        helper_ = nullptr;
    }
    if (process.g_pHostInfo != nullptr) {
        delete process.g_pHostInfo;
        process.g_pHostInfo = nullptr;
    }
    traceExit(kLabel);
    return result;
}

}  // namespace

jint updateNative(JNIEnv *env, jobject self, jobject adapterPc, jobject portPc, jobject unused, jobject lunPc,
                  jobject fabricMap, jstring portWwn, int testMode) {
    (void)self;
    (void)unused;
    Walk walk(env, adapterPc, portPc, lunPc, fabricMap, portWwn, testMode);
    return walk.run();
}

// Runs the walk without a host. It takes the native call lock so that it
// never runs beside a locked native of the same process.
int testLibrary() {
    process.dflag.store(8, std::memory_order_relaxed);
    gTestApp = 1;
    if (acquireMutex() != 0) return -1;
    jint result = updateNative(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    releaseMutex();
    return result;
}
