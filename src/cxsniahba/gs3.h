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

// ---- field codec: first argument payload byte 0, second the cursor ----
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
