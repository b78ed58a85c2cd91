// Diagnostic dumps of HBA API records, all at level 1: what the self-test
// walk prints where a host call would publish pairs.
#ifndef CXSNIAHBA_SNIA_UTIL_DUMP_H
#define CXSNIAHBA_SNIA_UTIL_DUMP_H

#include "snia/hbaapi.h"

void PrintHbaAttr(const hba_AdapterAttributes *attrs);
void PrintHbaAttr(const HBA_PORTSTATISTICS *stats);
void PrintPortAttr(const HBA_PORTATTRIBUTES *attrs);
// Prints at most maxEntries entries even when the count field says more;
// maxEntries is the room of the block.
void PrintFcpTargetMapping(const HBA_FCPTARGETMAPPING *map, HBA_UINT32 maxEntries);
void PrintWWN(const HBA_UINT8 *wwn);
void PrintPortSpeed(HBA_UINT32 speed);

#endif
