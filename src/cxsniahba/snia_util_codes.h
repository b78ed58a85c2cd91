// HBA API, Fibre Channel and SCSI codes turned into the texts the host
// stores and shows: manufacturer and state names, the FC-4 type and class
// of service tables, port speed, type and state texts, the traced WWN text,
// sense data and hexadecimal numbers read from text. Above the trace
// (snia_util_trace.h): some of these write trace lines.
#ifndef CXSNIAHBA_SNIA_UTIL_CODES_H
#define CXSNIAHBA_SNIA_UTIL_CODES_H

#include <cstdint>

#include "cxs_export.h"
#include "snia/hbaapi.h"
#include "snia_util_format.h"

extern const char HbaNameUndefined[];
extern const char HbaNameQlogic[];
extern const char HbaNameQlogic2[];
extern const char HbaNameJni[];
extern const char HbaNameEmulex[];
extern const char HbaNameTroika[];
extern const char HbaNameHp[];
extern const char HbaNameAgilent[];
extern const char HbaNameCnt[];
extern const char HbaNameAdaptec[];
extern const char HbaNameInterphase[];
extern const char HbaNameSsb[];
extern const char HbaNameLSILogic[];
extern const char HbaNameUnknown[];
extern const char HbaStateUndefined[];
extern const char HbaStateDiscoveryOn[];
extern const char HbaStateDiscoveryOff[];

struct Fc4ListEntry {
    const char *code;
    uint32_t mask;
    uint8_t word;  // 1..3; 0 ends the table
};
extern const Fc4ListEntry fc4List[];

struct CosListEntry {
    const char *label;  // null ends the table
    uint32_t mask;
};
extern const CosListEntry cosList[];

const char *hbaMfrNumToStr(uint8_t num);
uint8_t getHbaMfrNumFromString(const char *text);  // null text gives 12
const char *hbaStateNumStr(uint8_t state);
// text must hold 17 bytes; traces the WWN at level 2 with the label.
void makeWWN(char *text, HBA_WWN wwn, const char *label);
// Output buffers of the three below: 256 bytes hold every result.
void getPortSpeed(char *text, HBA_UINT32 speed);
void getFc4Type(char *text, HBA_FC4TYPES types);
void getCOS(char *text, HBA_UINT32 cos);
// Fixed-format sense data; reads at most SENSE_DATA_READ bytes of it.
enum { SENSE_DATA_READ = 32 };
int ProcessRequestSenseData(const unsigned char *sense);
const char *ScsiDeviceTypeString(uint8_t type);  // static buffer
const char *PortTypeToStr(HBA_UINT32 type);      // static buffer
const char *PortStateToStr(HBA_UINT32 state);    // static buffer
extern "C" CXS_EXPORT unsigned int getUNumFromString(const char *text, unsigned int offset, unsigned int count);

#endif
