// Fabric services client: CT information units through HBA_SendCTPassThru,
// their field codec, response checks, and the Configuration, Name and Zone
// Server requests.
#ifndef CXSNIAHBA_GS3_H
#define CXSNIAHBA_GS3_H

#include <cstddef>
#include <cstdint>

class ZoneManager;

enum { CT_PREAMBLE_SIZE = 16, CT_PAYLOAD_SIZE = 4096 };

// Wire image of one CT IU; multi-byte fields are big-endian on every host.
struct ct_iu_fields {
    unsigned char revision;
    unsigned char dummy1;
    unsigned char dummy2;
    unsigned char dummy3;
    unsigned char gstype;
    unsigned char subtype;
    unsigned char options;
    unsigned char rsvd1;
    unsigned char cmd_resp[2];
    unsigned char max_resid[2];
    unsigned char rsvd2;
    unsigned char reason;
    unsigned char explanation;
    unsigned char vu_field;
    unsigned char payload[CT_PAYLOAD_SIZE];
};
static_assert(sizeof(ct_iu_fields) == 4112, "CT IU image is 4112 bytes");
static_assert(offsetof(ct_iu_fields, payload) == CT_PREAMBLE_SIZE, "16-byte preamble");

enum {
    GS_TYPE_MANAGEMENT = 0xFA,
    GS_SUBTYPE_FCS = 0x01,
    GS_SUBTYPE_UNS = 0x02,
    GS_SUBTYPE_FZS = 0x03,
    CT_RESPONSE_REJECT = 0x8001,
    CT_RESPONSE_ACCEPT = 0x8002,
};

// Size of a name field holding nameLength characters: the length word, then
// the characters padded with zero bytes to a multiple of 4.
inline int ctNameFieldSize(int nameLength) { return 4 + ((nameLength + 3) & ~3); }
// One zone member on the wire: type word, then an 8-byte identifier.
enum { CT_ZONE_MEMBER_SIZE = 12, CT_ZONE_MEMBER_ID_SIZE = 8 };

// ---- big-endian wire helpers: the only code that touches wire bytes ----
inline uint16_t ctGet16(const unsigned char *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t ctGet24(const unsigned char *p) {
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
inline uint32_t ctGet32(const unsigned char *p) { return (static_cast<uint32_t>(p[0]) << 24) | ctGet24(p + 1); }
inline void ctPut16(unsigned char *p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void ctPut24(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 16);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v);
}
inline void ctPut32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    ctPut24(p + 1, v);
}

// ---- field codec: first argument payload byte 0, second the cursor ----
// No checks: the caller makes sure the field lies inside the payload (the
// operations do so with CtReader below).
// Texts returned are new[] arrays owned by the caller (delete[]).
int getInt(unsigned char *payload, int *cursor);
void putInt(unsigned char *payload, int *cursor, int value);
unsigned char getByte(unsigned char *payload, int *cursor);
unsigned char getFirstByte(unsigned char *payload, int *cursor);
unsigned char getFirstByte_NoSkip(unsigned char *payload, int *cursor);
unsigned char getLastByte(unsigned char *payload, int *cursor);
unsigned short getFirstWord_NoSkip(unsigned char *payload, int *cursor);
unsigned int getByte123_Skip8(unsigned char *payload, int *cursor);
void putByte(unsigned char *payload, int *cursor, unsigned char value);
void putFirstByte_NoSkip(unsigned char *payload, int *cursor, unsigned char value);
void putFirstWord_NoSkip(unsigned char *payload, int *cursor, unsigned short value);
void putByte123_Skip8(unsigned char *payload, int *cursor, unsigned int value);
char *getName(unsigned char *payload, int *cursor);
void putName(unsigned char *payload, int *cursor, const char *name);
char *getWWN(unsigned char *payload, int *cursor);
void putWWN(unsigned char *payload, int *cursor, const char *wwn);
char *getPortIndentifier(unsigned char *payload, int *cursor);
void putPortIndentifier(unsigned char *payload, int *cursor, const char *id);
void dumpCT(ct_iu_fields *ct);

// ---- response interpretation ----
const char *getCtResponseCode(unsigned short code);
const char *getCtReason(unsigned char reason);
const char *getUnsExplanation(unsigned char explanation);
const char *getFcsExplanation(unsigned char explanation);
const char *getFzsExplanation(unsigned char explanation);
unsigned char ProcessCtUnsResponse(const ct_iu_fields &rsp);
unsigned char ProcessCtFcsResponse(const ct_iu_fields &rsp);
unsigned char ProcessCtFzsResponse(const ct_iu_fields &rsp);
unsigned char CheckForNoActiveZoneSet(const ct_iu_fields &rsp);

// ---- the request exchange ----
// One exchange: both records cleared, the request preamble set for the
// server and command. Write the payload at request.payload with cursor.
struct CtExchange {
    int cursor;
    ct_iu_fields request;
    ct_iu_fields response;  // last, so a read past it leaves the object
    CtExchange(unsigned char subtype, unsigned short command);
    // Sends 16 + cursor request bytes and offers the whole response record.
    // A non-zero HBA status is traced ("HbaStatus: %d") and gives false.
    bool send(unsigned int handle);
};

// Bounded reading of a received payload. Each check tells whether the next
// field lies inside the 4096 bytes; the first that does not is remembered by
// name and every later check fails too, so a reader can check as it goes and
// trace once.
struct CtReader {
    unsigned char *payload;
    int cursor;
    const char *badField;  // null while every field fitted

    explicit CtReader(unsigned char *p, int start = 0) : payload(p), cursor(start), badField(nullptr) {}
    bool ok() const { return badField == nullptr; }
    // bytes more bytes at the cursor.
    bool fits(int bytes, const char *field);
    // A name field at the cursor: its length word and its padded characters.
    bool nameFits(const char *field);
    // count entries of at least entrySize bytes each (a negative count fails).
    bool countFits(int count, int entrySize, const char *field);
    // Level-1 trace naming the operation and the field that did not fit.
    void traceMalformed(const char *operation) const;
};

// ---- Configuration and Name Server queries; results new[] or null ----
const char *getFabricName(unsigned int handle);
const char *getFabricName(unsigned int handle, const char *elementName);
const char *getInterconnectElementList(unsigned int handle);
const char *getPortList(unsigned int handle, const char *elementName);
const char *getAttachedPortList(unsigned int handle, const char *portName);
unsigned char getDomainIdentifier(unsigned int handle, const char *elementName);
const char *getPortIdentifierPortName(unsigned int handle, const char *portName);
const char *getNodeNamePortIdentifier(unsigned int handle, const char *portId);

// ---- Zone Server ----
int getActiveZoneSet(unsigned int handle, ZoneManager *manager);
unsigned char setActiveZoneSet(unsigned int handle, ZoneManager *manager);
unsigned char setDeactivateZoneSet(unsigned int handle);
int getZoneLibrary(unsigned int handle, ZoneManager *manager);
int getZoneSet(unsigned int handle, ZoneManager *manager, const char *zoneSetName);

#endif
