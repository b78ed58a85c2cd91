// The host form of the Publisher: the pairs through the Java bridge.
#include "publisher.h"

#include "JavaObjectHelper.h"
#include "zoning_host.h"
#include "publisher_host.h"

bool Publisher::failed() const { return target_ != nullptr && target_->helper != nullptr && !target_->helper->ok(); }

// The bridge itself hands nothing over once it has failed, so the pair's
// call is a tail call.
void Publisher::toHost(KnownText key, KnownText value) const {
    JavaObjectHelper *helper = target_->helper;
    if (helper != nullptr) helper->pcSetPropertyValue(target_->object, key, value);
}

void Publisher::putText(const char *key, const char *value) {
    if (form_ != HOST || target_ == nullptr || target_->helper == nullptr || !target_->helper->ok()) return;
    target_->helper->pcSetPropertyValue(target_->object, key, value);
}

bool Publisher::putMapStrings(const char *key, const char *value) {
    if (target_ == nullptr || target_->helper == nullptr || target_->object == nullptr) return true;
    return target_->helper->mapPutStrings(target_->object, key, value);
}

void Publisher::putZoneSet(const ZoneManager &manager) {
    if (form_ != HOST || target_ == nullptr || target_->helper == nullptr || target_->object == nullptr) return;
    putZoningIntoHostMap(target_->object, manager, target_->helper);
}
