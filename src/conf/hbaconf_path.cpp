// Compiled once per linked copy of the library, with the copy's list path.
#include "hbaconf_marker.h"
#include "sniawrap.h"

#ifndef CXSNIAHBA_HBA_CONF_PATH
#define CXSNIAHBA_HBA_CONF_PATH "/etc/hba.conf"
#endif
#ifndef CXSNIAHBA_HBA_CONF_KIND
#define CXSNIAHBA_HBA_CONF_KIND "system"
#endif

namespace {
// used: kept whole in the file even if the compiler could fold the path out.
__attribute__((used)) const char kRecordedList[] =
    CXSNIAHBA_CONF_MARKER CXSNIAHBA_HBA_CONF_KIND "\001" CXSNIAHBA_HBA_CONF_PATH;
const size_t kPathAt = sizeof CXSNIAHBA_CONF_MARKER - 1 + sizeof CXSNIAHBA_HBA_CONF_KIND;
}  // namespace

extern "C" const char *cxsniahbaHbaConfPath() { return kRecordedList + kPathAt; }
