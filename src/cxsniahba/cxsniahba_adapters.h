// The local adapter table: one record per adapter that getAdaptersNative
// (cxsniahba_enumeration.cpp) found, kept across calls. The walk and the
// zoning requests check adapters against it; the in-band option call
// changes record states without the native call lock.
#ifndef CXSNIAHBA_CXSNIAHBA_ADAPTERS_H
#define CXSNIAHBA_CXSNIAHBA_ADAPTERS_H

#include <atomic>
#include <cstdint>
#include <optional>

enum { HBA_TABLE_SIZE = 8 };

struct HbaRecord {
    uint8_t present;
    uint8_t mfr;
    std::atomic<uint8_t> state;  // written by the lock-free option call
    uint8_t spare;
    char wwnNode[17];
    char wwnPort[17];
    char name[21];
    char mfrName[25];
    char driverVersion[55];
};

extern HbaRecord hbaTable[HBA_TABLE_SIZE];
extern uint8_t totalNumberOfRespondingFcHbas;

// Clears one record to zeros (state included).
void clearHbaRecord(HbaRecord &record);

// The manufacturer recorded for adapter index; none past the table.
inline std::optional<uint8_t> recordedMfr(unsigned int index) {
    if (index >= HBA_TABLE_SIZE) return std::nullopt;
    return hbaTable[index].mfr;
}

#endif
