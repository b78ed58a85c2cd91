// Attribute publishing: the A_* keys of an adapter and the PA_* keys of a
// local or discovered port, handed to the host as text pairs.
#ifndef CXSNIAHBA_SNIA_UTIL_PUBLISH_H
#define CXSNIAHBA_SNIA_UTIL_PUBLISH_H

#include <jni.h>

#include <cstddef>

#include "snia/hbaapi.h"

class JavaObjectHelper;

// Keys and values are formatted into 256-byte buffers.
void populateAdapterAttributes(jobject collection, const hba_AdapterAttributes *attrs, unsigned int a,
                               JavaObjectHelper *helper);
void populateAdapterPortAttributes(jobject collection, const HBA_PORTATTRIBUTES *attrs, unsigned int a,
                                   unsigned int p, JavaObjectHelper *helper);
void populateAdapterDiscoveredPortAttributes(jobject collection, const HBA_PORTATTRIBUTES *attrs, unsigned int a,
                                             unsigned int p, unsigned int dp, JavaObjectHelper *helper);
// "%7.2E" of the timer's last reading in seconds; "0.00E+00" when it has none.
void formatLatencySeconds(char *text, size_t size);
// The same for a reading the caller kept (microseconds).
void formatLatencySeconds(char *text, size_t size, double micros);
// As above, with A_TIM from a reading the caller kept: the walk publishes the
// adapter after later calls have restarted the timer.
void populateAdapterAttributes(jobject collection, const hba_AdapterAttributes *attrs, unsigned int a,
                               JavaObjectHelper *helper, double latencyMicros);

#endif
