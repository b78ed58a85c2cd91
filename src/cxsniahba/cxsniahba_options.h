// In-band options: one "KEY=value" text that sets the trace level or turns
// in-band discovery off for the recorded adapters.
#ifndef CXSNIAHBA_CXSNIAHBA_OPTIONS_H
#define CXSNIAHBA_CXSNIAHBA_OPTIONS_H

// The characters of an option text that are considered.
enum { INBAND_OPTION_ROOM = 199 };

// Handles one option text (null counts as the empty text); only its first
// INBAND_OPTION_ROOM characters are considered. Traces entry, its findings and, when it
// returns 0, the exit line. 0 when the option was recognised and carried out
// (a debug level outside 0..100 is ignored and still gives 0), else -1.
// Takes no lock: it writes only dflag and hbaTable states, each one atomic
// store.
int setInbandOptionText(const char *text);

#endif
