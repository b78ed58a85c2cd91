#include "cxsniahba_reset.h"

#include <cstring>

#include "Timer.h"
#include "cxsniahba_adapters.h"
#include "cxsniahba_calls.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

void cxsniahbaResetForTest() {
    // First, so that the free below writes no trace.
    dflag = 0;
    HBA_FreeLibrary();
    memset(librarytable, 0, sizeof librarytable);
    memset(adaptertable, 0, sizeof adaptertable);
    number_of_total_adapters = 0;
    for (HbaRecord &record : hbaTable) clearHbaRecord(record);
    totalNumberOfRespondingFcHbas = 0;
    gTestApp = 0;
    timerSolarisResetForTest();
    nativeLockResetForTest();
}
