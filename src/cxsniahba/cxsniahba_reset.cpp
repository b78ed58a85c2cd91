#include "cxsniahba_reset.h"

#include <cstring>

#include "Timer.h"
#include "cxsniahba_adapters.h"
#include "cxsniahba_calls.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

void cxsniahbaResetForTest() {
    // First, so that the free below writes no trace.
    process.dflag = 0;
    HBA_FreeLibrary();
    memset(process.librarytable, 0, sizeof process.librarytable);
    memset(process.adaptertable, 0, sizeof process.adaptertable);
    process.number_of_total_adapters = 0;
    for (HbaRecord &record : process.hbaTable) clearHbaRecord(record);
    process.totalNumberOfRespondingFcHbas = 0;
    gTestApp = 0;
    timerSolarisResetForTest();
    nativeLockResetForTest();
}
