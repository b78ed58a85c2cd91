// Compiled once per linked copy of the library, with the copy's list path.
#include "sniawrap.h"

#ifndef CXSNIAHBA_HBA_CONF_PATH
#define CXSNIAHBA_HBA_CONF_PATH "/etc/hba.conf"
#endif

extern "C" const char *cxsniahbaHbaConfPath() { return CXSNIAHBA_HBA_CONF_PATH; }
