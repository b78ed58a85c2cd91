// Fabric services client: CT information units through HBA_SendCTPassThru,
// their fields through a checked reader and writer (the raw field codec
// beneath them is private to gs3.cpp), the response checks and decoders,
// and the Configuration, Name and Zone Server requests.
#ifndef CXSNIAHBA_GS3_H
#define CXSNIAHBA_GS3_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zoneset_layout.h"

class ZoneManager;
class ZoneSet;

// Wire image of one CT IU; multi-byte fields are big-endian on every host
// and go through wire_bytes.h.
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

// Prints the preamble and the first 30 payload bytes, whatever the trace
// level.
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

// ---- checked reading and writing ----

// Reads a received payload of length bytes (at most CT_PAYLOAD_SIZE). Each
// call checks that its field lies inside the length and consumes it, in
// one step; a field that does not fit is not read, its name
// is kept, and every later call fails too, so a decoder reads on without
// checks of its own and traces once. Outputs are left as they were on a
// failed call; texts are new[] arrays held in the pointer given.
class CtReader {
public:
    explicit CtReader(const unsigned char *payload, int length = CT_PAYLOAD_SIZE, int start = 0)
        : payload_(payload), length_(length), cursor_(start), badField_(nullptr) {}
    bool ok() const { return badField_ == nullptr; }
    const char *badField() const { return badField_; }  // null while every field fitted
    int cursor() const { return cursor_; }

    bool byte(unsigned char &value, const char *field);       // 1 byte
    bool firstByte(unsigned char &value, const char *field);  // byte 0 of a word
    bool lastByte(unsigned char &value, const char *field);   // byte 3 of a word
    bool u16(unsigned short &value, const char *field);       // 2 bytes
    bool i32(int &value, const char *field);                  // a signed word
    bool u24Skip8(unsigned int &value, const char *field);    // bytes 1-3 of 8
    // 8 bytes as 16 upper-case hexadecimal digits.
    bool wwn(std::unique_ptr<char[]> &text, const char *field);
    // Bytes 1-3 of a word as 6 upper-case hexadecimal digits.
    bool portId(std::unique_ptr<char[]> &text, const char *field);
    // A whole name field: its length word and its padded characters.
    bool name(std::unique_ptr<char[]> &text, const char *field);
    bool skip(int bytes, const char *field);
    // A count word, then count entries of at least entrySize bytes each:
    // fails naming countField when the word does not fit, and naming
    // entriesField when the count is negative or its entries cannot all fit
    // in the rest, before anything is built from it.
    bool count(int &value, int entrySize, const char *countField, const char *entriesField);

    // Level-1 error trace naming the operation and the field that did not fit.
    void traceMalformed(const char *operation) const;

private:
    // The next bytes lie inside the length; otherwise fails for field.
    bool take(int bytes, const char *field);
    // One field of bytes read by the codec function, after take().
    template <typename T>
    bool read(int bytes, T (*codec)(const unsigned char *, int *), T &value, const char *field);
    bool readText(int bytes, char *(*codec)(const unsigned char *, int *), std::unique_ptr<char[]> &text,
                  const char *field);

    const unsigned char *payload_;
    int length_;
    int cursor_;
    const char *badField_;
};

// Writes a request payload of capacity bytes. Each call
// writes one field at the cursor and moves past it; a field that would
// pass the capacity is not written, and the writer fails from then on but
// goes on counting, so that size() tells what the whole request needs.
class CtWriter {
public:
    explicit CtWriter(unsigned char *payload, int capacity = CT_PAYLOAD_SIZE)
        : payload_(payload), capacity_(capacity), size_(0) {}
    bool ok() const { return size_ <= capacity_; }
    // Bytes the fields asked for so far, written or not; the request's
    // payload length while ok().
    long long size() const { return size_; }

    void byte(unsigned char value);       // 1 byte
    void firstByte(unsigned char value);  // byte 0 of a word, bytes 1-3 left as they are
    void u16(unsigned short value);       // 2 bytes
    void i32(int value);                  // a word
    void u24Skip8(unsigned int value);    // the low 24 bits in bytes 1-3 of 8, the rest left
    // 8 bytes from groups of one or two hexadecimal digits (blanks between
    // groups passed over); parsing stops at a group that does not start
    // with a digit, and the bytes it does not reach are zero. Null is "".
    void wwn(const char *text);
    void portId(const char *text);        // 3 bytes that way, into bytes 1-3 of a word
    // A name field announcing the low 8 bits of the text's length (null is "").
    void name(const char *text);
    void skip(int bytes);                 // left as they are (zero in a cleared request)

private:
    // Room for the next bytes at *cursor; counts them either way.
    bool take(long long bytes, int *cursor);
    // One field of bytes written by the codec function when it fits.
    template <typename T>
    void write(int bytes, void (*codec)(unsigned char *, int *, T), T value);

    unsigned char *payload_;
    int capacity_;
    long long size_;
};

// ---- request outcomes ----

// How one CT request ended.
enum class CtOutcome {
    Accepted,    // the server accepted it
    NoneActive,  // a Zone Server read rejected with "no zone set active", which the read takes as its answer
    Rejected,    // the server answered with anything but an accept; its reason and explanation say why
    Malformed,   // the response answers another request, or a count or length in it runs past its payload
    Failed,      // the HBA call failed
    NotSent,     // refused before sending: nothing to send, a name too long, a payload that does not fit
};

// The outcome of a request, with the reason and explanation codes of a
// response that is not an accept (zero otherwise).
struct CtResult {
    CtOutcome outcome = CtOutcome::NotSent;
    unsigned char reason = 0;
    unsigned char explanation = 0;
    bool accepted() const { return outcome == CtOutcome::Accepted; }
    // Accepted, or for a Zone Server read no zone set active: an answer
    // the caller goes on with.
    bool answered() const { return outcome == CtOutcome::Accepted || outcome == CtOutcome::NoneActive; }
};

// ---- the request exchange ----

// In sanitizer builds an exchange keeps its request and its response in
// heap blocks of exactly their size each, so that a read past the response
// is an AddressSanitizer report instead of a read into the neighbouring
// record or stack; other builds keep both records in the exchange itself.
#if defined(__SANITIZE_ADDRESS__)
#define CXSNIAHBA_CT_RECORDS_APART 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CXSNIAHBA_CT_RECORDS_APART 1
#endif
#endif

// One exchange of the named operation (a constant text, kept for its
// traces): both records cleared, the request preamble set for the server
// and command. Write the payload through out.
struct CtExchange {
#ifdef CXSNIAHBA_CT_RECORDS_APART
private:
    std::unique_ptr<ct_iu_fields> requestRecord_, responseRecord_;

public:
    ct_iu_fields &request;
    ct_iu_fields &response;
#else
    ct_iu_fields request;
    ct_iu_fields response;
#endif
    CtWriter out;  // over request.payload
    const char *operation;
    CtExchange(const char *operation, unsigned char subtype, unsigned short command);
    CtExchange(const CtExchange &) = delete;
    CtExchange &operator=(const CtExchange &) = delete;
    // Sends 16 + out.size() request bytes and offers the whole response
    // record. A non-zero HBA status is traced ("HbaStatus: %d") and Failed;
    // a payload that did not fit is never sent (NotSent). A response whose
    // GS_Type or GS_Subtype is not the request's answers some other
    // request: it is Malformed, traced at level 1, and not even its
    // response code is looked at. Otherwise Accepted, or Rejected with the
    // response's reason and explanation; nothing is traced for either.
    CtResult send(unsigned int handle);
};

// ---- response decoders over bytes and a length ----
// Each reads an accept payload of length bytes from its start; a field that
// does not fit fails the whole payload with a level-1 trace naming the
// operation, and nothing is built from it.

// WWN list entries of entrySize bytes (the WWN first, so at least
// CT_WWN_SIZE) after a count word:
// a new[] text of 17 bytes per entry (16 digits and a zero) and a final
// zero, or null.
char *decodeWwnList(const unsigned char *payload, int length, int entrySize, const char *operation);
// A zone set in the wire layout. With build the new zone set (owned by the
// caller), without only checked; *ok false when malformed.
std::unique_ptr<ZoneSet> decodeZoneSet(const unsigned char *payload, int length, const char *operation, bool build,
                                       bool *ok);
// The names of a zone set name list; false when malformed (traced under
// "getZoneLibrary"; names then holds nothing).
bool decodeZoneSetNames(const unsigned char *payload, int length, std::vector<std::string> *names);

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
// A reject's reason and explanation are traced at level 1. The reads
// (getActiveZoneSet, getZoneLibrary, getZoneSet) take a reject saying that
// no zone set is active as NoneActive, with a trace of its own; an answer
// that does not decode is Malformed.

// Accepted: the zone set read is made the manager's active one (when there
// is a manager). Any other outcome leaves the manager as it was.
CtResult getActiveZoneSet(unsigned int handle, ZoneManager *manager);
// Activates the manager's active zone set; NotSent (traced) without one, or
// when it cannot be sent whole.
CtResult setActiveZoneSet(unsigned int handle, ZoneManager *manager);
// True, with the refusal traced as setActiveZoneSet traces it, when the zone
// set's name or a zone's name is longer than a name field's length byte can
// announce (255 characters): such a zone set is never sent.
bool refuseOverlongZoneName(const ZoneSet *zoneSet);
CtResult setDeactivateZoneSet(unsigned int handle);
// Reads the list of zone set names, then each zone set by name, stopping at
// the first that is not answered (its result is returned).
CtResult getZoneLibrary(unsigned int handle, ZoneManager *manager);
// Reads and checks the named zone set; the manager is not changed.
CtResult getZoneSet(unsigned int handle, ZoneManager *manager, const char *zoneSetName);

#endif
