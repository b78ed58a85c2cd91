// Attribute publishing: the A_* keys of an adapter and the PA_* keys of a
// local or discovered port through a Publisher; in its dump form, the
// records' level-1 dumps (snia_util_dump.h) under their heading lines.
#ifndef CXSNIAHBA_SNIA_UTIL_PUBLISH_H
#define CXSNIAHBA_SNIA_UTIL_PUBLISH_H

#include <cstddef>

#include "snia/hbaapi.h"

class Publisher;

// Keys and values are formatted into 256-byte buffers. A_TIM is made of a
// reading the caller kept (microseconds): the walk publishes the adapter
// after later calls have restarted the timer. A null record publishes and
// prints nothing.
void populateAdapterAttributes(Publisher &out, const hba_AdapterAttributes *attrs, unsigned int a,
                               double latencyMicros);
void populateAdapterPortAttributes(Publisher &out, const HBA_PORTATTRIBUTES *attrs, unsigned int a, unsigned int p);
void populateAdapterDiscoveredPortAttributes(Publisher &out, const HBA_PORTATTRIBUTES *attrs, unsigned int a,
                                             unsigned int p, unsigned int dp);
// "%7.2E" of the timer's last reading in seconds; "0.00E+00" when it has none.
void formatLatencySeconds(char *text, size_t size);
// The same for a reading the caller kept (microseconds).
void formatLatencySeconds(char *text, size_t size, double micros);

#endif
