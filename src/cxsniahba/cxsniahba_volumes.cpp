// Host volume attributes: publishes the host inventory's volumes.
#include <cstdio>
#include <cstring>
#include <new>

#include "JavaObjectHelper.h"
#include "cxsniahba_natives.h"
#include "os_special.h"
#include "publisher.h"
#include "publisher_host.h"
#include "snia_util_trace.h"

namespace {

struct VolumeField {
    const char *tag;
    const char *trace;  // level-6 line: this, the text, a line end
    const char *(VolumeInfo::*get)() const;
    size_t room;  // the field's width: an unterminated field is read no further
};

const VolumeField kVolumeFields[] = {
    {"V_PATH", "Volume access path: ", &VolumeInfo::getAccessPath, sizeof(VolumeInfo::accessPath)},
    {"V_LABEL", "Volume Label: ", &VolumeInfo::getVolLabel, sizeof(VolumeInfo::volLabel)},
    {"V_ONAME", "Volume OS Name: ", &VolumeInfo::getVolOSName, sizeof(VolumeInfo::volOSName)},
    {"V_DRVS", "Physical drives list: ", &VolumeInfo::getPhysDrvList, sizeof(VolumeInfo::physDrvList)},
    {"V_FSNAME", "Volume FSName: ", &VolumeInfo::getFSName, sizeof(VolumeInfo::fsName)},
};

// Ends the call: the inventory and the helper do not outlive it.
jint finish(JavaObjectHelper *helper, jint result) {
    delete process.g_pHostInfo;
    process.g_pHostInfo = nullptr;
    delete helper;
    return result;
}

}  // namespace

jint getAndPopulateVolumeAttrs(JNIEnv *env, jobject self, jobject volumePc, int testMode) {
    (void)self;
    if (process.g_pHostInfo == nullptr) process.g_pHostInfo = new (std::nothrow) HostInfo;
    dpout(6, "Entering getAndPopulateVolumeAttrs\n");
    if (process.g_pHostInfo == nullptr) return -1;

    const VolumeInfo *volume = process.g_pHostInfo->GetAllVolInfo(0);
    JavaObjectHelper *helper = nullptr;
    if (!testMode) {
        helper = new (std::nothrow) JavaObjectHelper(env);
        if (helper == nullptr || !helper->ok()) return finish(helper, -1);
    }
    // testMode non-zero: the self-test, which traces the texts only.
    const HostTarget target{helper, volumePc};
    Publisher out = testMode ? Publisher() : Publisher(&target);
    // A missing collection cannot receive anything: the texts are still
    // traced, nothing is published and the call fails.
    const bool publish = !out.dumps() && volumePc != nullptr;
    if (!out.dumps() && volumePc == nullptr) dperr(2, "getAndPopulateVolumeAttrs:Error: No volume collection.\n");

    jint result = -1;
    unsigned int n = 0;
    char key[256];
    char text[sizeof(VolumeInfo::physDrvList) + 1];  // the widest field and its end
    for (; volume != nullptr; volume = volume->next, ++n) {
        for (const VolumeField &field : kVolumeFields) {
            const char *raw = (volume->*field.get)();
            const size_t length = strnlen(raw, field.room);
            std::memcpy(text, raw, length);
            text[length] = '\0';
            snprintf(key, sizeof key, "%s_V%u", field.tag, n);
            dpout(6, "%s%s\n", field.trace, text);
            if (publish) {
                out.putText(key, text);
                if (out.failed()) return finish(helper, -1);
            }
        }
        if (publish || out.dumps()) result = 0;
    }
    dpout(6, "Total Number of Volumes: %d\n", static_cast<int>(n));
    if (publish) {
        char count[16];
        snprintf(count, sizeof count, "%d", static_cast<int>(n));
        out.putText("V_TOTALVOLS", count);
        if (out.failed()) return finish(helper, -1);
    }
    return finish(helper, result);
}
