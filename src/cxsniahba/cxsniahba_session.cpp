// The driver-call frame shared by the enumeration, the walk and the zone set
// requests.
#include "cxsniahba_session.h"

#include <cstring>

#include "snia_util_codes.h"
#include "snia_util_trace.h"

// Puts tracing, timing and failure reporting around the vendor library calls, with the style
// choosing how. The calls build on each other: nameAdapter() sets the index and name that open()
// and the trace lines use, and open() sets the handle that readAttributes() and close() need. An
// adapter must be closed before the next is opened, since open() overwrites the handle. end()
// closes what is still open before it frees the libraries, and the destructor calls it when a
// loaded session was not ended.
const SessionStyle kEnumerationStyle = {false, false, false};
const SessionStyle kWalkStyle = {true, true, false};
const SessionStyle kZoneRequestStyle = {true, true, true};

namespace {

// A step's call, timed (timedCall) when the style times the step.
template <class F>
auto styledCall(const SessionStyle &style, F &&call) {
    return style.timed ? timedCall(call) : call();
}

}  // namespace

DriverSession::DriverSession(const char *label, const SessionStyle &style) : label_(label), style_(style) {}

DriverSession::~DriverSession() {
    if (loadCalled_ && !ended_) end();
}

void DriverSession::read() {
    // An untimed style leaves the reading of the last count or close in place.
    if (style_.timed) reading_ = timerReading();
}

bool DriverSession::ended(const char *operation, HBA_STATUS status) {
    traceStatus(2, status);
    read();
    if (status == HBA_STATUS_OK) return true;
    printReason(operation, status, nullptr);
    return false;
}

void DriverSession::traceTimerResolution() const {
    dpout(6, "\n\t>>>>> Using POSIX Timer: clock_gettime() <<<<<\n");
    // A probe without a value (0 ticks per second on Linux) has no
    // reciprocal worth printing: the line is left out then too.
    const int64_t ticksPerSec = timerProbeTicksPerSec();
    // The line goes out at level 2 but only while dflag is above 5; 1,000,000 ticks per second
    // would print as 1.00E-06.
    if (ticksPerSec > 0 && process.dflag.load(std::memory_order_relaxed) > 5)
        dpout(2, "\n\tTIMING: Minimum Measurable Period %7.2E sec.\n", 1.0 / static_cast<double>(ticksPerSec));
}

bool DriverSession::load() {
    // Set before the attempt, so that the destructor also frees the libraries after a failed load.
    loadCalled_ = true;
    dpout(2, "\n** %s ...", "OpenAndValidateLibrary()");
    if (!OpenAndValidateLibrary()) {
        dperr(2, "%s:Error: OpenAndValidateLibrary() Failed.\n", label_);
        return false;
    }
    dpout(2, "[SUCCESS]\n");
    return true;
}

HBA_UINT32 DriverSession::countAdapters() {
    dpout(2, "\n** %s ...\n", "HBA_GetNumberOfAdapters()");
    const HBA_UINT32 count = timedCall([] { return HBA_GetNumberOfAdapters(); });
    dpout(2, "\tThere are %u HBAs in this system.\n", count);
    // Taken directly, not through read(), because the count is timed in every style.
    reading_ = timerReading();
    return count;
}

bool DriverSession::nameAdapter(unsigned int index) {
    index_ = index;
    memset(name_, 0, sizeof name_);
    dpout(2, "\n** %s for HBA %u ...", "HBA_GetAdapterName()", index_);
    const HBA_STATUS status = styledCall(style_, [this] { return sniawrapAdapterRowName(index_, name_); });
    return ended("HBA_GetAdapterName()", status);
}

bool DriverSession::matchesRecord(std::optional<uint8_t> recorded, uint8_t discovered) const {
    // An adapter without a record fails even when the discovered number is 0, the value its trace
    // line falls back to.
    if (recorded.has_value() && discovered == *recorded) return true;
    dperr(2, "%s:Error: Mfr of record for HBA #%u does not match discovered Mfr:\n", label_, index_);
    dperr(2, "\tMfr of record is '%s'\n", hbaMfrNumToStr(recorded.value_or(0)));
    dperr(2, "\tDiscovered Mfr is '%s'\n", hbaMfrNumToStr(discovered));
    dperr(2, "\tCall getAdaptersNative() first, to get list of HBAs to use in call to setAdaptersNative()\n");
    return false;
}

bool DriverSession::open() {
    dpout(2, "\n** %s for HBA %u (%s)...", "HBA_OpenAdapter()", index_, name_);
    // The row itself, not the first row of its name: two libraries may
    // report one name.
    const HBA_HANDLE handle = styledCall(style_, [this] { return sniawrapOpenAdapterRow(index_); });
    if (handle == 0) {
        dperr(2, "[FAILED]\n\tCould Not Get Valid Adapter Handle.\n");
        read();
        return false;
    }
    // With this style a handle refused below is traced as "[SUCCESS]" first and "[FAILED]" after
    // it.
    if (style_.echoOpenBeforeCheck) dpout(2, "[SUCCESS]\n");
    if (style_.readOpenBeforeCheck) read();
    // A handle whose low 16 bits are zero is refused though it is not 0: 0x00030000 fails,
    // 0x00030001 passes.
    if ((handle & 0xFFFFu) == 0) {
        // The vendor refused the open: there is nothing to close.
        dpout(2, "[FAILED]\n");
        dperr(2, "%s:Error: Invalid OpenAdapter Handle in Vendor's SNIA Library!\n", label_);
        if (!style_.readOpenBeforeCheck) read();
        return false;
    }
    dpout(2, "[SUCCESS]\n");
    if (!style_.readOpenBeforeCheck) read();
    // Stored only after both checks, so close() and end() skip a refused handle.
    handle_ = handle;
    return true;
}

bool DriverSession::readAttributes(hba_AdapterAttributes *out) {
    memset(out, 0, sizeof *out);
    dpout(2, "\n** %s for HBA %u (%s(0x%08X))...", "HBA_GetAdapterAttributes", index_, name_, handle_);
    const HBA_STATUS status = styledCall(style_, [&] { return HBA_GetAdapterAttributes(handle_, out); });
    return ended("HBA_GetAdapterAttributes()", status);
}

void DriverSession::close() {
    if (handle_ == 0) return;
    dpout(2, "\n** %s(0x%08X) for HBA %u (%s)...\n", "HBA_CloseAdapter", handle_, index_, name_);
    timedCall([this] { HBA_CloseAdapter(handle_); });
    reading_ = timerReading();
    // Makes a second close(), such as the one in end(), do nothing.
    handle_ = 0;
}

void DriverSession::end() {
    if (ended_) return;
    // Set first, so that a later end() or the destructor cannot free the libraries twice.
    ended_ = true;
    close();
    dpout(2, "\n** %s ...", "HBA_FreeLibrary()");
    const HBA_STATUS status = timedCall([] { return HBA_FreeLibrary(); });
    // A failed free is only traced; the caller is not told.
    traceStatus(2, status);
    reading_ = timerReading();
}
