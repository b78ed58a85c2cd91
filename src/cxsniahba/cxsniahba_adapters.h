// The local adapter table: one record per adapter that getAdaptersNative
// (cxsniahba_enumeration.cpp) found, kept across calls. The walk and the
// zoning requests check adapters against it; the in-band option call
// changes record states without the native call lock.
#ifndef CXSNIAHBA_CXSNIAHBA_ADAPTERS_H
#define CXSNIAHBA_CXSNIAHBA_ADAPTERS_H

#include <cstdint>
#include <optional>

#include "process_state.h"

// The table is process.hbaTable, the count of adapters that answered
// process.totalNumberOfRespondingFcHbas (process_state.h).

// Clears one record to zeros (state included).
void clearHbaRecord(HbaRecord &record);

// The manufacturer recorded for adapter index; none past the table.
inline std::optional<uint8_t> recordedMfr(unsigned int index) {
    if (index >= HBA_TABLE_SIZE) return std::nullopt;
    return process.hbaTable[index].mfr;
}

#endif
