// CT information units: the field codec, the request exchange, the dump and
// the response checks with their code-to-text tables.
#include "gs3.h"

#include <cstdio>
#include <cstring>

#include "snia/hbaapi.h"
#include "snia_util_format.h"
#include "snia_util_trace.h"
#include "wire_bytes.h"

// ---- field codec ----

// The raw fields beneath CtReader and CtWriter: first argument payload byte
// 0, second the cursor, moved past the field. No checks: only the reader
// and writer call them, each after checking that the field fits.
namespace {

int getInt(const unsigned char *payload, int *cursor) {
    uint32_t v = getBe32(payload + *cursor);
    *cursor += 4;
    return static_cast<int32_t>(v);
}

void putInt(unsigned char *payload, int *cursor, int value) {
    putBe32(payload + *cursor, static_cast<uint32_t>(value));
    *cursor += 4;
}

unsigned char getByte(const unsigned char *payload, int *cursor) { return payload[(*cursor)++]; }

unsigned char getFirstByte(const unsigned char *payload, int *cursor) {
    unsigned char b = payload[*cursor];
    *cursor += 4;
    return b;
}

unsigned char getLastByte(const unsigned char *payload, int *cursor) {
    unsigned char b = payload[*cursor + 3];
    *cursor += 4;
    return b;
}

unsigned short getFirstWord_NoSkip(const unsigned char *payload, int *cursor) {
    uint16_t v = getBe16(payload + *cursor);
    *cursor += 2;
    return v;
}

unsigned int getByte123_Skip8(const unsigned char *payload, int *cursor) {
    uint32_t v = getBe24(payload + *cursor + 1);
    *cursor += 8;
    return v;
}

void putByte(unsigned char *payload, int *cursor, unsigned char value) {
    payload[*cursor] = value;
    *cursor += 4;
}

void putFirstByte_NoSkip(unsigned char *payload, int *cursor, unsigned char value) { payload[(*cursor)++] = value; }

void putFirstWord_NoSkip(unsigned char *payload, int *cursor, unsigned short value) {
    putBe16(payload + *cursor, value);
    *cursor += 2;
}

void putByte123_Skip8(unsigned char *payload, int *cursor, unsigned int value) {
    putBe24(payload + *cursor + 1, value & 0xFFFFFFu);
    *cursor += 8;
}

char *getName(const unsigned char *payload, int *cursor) {
    int length = getFirstByte(payload, cursor);
    char *text = new char[length + 1];
    std::memcpy(text, payload + *cursor, length);
    text[length] = '\0';
    *cursor += ctNameFieldSize(length) - NAME_LENGTH_WORD_SIZE;
    return text;
}

void putName(unsigned char *payload, int *cursor, const char *name) {
    if (!name) name = "";
    // The length byte holds the low 8 bits of the text's length.
    int length = static_cast<int>(std::strlen(name) & 0xFF);
    putByte(payload, cursor, static_cast<unsigned char>(length));
    std::memcpy(payload + *cursor, name, length);
    *cursor += ctNameFieldSize(length) - NAME_LENGTH_WORD_SIZE;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads up to count groups of one or two hexadecimal digits (blanks before a
// group are passed over) into out. Parsing stops at the first group that
// does not start with a digit, and at the text's terminator; the bytes it
// does not reach are set to zero, so a short or bad text never makes the
// request carry stale bytes.
void parseHexGroups(const char *text, unsigned char *out, int count) {
    int i = 0;
    if (text) {
        const char *p = text;
        for (; i < count; ++i) {
            while (*p == ' ' || *p == '\t') ++p;
            int hi = hexDigit(*p);
            if (hi < 0) break;
            ++p;
            int lo = hexDigit(*p);
            if (lo >= 0) {
                ++p;
                out[i] = static_cast<unsigned char>(hi * 16 + lo);
            } else {
                out[i] = static_cast<unsigned char>(hi);
            }
        }
    }
    for (; i < count; ++i) out[i] = 0;
}

char *getWWN(const unsigned char *payload, int *cursor) {
    char *text = new char[WWN_TEXT_SIZE];
    formatWWN(text, payload + *cursor);
    *cursor += 8;
    return text;
}

void putWWN(unsigned char *payload, int *cursor, const char *wwn) {
    parseHexGroups(wwn, payload + *cursor, 8);
    *cursor += 8;
}

char *getPortIdentifier(const unsigned char *payload, int *cursor) {
    const unsigned char *b = payload + *cursor;
    char *text = new char[7];
    std::snprintf(text, 7, "%02X%02X%02X", b[1], b[2], b[3]);
    *cursor += 4;
    return text;
}

void putPortIdentifier(unsigned char *payload, int *cursor, const char *id) {
    parseHexGroups(id, payload + *cursor + 1, 3);
    *cursor += 4;
}

}  // namespace

void dumpCT(ct_iu_fields *ct) {
    traceUngated("revision= %x\n", ct->revision);
    traceUngated("dummy1= %x\n", ct->dummy1);
    traceUngated("dummy2= %x\n", ct->dummy2);
    traceUngated("dummy3= %x\n", ct->dummy3);
    traceUngated("gstype= %x\n", ct->gstype);
    traceUngated("subtype= %x\n", ct->subtype);
    traceUngated("options= %x\n", ct->options);
    traceUngated("rsvd1= %x\n", ct->rsvd1);
    traceUngated("cmd_resp= %x\n", getBe16(ct->cmd_resp));
    traceUngated("max_resid= %x\n", getBe16(ct->max_resid));
    traceUngated("rsvd2= %x\n", ct->rsvd2);
    traceUngated("reason= %x\n", ct->reason);
    traceUngated("explanation= %x\n", ct->explanation);
    traceUngated("vu_field= %x\n", ct->vu_field);
    for (int i = 0; i < 30; ++i) traceUngated("payload[%d]= %x\n", i, ct->payload[i]);
}

// ---- the request exchange ----

// Both records start cleared.
CtExchange::CtExchange(const char *operation, unsigned char subtype, unsigned short command)
#ifdef CXSNIAHBA_CT_RECORDS_APART
    : requestRecord_(new ct_iu_fields()), responseRecord_(new ct_iu_fields()), request(*requestRecord_),
      response(*responseRecord_), out(request.payload), operation(operation) {
#else
    : request(), response(), out(request.payload), operation(operation) {
#endif
    request.revision = 0x01;
    request.gstype = GS_TYPE_MANAGEMENT;
    request.subtype = subtype;
    putBe16(request.cmd_resp, command);
    putBe16(request.max_resid, 0);
}

CtResult CtExchange::send(unsigned int handle) {
    CtResult result;
    // Callers refuse an oversized request with their own trace first.
    if (!out.ok()) return result;
    HBA_STATUS status = HBA_SendCTPassThru(handle, &request, static_cast<HBA_UINT32>(CT_PREAMBLE_SIZE + out.size()),
                                           &response, static_cast<HBA_UINT32>(sizeof response));
    if (status != HBA_STATUS_OK) {
        dpout(1, "HbaStatus: %d\n", static_cast<int>(status));
        result.outcome = CtOutcome::Failed;
        return result;
    }
    if (response.gstype != request.gstype || response.subtype != request.subtype) {
        dperr(1, "%s:Error: malformed CT response: GS_Type 0x%02X, GS_Subtype 0x%02X do not answer a request of "
                 "GS_Type 0x%02X, GS_Subtype 0x%02X\n",
              operation, response.gstype, response.subtype, request.gstype, request.subtype);
        result.outcome = CtOutcome::Malformed;
        return result;
    }
    if (getBe16(response.cmd_resp) == CT_RESPONSE_ACCEPT) {
        result.outcome = CtOutcome::Accepted;
        return result;
    }
    result.outcome = CtOutcome::Rejected;
    result.reason = response.reason;
    result.explanation = response.explanation;
    return result;
}

// ---- checked reading ----

bool CtReader::take(int bytes, const char *field) {
    if (!ok()) return false;
    if (bytes < 0 || cursor_ < 0 || cursor_ > length_ || bytes > length_ - cursor_) {
        badField_ = field;
        return false;
    }
    return true;
}

template <typename T>
bool CtReader::read(int bytes, T (*codec)(const unsigned char *, int *), T &value, const char *field) {
    if (!take(bytes, field)) return false;
    value = codec(payload_, &cursor_);
    return true;
}

bool CtReader::readText(int bytes, char *(*codec)(const unsigned char *, int *), std::unique_ptr<char[]> &text,
                        const char *field) {
    if (!take(bytes, field)) return false;
    text.reset(codec(payload_, &cursor_));
    return true;
}

bool CtReader::byte(unsigned char &value, const char *field) { return read(1, getByte, value, field); }
bool CtReader::firstByte(unsigned char &value, const char *field) { return read(4, getFirstByte, value, field); }
bool CtReader::lastByte(unsigned char &value, const char *field) { return read(4, getLastByte, value, field); }
bool CtReader::u16(unsigned short &value, const char *field) { return read(2, getFirstWord_NoSkip, value, field); }
bool CtReader::i32(int &value, const char *field) { return read(4, getInt, value, field); }
bool CtReader::u24Skip8(unsigned int &value, const char *field) { return read(8, getByte123_Skip8, value, field); }
bool CtReader::wwn(std::unique_ptr<char[]> &text, const char *field) { return readText(8, getWWN, text, field); }
bool CtReader::portId(std::unique_ptr<char[]> &text, const char *field) {
    return readText(4, getPortIdentifier, text, field);
}

bool CtReader::name(std::unique_ptr<char[]> &text, const char *field) {
    return take(NAME_LENGTH_WORD_SIZE, field) && readText(ctNameFieldSize(payload_[cursor_]), getName, text, field);
}

bool CtReader::skip(int bytes, const char *field) {
    if (!take(bytes, field)) return false;
    cursor_ += bytes;
    return true;
}

bool CtReader::count(int &value, int entrySize, const char *countField, const char *entriesField) {
    int n = 0;
    if (!i32(n, countField)) return false;
    if (n < 0 || static_cast<long long>(n) * entrySize > length_ - cursor_) {
        badField_ = entriesField;
        return false;
    }
    value = n;
    return true;
}

void CtReader::traceMalformed(const char *operation) const {
    dperr(1, "%s:Error: malformed CT response: %s does not fit the %d-byte payload\n", operation,
          badField_ ? badField_ : "a field", length_);
}

// ---- checked writing ----

bool CtWriter::take(long long bytes, int *cursor) {
    const bool room = ok() && bytes <= capacity_ - size_;
    *cursor = room ? static_cast<int>(size_) : 0;
    size_ += bytes;
    return room;
}

template <typename T>
void CtWriter::write(int bytes, void (*codec)(unsigned char *, int *, T), T value) {
    int cursor;
    if (take(bytes, &cursor)) codec(payload_, &cursor, value);
}

void CtWriter::byte(unsigned char value) { write(1, putFirstByte_NoSkip, value); }
void CtWriter::firstByte(unsigned char value) { write(4, putByte, value); }
void CtWriter::u16(unsigned short value) { write(2, putFirstWord_NoSkip, value); }
void CtWriter::i32(int value) { write(4, putInt, value); }
void CtWriter::u24Skip8(unsigned int value) { write(8, putByte123_Skip8, value); }
void CtWriter::wwn(const char *text) { write(8, putWWN, text); }
void CtWriter::portId(const char *text) { write(4, putPortIdentifier, text); }

void CtWriter::name(const char *text) {
    // The field putName writes: the low 8 bits of the length announce it.
    const int length = static_cast<int>(std::strlen(text ? text : "") & 0xFF);
    write(ctNameFieldSize(length), putName, text);
}

void CtWriter::skip(int bytes) {
    int cursor;
    take(bytes, &cursor);
}

// ---- response interpretation ----

namespace {

// Code ranges and their texts; a row with a null text ends a table.
struct CodeText {
    unsigned int low, high;
    const char *text;
};

const char *lookupCode(const CodeText *table, unsigned int code, const char *fallback) {
    for (const CodeText *row = table; row->text; ++row)
        if (code >= row->low && code <= row->high) return row->text;
    return fallback;
}

const char kUnrecognized[] = "UNRECOGNIZED";

const CodeText kResponseCodes[] = {
    {CT_RESPONSE_REJECT, CT_RESPONSE_REJECT, "COMMAND REJECTED"},
    {CT_RESPONSE_ACCEPT, CT_RESPONSE_ACCEPT, "COMMAND ACCEPTED"},
    {0, 0, nullptr},
};

// Reasons are shared by every server; explanations are per server.
const CodeText kReasons[] = {
    {0x01, 0x01, "INVALID COMMAND"},   {0x02, 0x02, "INVALID VERSION"},
    {0x03, 0x03, "LOGICAL ERROR"},     {0x04, 0x04, "INVALID CTIU SIZE"},
    {0x05, 0x05, "LOGICAL BUSY"},      {0x07, 0x07, "PROTOCOL ERROR"},
    {0x09, 0x09, "UNABLE TO PERFORM"}, {0x0B, 0x0B, "COMMAND NOT SUPPORTED"},
    {0xFF, 0xFF, "VENDOR UNIQUE"},     {0, 0, nullptr},
};

const CodeText kUnsExplanations[] = {
    {0x00, 0x00, "No Additional Information"},
    {0x01, 0x01, "Port Indentifier not  Registered"},
    {0x02, 0x09, ""},
    {0x10, 0x13, ""},
    {0xF0, 0xF0, "Authorization Exception"},
    {0xF1, 0xF1, "Authentication Exception"},
    {0xF2, 0xF2, "Database Full"},
    {0xF3, 0xF3, "Database Empty"},
    {0, 0, nullptr},
};

const CodeText kFcsExplanations[] = {
    {0x00, 0x00, "No Additional Information"},
    {0x01, 0x01, "Invalid Name_Identifier for Interconnect Element or Port"},
    {0x10, 0x10, "Interconnect Element List Not Available"},
    {0x11, 0x11, "Interconnect Element Type Not Available"},
    {0x12, 0x12, "Domain Identifier not Available"},
    {0x13, 0x13, "Management Identifier Not Available"},
    {0x14, 0x14, "Fabric Name Not Available"},
    {0x16, 0x16, "Management Address List Not Available"},
    {0x17, 0x17, "Interconnect Element Information List Not Available"},
    {0x30, 0x30, "Port List Not Available"},
    {0x31, 0x31, "Port Type Not Available"},
    {0x32, 0x32, "Physical Port Number Not Available"},
    {0x34, 0x34, "Attached Port Name List Not Available"},
    {0x36, 0x36, "Port State Not Available"},
    {0x50, 0x50, "Unable To Register Interconnect Element Logical Name"},
    {0x60, 0x60, "Platform Name Does Not Exist"},
    {0x61, 0x61, "Platform Name Already Exists"},
    {0x62, 0x62, "Platform Node Name Does Not Exist"},
    {0x63, 0x63, "Platform Node Name Already Exists"},
    {0xF0, 0xF0, "Authorization Exception"},
    {0xF1, 0xF1, "Authentication Exception"},
    {0xF2, 0xF2, "Database Full"},
    {0xF3, 0xF3, "Database Empty"},
    {0, 0, nullptr},
};

const CodeText kFzsExplanations[] = {
    {0x00, 0x00, "No Additional Information"},
    {0x01, 0x01, "Zones Not Supported"},
    {0x10, 0x10, "Zone Set Name Unknown"},
    {0x11, 0x11, "No Zone Set Active"},
    {0x12, 0x12, "Zone Name Unknown"},
    {0x13, 0x13, "Zone State Unknown"},
    {0x14, 0x14, "Incorrect Payload Length"},
    {0x15, 0x15, "Zone Set To Be Activated Is Too Large"},
    {0x16, 0x16, "Deactivate Zone Set Failed"},
    {0x17, 0x17, "Request Not Supported"},
    {0x18, 0x18, "Capability Not Supported"},
    {0x19, 0x19, "Zone Member Identifier Type Not Supported"},
    {0x1A, 0x1A, "Invalid Zone Set Definition"},
    {0xF0, 0xF0, "Authorization Exception"},
    {0xF1, 0xF1, "Authentication Exception"},
    {0xF2, 0xF2, "Database Full"},
    {0xF3, 0xF3, "Database Empty"},
    {0, 0, nullptr},
};

const unsigned char kNoZoneSetActive = 0x11;

bool isAccept(const ct_iu_fields &rsp) { return getBe16(rsp.cmd_resp) == CT_RESPONSE_ACCEPT; }

void traceFzsExplanation(unsigned char explanation) {
    dpout(1, "\tExplanation   : 0x%02X   : %s\n", explanation, getFzsExplanation(explanation));
}

}  // namespace

const char *getCtResponseCode(unsigned short code) { return lookupCode(kResponseCodes, code, kUnrecognized); }

const char *getCtReason(unsigned char reason) { return lookupCode(kReasons, reason, kUnrecognized); }

const char *getUnsExplanation(unsigned char explanation) {
    // The Name Server table falls back on the Configuration Server's text.
    return lookupCode(kUnsExplanations, explanation, "UNRECOGNIZED Fabric Configuration Server Explanation");
}

const char *getFcsExplanation(unsigned char explanation) {
    return lookupCode(kFcsExplanations, explanation, "UNRECOGNIZED Fabric Configuration Server Explanation");
}

const char *getFzsExplanation(unsigned char explanation) {
    return lookupCode(kFzsExplanations, explanation, "UNRECOGNIZED Fabric Zone Server Explanation");
}

unsigned char ProcessCtUnsResponse(const ct_iu_fields &rsp) { return isAccept(rsp) ? 1 : 0; }

unsigned char ProcessCtFcsResponse(const ct_iu_fields &rsp) { return isAccept(rsp) ? 1 : 0; }

unsigned char ProcessCtFzsResponse(const ct_iu_fields &rsp) {
    if (isAccept(rsp)) return 1;
    dpout(1, "\tReason Code   : 0x%02X   : %s\n", rsp.reason, getCtReason(rsp.reason));
    traceFzsExplanation(rsp.explanation);
    return 0;
}

unsigned char CheckForNoActiveZoneSet(const ct_iu_fields &rsp) {
    if (isAccept(rsp) || rsp.explanation != kNoZoneSetActive) return 0;
    dpout(1, "\treturn good\n");
    traceFzsExplanation(rsp.explanation);
    return 1;
}
