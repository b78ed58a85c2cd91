#include "cxsniahba_reset.h"

#include <cstring>

#include "cxsniahba_adapters.h"
#include "cxsniahba_calls.h"
#include "process_state.h"
#include "snia_util_trace.h"
#include "sniawrap.h"

// The members of process one by one, in an order that keeps each step quiet
// and safe (the trace level first, the lock last). bBigEndian, g_pHostInfo
// and uscsi_timeout are left as they are (process_state.h says why).
void cxsniahbaResetForTest() {
    // First, so that the free below writes no trace.
    process.dflag = 0;
    HBA_FreeLibrary();
    memset(process.librarytable, 0, sizeof process.librarytable);
    memset(process.adaptertable, 0, sizeof process.adaptertable);
    process.number_of_total_adapters = 0;
    for (HbaRecord &record : process.hbaTable) clearHbaRecord(record);
    process.totalNumberOfRespondingFcHbas = 0;
    // Outside process: an exported data symbol, found by its own name.
    gTestApp = 0;
    process.timer = SolarisTimerState{};
    nativeLockResetForTest();
}
