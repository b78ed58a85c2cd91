// The leveled trace (dflag, dpout, dperr) and the texts of HBA API call
// results it writes. Depends only on the value texts (snia_util_format.h).
#ifndef CXSNIAHBA_SNIA_UTIL_TRACE_H
#define CXSNIAHBA_SNIA_UTIL_TRACE_H

#include "process_state.h"
#include "snia/hbaapi.h"

// The trace level is process.dflag (process_state.h).

// True when dflag asks for lines of this level: work done only for a trace
// line (formatting its arguments, building its text) is skipped otherwise.
// Expected false: the compiler then keeps each trace line's code out of the
// walk's hot path.
inline bool traced(unsigned char level) {
    return __builtin_expect(process.dflag.load(std::memory_order_relaxed) >= static_cast<int>(level), 0);
}

// Print format and arguments to standard output when dflag >= level.
// No prefix, no line end; a finished line is flushed. Outside texts go
// only as "%s" arguments. dpout checks the level before its arguments are
// even evaluated (they are texts and numbers for the line, nothing else),
// so a line that is off costs one load on the walk's paths.
// The writers are cold: a call of one is laid out apart from the hot code.
void dpoutAt(unsigned char level, const char *format, ...) __attribute__((cold, format(printf, 2, 3)));
#define dpout(level, ...) (traced(level) ? dpoutAt((level), __VA_ARGS__) : static_cast<void>(0))
void dperr(unsigned char level, const char *format, ...) __attribute__((cold, format(printf, 2, 3)));
// Prints whatever the trace level (debugging aids such as the CT dump); a
// finished line is flushed as above.
void traceUngated(const char *format, ...) __attribute__((cold, format(printf, 1, 2)));

// Label of an HBA status ("SUCCESS", ...; "%s (%d)" at dflag >= 7), in a
// static 80-byte buffer valid until the next call.
const char *StatusToStr(unsigned int status);

// The "[label]" line ending an HBA call's trace line at level; the label is
// formatted only when that level is traced (checked inline: every SCSI
// command of the walk ends with one).
void traceStatusAt(unsigned char level, unsigned int status) __attribute__((cold));
inline void traceStatus(unsigned char level, unsigned int status) {
    if (traced(level)) traceStatusAt(level, status);
}

// Explains a failed HBA API call at level 2. name may be null (reported);
// wwn may be null (no WWN line).
void printReason(const char *name, HBA_UINT32 status, const HBA_WWN *wwn) __attribute__((cold));

#endif
