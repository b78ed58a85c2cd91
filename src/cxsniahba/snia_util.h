// Diagnostics and value formatting: leveled trace, HBA status texts, value
// conversions (with the one WWN formatter and the property key builder),
// attribute publishing and diagnostic dumps.
#ifndef CXSNIAHBA_SNIA_UTIL_H
#define CXSNIAHBA_SNIA_UTIL_H

#include <jni.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "JavaObjectHelper.h"
#include "modified_utf8.h"
#include "snia/hbaapi.h"

#define CXS_EXPORT __attribute__((visibility("default")))

// ---- trace (snia_util.cpp) ----

// Process-wide trace level. Written by the lock-free in-band option call,
// read by every trace call: single atomic stores and loads.
extern std::atomic<int> dflag;

// True when dflag asks for lines of this level: work done only for a trace
// line (formatting its arguments, building its text) is skipped otherwise.
inline bool traced(unsigned char level) { return dflag.load(std::memory_order_relaxed) >= static_cast<int>(level); }

// Print format and arguments to standard output when dflag >= level.
// No prefix, no line end; a finished line is flushed. Outside texts go
// only as "%s" arguments. dpout checks the level before its arguments are
// even evaluated (they are texts and numbers for the line, nothing else),
// so a line that is off costs one load on the walk's paths.
void dpoutAt(unsigned char level, const char *format, ...) __attribute__((format(printf, 2, 3)));
#define dpout(level, ...) (traced(level) ? dpoutAt((level), __VA_ARGS__) : static_cast<void>(0))
void dperr(unsigned char level, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Prints whatever the trace level (debugging aids such as the CT dump); a
// finished line is flushed as above.
void traceUngated(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Label of an HBA status ("SUCCESS", ...; "%s (%d)" at dflag >= 7), in a
// static 80-byte buffer valid until the next call.
const char *StatusToStr(unsigned int status);

// The "[label]" line ending an HBA call's trace line at level; the label is
// formatted only when that level is traced.
void traceStatus(unsigned char level, unsigned int status);

// Explains a failed HBA API call at level 2. name may be null (reported);
// wwn may be null (no WWN line).
void printReason(const char *name, HBA_UINT32 status, const HBA_WWN *wwn);

// ---- value conversions (snia_util_convert.cpp) ----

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
// The one WWN formatter: the 8 bytes in storage order as 16 hexadecimal
// digits, two a byte, no separators, upper case unless lowerCase, and a
// terminator; text holds WWN_TEXT_SIZE bytes. Returns text.
enum { WWN_TEXT_SIZE = 17 };
char *formatWWN(char *text, const unsigned char *bytes, bool lowerCase = false);
// Texts the publishers make for every unit, without the cost of a printf
// call; each gives the bytes of the printf form named. Both return the
// terminator's position.
enum { DECIMAL_TEXT_SIZE = 21 };  // "%lld" of any 64-bit value and a terminator
char *formatDecimal(char *text, long long value);  // "%lld"
// "%3.0f" of value; text holds 64 bytes.
void formatWholeMicros(char *text, double value);
uint8_t sameWWN(HBA_WWN a, HBA_WWN b);
uint8_t copyWWN(HBA_WWN src, HBA_WWN *dst);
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
uint8_t asciiHexCharToNum(char c);
extern "C" CXS_EXPORT unsigned int getUNumFromString(const char *text, unsigned int offset, unsigned int count);

// The property keys of one position: an adapter, a port of it, a
// discovered port of that port, or a logical unit behind that one. The
// position text is "A%u", "A%uP%u", "A%uP%uDP%u" or "A%uP%uDP%uL%u"; a key
// is "<tag>_<position>".
class PropertyKeys {
public:
    static PropertyKeys adapter(unsigned int a);
    static PropertyKeys port(unsigned int a, unsigned int p);
    static PropertyKeys discoveredPort(unsigned int a, unsigned int p, unsigned int d);
    static PropertyKeys unit(unsigned int a, unsigned int p, unsigned int d, unsigned int l);
    // From a position text made by position() (null reads as empty).
    explicit PropertyKeys(const char *position);
    const char *position() const { return joined_ + TAG_ROOM + 1; }
    // The key of tag at this position, valid until the next key() call on
    // this object; cut at 95 characters, never overrun. The position text
    // is made once, by the factory, behind room for a tag: a key only
    // copies its tag in front of it, noting whether both are seven-bit (so
    // the JVM needs no repair check).
    // Inline, so that a literal tag's length and bits are known where it
    // is called.
    KnownText key(const char *tag) {
        if (tag == nullptr) tag = "";
        // For a literal the compiler folds the length, and with it the
        // copy and the bits, to constants.
        const size_t n = strlen(tag);
        if (n > TAG_ROOM || n + 1 + length_ > KEY_ROOM) return spilledKey(tag);
        char *start = joined_ + TAG_ROOM - n;
        memcpy(start, tag, n);
        return KnownText{start, sevenBit_ && allSevenBit(reinterpret_cast<const unsigned char *>(tag), n)};
    }
    // Keys made by discoveredPort() become those of its unit l, and those
    // of one unit those of the next: one object serves every unit behind
    // the discovered port, each unit adding only its "L%u".
    void toUnit(unsigned int l);

private:
    enum { TAG_ROOM = 48, POSITION_ROOM = 47, KEY_ROOM = 95 };
    PropertyKeys();
    // A key whose tag outgrows its room: cut at its last character, in a
    // room of its own.
    KnownText spilledKey(const char *tag);
    // Appends the letters and the decimal index to the position.
    void append(const char *letters, unsigned int index);
    // [tag room]["_"][position]["\0"]: four 10-digit indices and their
    // letters fit the position's room.
    char joined_[TAG_ROOM + 1 + POSITION_ROOM + 1];
    size_t length_;  // of the position text
    size_t portLength_;  // of the discovered port's position, for toUnit()
    bool sevenBit_;  // of the position text
    char spill_[KEY_ROOM + 1];  // a key whose tag outgrows its room
};

// ---- attribute publishing (snia_util_publish.cpp) ----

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

// ---- diagnostic dumps (snia_util_dump.cpp), all at level 1 ----

void PrintHbaAttr(const hba_AdapterAttributes *attrs);
void PrintHbaAttr(const HBA_PORTSTATISTICS *stats);
void PrintPortAttr(const HBA_PORTATTRIBUTES *attrs);
// Prints at most maxEntries entries even when the count field says more;
// maxEntries is the room of the block.
void PrintFcpTargetMapping(const HBA_FCPTARGETMAPPING *map, HBA_UINT32 maxEntries);
void PrintWWN(const HBA_UINT8 *wwn);
void PrintPortSpeed(HBA_UINT32 speed);

#endif
