// The local adapter table kept across calls (filled by the enumeration,
// cxsniahba_enumeration.cpp).
#include "cxsniahba_adapters.h"

#include <cstring>

void clearHbaRecord(HbaRecord &record) {
    __atomic_store_n(&record.present, 0, __ATOMIC_RELAXED);  // read without the lock by the option call
    record.mfr = 0;
    record.state.store(0);
    record.spare = 0;
    memset(record.wwnNode, 0, sizeof record.wwnNode);
    memset(record.wwnPort, 0, sizeof record.wwnPort);
    memset(record.name, 0, sizeof record.name);
    memset(record.mfrName, 0, sizeof record.mfrName);
    memset(record.driverVersion, 0, sizeof record.driverVersion);
}
