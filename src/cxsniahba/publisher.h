// Where a native call's findings go, chosen once per call where the host
// passes testMode: the host form hands text pairs to a host object through
// the Java bridge (publisher_host.h names the two); the dump form hands
// nothing over, and the publishing functions print their level-1 dumps
// instead. No JNI here: the publishers see only this class.
#ifndef CXSNIAHBA_PUBLISHER_H
#define CXSNIAHBA_PUBLISHER_H

#include "snia_util_keys.h"

struct HostTarget;
class ZoneManager;

class Publisher {
public:
    enum Form { HOST, DUMPS };
    // The dump form without a host (the self-test walk).
    Publisher() : target_(nullptr), form_(DUMPS) {}
    // Pairs go to target's object through target's helper (in the host
    // form); a null target, helper or object takes nothing. target outlives
    // the publisher.
    explicit Publisher(const HostTarget *target, Form form = HOST) : target_(target), form_(form) {}

    bool dumps() const { return form_ == DUMPS; }
    // True once the target's helper has failed (a look-up failed or a host
    // method threw): nothing more is handed over, the call ends with -1.
    bool failed() const;

    // One pair for a PropertyCollection; nothing in the dump form or after a
    // failure. Inline: the walk publishes a few pairs per unit.
    void put(KnownText key, KnownText value) {
        if (form_ == HOST && target_ != nullptr) toHost(key, value);
    }
    // A value the library did not make (a vendor's text): checked on its
    // way to the JVM.
    void put(KnownText key, const char *value) { put(key, KnownText{value, false}); }
    // A pair whose key was not made by PropertyKeys: both checked. Nothing
    // in the dump form.
    void putText(const char *key, const char *value);
    // One pair of new strings for a host map, in either form (the fabric's
    // name has always gone wherever there is a map). False only when the
    // host failed on it; true when there is nowhere to put it.
    bool putMapStrings(const char *key, const char *value);
    // The zone set as host lists into the host map; nothing in the dump form.
    void putZoneSet(const ZoneManager &manager);

private:
    void toHost(KnownText key, KnownText value) const;

    const HostTarget *target_;
    Form form_;
};

#endif
