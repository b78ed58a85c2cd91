// The driver-call frame: what every native that talks to the vendor
// libraries does around its own work. It loads the libraries, names each
// adapter and checks it against the manufacturer its caller recorded for
// it, opens it, checks the handle, reads its attributes and closes it again, and frees the
// libraries at the end. Each step writes its own trace lines; the style
// chooses between the timed and untimed forms of those lines.
//
// Used by the adapter enumeration (cxsniahba_enumeration.cpp), the walk
// (cxsniahba_walk.cpp, which itself reads only ports and discovered ports)
// and both zone set requests (cxsniahba_zoning.cpp). One session per native
// call, on the calling thread, under the native call lock. It sits below
// the local adapter table (cxsniahba_adapters.h), which it never reads:
// the callers hand it what the table recorded.
#ifndef CXSNIAHBA_CXSNIAHBA_SESSION_H
#define CXSNIAHBA_CXSNIAHBA_SESSION_H

#include <cstdint>
#include <optional>

#include "Timer.h"
#include "snia/hbaapi.h"
#include "sniawrap.h"

// Counts a vendor reports are bounded: a corrupt count must not turn into
// billions of failing calls while the host waits. The walk reads at most
// this many ports of an adapter and discovered ports of a port, and so does
// the doctor's port listing.
enum { MAX_PORTS_WALKED = 256, MAX_DISCOVERED_WALKED = 65536 };

// How the per-adapter steps trace and time themselves. Close and free are
// always timed.
struct SessionStyle {
    // Naming, opening and reading the attributes are timed (start, stop,
    // and a read once the result line is written).
    bool timed;
    // The open writes "[SUCCESS]" as soon as the handle is not 0, and again
    // once the handle is checked; otherwise once, after the check.
    bool echoOpenBeforeCheck;
    // The open's timer read comes before the handle check, not after it.
    bool readOpenBeforeCheck;
};

// The styles of the three natives' frames.
extern const SessionStyle kEnumerationStyle;  // untimed
extern const SessionStyle kWalkStyle;
extern const SessionStyle kZoneRequestStyle;

class DriverSession {
public:
    // label names the native in error lines, e.g. "updateNative()".
    DriverSession(const char *label, const SessionStyle &style);
    // Ends the session if load() was called and end() was not.
    ~DriverSession();
    DriverSession(const DriverSession &) = delete;
    DriverSession &operator=(const DriverSession &) = delete;

    // The timer's "Using POSIX Timer" line and, above trace level 5, its
    // minimum measurable period.
    void traceTimerResolution() const;
    // Loads and checks the vendor libraries; false (traced) on failure.
    bool load();
    // The timed adapter count with its "There are %u HBAs" line.
    HBA_UINT32 countAdapters();

    // Names adapter `index` (which becomes the current adapter); false,
    // with the reason traced, when the common layer refuses.
    bool nameAdapter(unsigned int index);
    // False, with the mismatch traced, when `discovered` is not
    // `recorded`, the manufacturer recorded for the current adapter (none
    // when the adapter has no record).
    bool matchesRecord(std::optional<uint8_t> recorded, uint8_t discovered) const;
    // Opens the current adapter's row; false when there is no usable handle (a
    // handle the vendor refused is never closed).
    bool open();
    // Reads the open adapter's attributes into *out (cleared first); false,
    // with the reason traced, when the adapter does not answer. The adapter
    // stays open either way.
    bool readAttributes(hba_AdapterAttributes *out);
    // Closes the open adapter (timed, traced); nothing when none is open.
    void close();
    // Closes an open adapter, then frees the vendor libraries (timed,
    // traced). Callable once, also when load() failed or was not called.
    void end();

    const char *name() const { return name_; }
    unsigned int index() const { return index_; }
    HBA_HANDLE handle() const { return handle_; }  // 0 when no adapter is open
    // The reading taken after the last timed step (measured false before any).
    TimerReading lastReading() const { return reading_; }

private:
    void read();
    // The end of a step: its result line, the read, the reason of a failure.
    bool ended(const char *operation, HBA_STATUS status);

    const char *label_;
    SessionStyle style_;
    bool loadCalled_ = false;
    bool ended_ = false;
    unsigned int index_ = 0;
    HBA_HANDLE handle_ = 0;
    TimerReading reading_{false, 0.0};
    // The adapter row's whole name.
    char name_[VENDOR_NAME_BUFFER] = {};
};

#endif
