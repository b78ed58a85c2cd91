// Fabric services of the simulated vendor library: a Configuration Server,
// an Unzoned Name Server and a Zone Server answering CT requests from the
// FABRIC section of the description. Requests are read only within their
// size and answers written only within the caller's response size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simhba.h"
#include "zoneset_layout.h"

namespace simhba {

namespace {

// One CT IU is a preamble followed by a payload. Requests are looked at up to RECORD bytes and a
// Response is built in a buffer of exactly RECORD bytes, so offsets below PREAMBLE address the
// header.
constexpr size_t PREAMBLE = CT_PREAMBLE_SIZE, PAYLOAD = CT_PAYLOAD_SIZE, RECORD = PREAMBLE + PAYLOAD;
// Compared with bytes 4 and 5 of the request; the SUB_ values pick a server only under
// GS_MANAGEMENT.
enum : unsigned char { GS_MANAGEMENT = 0xFA, SUB_FCS = 0x01, SUB_UNS = 0x02, SUB_FZS = 0x03 };
// Written big-endian at bytes 8 and 9, the place where a request carries its command.
enum : uint16_t { RESPONSE_REJECT = 0x8001, RESPONSE_ACCEPT = 0x8002 };

// Reason and explanation codes the servers answer with.
enum : unsigned {
    // The reason goes to byte 13 of the record and the explanation to byte 14. The explanation
    // 0x01 has two names because its meaning depends on the server that answers.
    REASON_INVALID_SIZE = 0x04,
    REASON_UNABLE = 0x09,
    REASON_NOT_SUPPORTED = 0x0B,
    EXPL_NONE = 0x00,
    EXPL_INVALID_NAME = 0x01,   // Configuration Server: no such element or port
    EXPL_NOT_REGISTERED = 0x01,  // Name Server: port not registered
    EXPL_ZONE_SET_UNKNOWN = 0x10,
    EXPL_NO_ACTIVE = 0x11,
    EXPL_INVALID_DEFINITION = 0x1A,
};

// A static value, so that field() can hand out a reference that outlives the call. JSON null fails
// every is_object, is_array, is_string and is_number test, so callers check the type they want and
// need no separate test for a missing key.
const json &nullJson() {
    static const json value;
    return value;
}

// Returns a reference into obj, not a copy, so obj must outlive the result. A value that is not an
// object gives null, which lets calls be nested without checks between them.
const json &field(const json &obj, const char *key) {
    if (!obj.is_object()) return nullJson();
    auto it = obj.find(key);
    return it == obj.end() ? nullJson() : *it;
}

// A missing or mistyped list reads as an empty one, so its count on the wire is 0 and loops over
// it do nothing.
const json &arrayField(const json &obj, const char *key) {
    static const json empty = json::array();
    const json &value = field(obj, key);
    return value.is_array() ? value : empty;
}

// Only A to F are changed, since just hex text is compared through it; other letters keep their
// case.
std::string lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A value of a map keyed by "SUBTYPE:COMMAND" in hex, either case.
const json &byRequestKey(const json &map, unsigned char subtype, uint16_t command) {
    // Walks the keys instead of looking one up, because a key may be written in either case.
    // Leading zeros count: subtype 0x01 with command 0x0112 matches "01:0112" but not "1:112".
    if (!map.is_object()) return nullJson();
    char key[16];
    std::snprintf(key, sizeof key, "%02x:%04x", subtype, command);
    for (auto it = map.begin(); it != map.end(); ++it)
        if (lower(it.key()) == key) return it.value();
    return nullJson();
}

// Demanding 16 characters of a keeps two empty or equally truncated names from matching; b needs
// no check of its own, as equal texts have equal lengths.
bool sameWwnText(const std::string &a, const std::string &b) { return a.size() == 16 && lower(a) == lower(b); }

// Reading stops at the first character that is not a hex digit, and text without digits gives 0,
// so a caller that must tell "absent" from 0 has to test the text first.
uint32_t hexValue(const std::string &text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16)); }

// ---- the request, read only within its size ----

struct Request {
    // Points into the caller's buffer without owning it, so a Request is good only during the call
    // that made it. The size must be at least PREAMBLE, or payloadSize() would wrap; ctPassThru
    // checks that before filling it in.
    const unsigned char *bytes;
    size_t size;
    unsigned char gstype, subtype;
    uint16_t command;

    size_t payloadSize() const { return size - PREAMBLE; }
    const unsigned char *payload() const { return bytes + PREAMBLE; }
    // The offset is tested first so that the subtraction cannot wrap, and offset + length is never
    // formed, so a huge length cannot overflow. With a 12-byte payload, offset 8 and length 8 fail
    // because 8 > 12 - 8.
    bool has(size_t offset, size_t length) const { return offset <= payloadSize() && length <= payloadSize() - offset; }
    // The 8-byte name at payload offset 0 as 16 upper-case digits; empty when
    // the request is too short.
    std::string wwnAt(size_t offset) const {
        if (!has(offset, 8)) return std::string();
        HBA_WWN wwn;
        std::memcpy(wwn.wwn, payload() + offset, 8);
        return wwnText(wwn);
    }
};

// ---- the response, written only within the record ----

class Response {
public:
    // Starts as a complete accept with a zeroed payload, echoing the request's type and subtype. A
    // server therefore only appends its payload, and one that appends nothing has still accepted
    // the request.
    explicit Response(const Request &req) : record_(RECORD, 0), cursor_(0), overflow_(false) {
        record_[0] = 0x01;
        record_[4] = req.gstype;
        record_[5] = req.subtype;
        code(RESPONSE_ACCEPT);
    }
    // Can be called after part of an answer was written: the payload is zeroed, so nothing of it
    // stays behind the reject. The overflow mark is kept.
    void reject(unsigned reason, unsigned explanation) {
        code(RESPONSE_REJECT);
        record_[13] = static_cast<unsigned char>(reason);
        record_[14] = static_cast<unsigned char>(explanation);
        std::fill(record_.begin() + PREAMBLE, record_.end(), 0);
        cursor_ = 0;
    }
    // Takes the codes from a description object; a missing reason becomes REASON_UNABLE and a
    // missing explanation EXPL_NONE.
    void rejectWith(const json &codes) {
        reject(static_cast<unsigned>(numberField(codes, "reason", REASON_UNABLE)),
               static_cast<unsigned>(numberField(codes, "explanation", EXPL_NONE)));
    }
    bool overflow() const { return overflow_; }
    const std::vector<unsigned char> &record() const { return record_; }

    void bytes(const unsigned char *data, size_t length) {
        // The cursor never passes PAYLOAD, so the subtraction cannot wrap. Overflow is sticky:
        // once a piece did not fit, later and shorter ones are dropped too, so the payload never
        // has a gap. Servers write without checking, and ctPassThru looks at the mark once at the
        // end.
        if (overflow_ || length > PAYLOAD - cursor_) {
            overflow_ = true;
            return;
        }
        std::copy(data, data + length, record_.begin() + PREAMBLE + cursor_);
        cursor_ += length;
    }
    void u8(unsigned v) {
        unsigned char b = static_cast<unsigned char>(v);
        bytes(&b, 1);
    }
    // Most significant byte first, whatever the host's byte order: 0x00010203 is written as 00 01
    // 02 03.
    void u32(uint32_t v) {
        unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        bytes(b, 4);
    }
    void zeros(size_t n) {
        static const unsigned char z[8] = {0};
        // Works in pieces of up to 8 bytes, so 20 zeros go out as 8, 8 and 4. The count falls even
        // when bytes() drops a piece, so the loop ends after an overflow as well.
        while (n > 0) {
            size_t k = n < sizeof z ? n : sizeof z;
            bytes(z, k);
            n -= k;
        }
    }
    void wwn(const std::string &text) {
        HBA_WWN w;
        // The result of parseWwn is ignored, so the clear makes sure that defined bytes are sent
        // for bad text. Eight bytes are appended either way, which keeps the entries after it in
        // place.
        std::memset(&w, 0, sizeof w);
        parseWwn(text, &w);
        bytes(w.wwn, 8);
    }
    // A name field: the length word, then the text padded with zero bytes.
    void name(const std::string &text) {
        // The length is cut before it is written, so the length byte and the text that follows
        // agree.
        const size_t length = text.size() > MAX_WIRE_NAME ? MAX_WIRE_NAME : text.size();
        u8(static_cast<unsigned>(length));
        zeros(NAME_LENGTH_WORD_SIZE - 1);
        bytes(reinterpret_cast<const unsigned char *>(text.data()), length);
        // ctNameFieldSize counts the whole field, length word included, so both the word and the
        // text are taken off to get the padding. PayloadReader::name() relies on the same size to
        // find what follows the field.
        zeros(ctNameFieldSize(static_cast<int>(length)) - NAME_LENGTH_WORD_SIZE - length);
    }

private:
    void code(uint16_t value) {
        record_[8] = static_cast<unsigned char>(value >> 8);
        record_[9] = static_cast<unsigned char>(value);
    }
    std::vector<unsigned char> record_;
    size_t cursor_;
    bool overflow_;
};

// ---- the fabric of an adapter ----

// The fabric of the adapter's first port that names one.
const json *fabricOf(const json &adapter, std::string *fabricName) {
    // The first port with a fabric name decides: when the description has no such fabric the
    // result is null, and later ports are not tried. fabricName is set only on success, and the
    // pointer leads into the description.
    for (const json &port : arrayField(adapter, "ports")) {
        std::string name = textField(port, "fabric");
        if (name.empty()) continue;
        const json &fabric = field(field(description(), "fabrics"), name.c_str());
        if (!fabric.is_object()) return nullptr;
        *fabricName = name;
        return &fabric;
    }
    return nullptr;
}

// ---- Zone Server state, kept beside the library so it outlives an unload ----

std::string statePath() { return libraryPath() + ".state.json"; }

// A missing file and one that does not hold a JSON object both read as no state. The parse is told
// not to throw; on bad text it returns a discarded value, which is not an object.
json readState() {
    std::ifstream in(statePath(), std::ios::binary);
    if (!in) return json::object();
    std::stringstream text;
    text << in.rdbuf();
    json state = json::parse(text.str(), nullptr, false);
    return state.is_object() ? state : json::object();
}

bool writeState(const json &state) {
    std::string tmp = statePath() + ".tmp";
    {
        // The inner block ends the stream's life before the rename, so the file is closed by then.
        // Writing beside the target and renaming means that a reader finds either the old state or
        // the new one, not a half-written file.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << state.dump(2);
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), statePath().c_str()) == 0;
}

// The active zone set: the state file's once an activation or deactivation
// was accepted, else the description's. Null when none is active.
json activeZoneSet(const std::string &fabricName, const json &zoneServer) {
    // Returned by value because the state it may come from is local to this call.
    json state = readState();
    const json &fabric = field(field(state, "fabrics"), fabricName.c_str());
    // Tests that the key exists, not that it holds a zone set: a stored null records a
    // deactivation and must win over the description's active set, which would otherwise come
    // back.
    if (fabric.is_object() && fabric.contains("active")) return fabric["active"];
    return field(zoneServer, "active");
}

bool storeActiveZoneSet(const std::string &fabricName, const json &zoneSet) {
    // The whole state is read first so that the entries of other fabrics survive the write; only
    // this fabric's entry is replaced. Indexing a missing "fabrics" creates a null, which the next
    // line turns into an object.
    json state = readState();
    if (!state["fabrics"].is_object()) state["fabrics"] = json::object();
    state["fabrics"][fabricName] = {{"active", zoneSet}};
    return writeState(state);
}

// ---- zone set wire layout ----

void putMember(Response &rsp, const json &member) {
    // Accepts an object with "type" and "id", or text in one of three forms: "domain~port" in
    // decimal, "^address" in hex, or a WWN. Anything else goes out as type 1 with a zero
    // identifier, so the number of entries still matches the count written before them.
    unsigned char id[CT_ZONE_MEMBER_ID_SIZE] = {0};
    unsigned type = 1;
    if (member.is_object()) {
        type = static_cast<unsigned>(numberField(member, "type"));
        // The bytes are placed from the front of the identifier; a shorter id is padded with zeros
        // and a longer one is cut.
        std::vector<unsigned char> raw;
        if (parseHex(textField(member, "id"), &raw))
            for (size_t i = 0; i < raw.size() && i < sizeof id; ++i) id[i] = raw[i];
    } else if (member.is_string()) {
        std::string text = member.get<std::string>();
        size_t tilde = text.find('~');
        if (tilde != std::string::npos) {
            type = 2;
            // The port takes two bytes, high one first: "4~258" gives 04 01 02, as 258 is 0x0102.
            unsigned long domain = std::strtoul(text.substr(0, tilde).c_str(), nullptr, 10);
            unsigned long port = std::strtoul(text.substr(tilde + 1).c_str(), nullptr, 10);
            id[0] = static_cast<unsigned char>(domain);
            id[1] = static_cast<unsigned char>(port >> 8);
            id[2] = static_cast<unsigned char>(port);
        } else if (!text.empty() && text[0] == '^') {
            type = 3;
            // The 24-bit address fills bytes 1 to 3 and leaves byte 0 zero: "^10200" gives 00 01
            // 02 00.
            uint32_t address = hexValue(text.substr(1));
            id[1] = static_cast<unsigned char>(address >> 16);
            id[2] = static_cast<unsigned char>(address >> 8);
            id[3] = static_cast<unsigned char>(address);
        } else {
            HBA_WWN wwn;
            if (parseWwn(text, &wwn)) std::memcpy(id, wwn.wwn, CT_WWN_SIZE);
        }
    }
    rsp.u8(type);
    // Fills the space between the type byte and the identifier, so that the identifier takes the
    // last bytes of the entry, where decodeZoneSet reads it.
    rsp.zeros(CT_ZONE_MEMBER_SIZE - CT_ZONE_MEMBER_ID_SIZE - 1);
    rsp.bytes(id, CT_ZONE_MEMBER_ID_SIZE);
}

// Writes the layout that decodeZoneSet reads: a name, a zone count, then for each zone a name, a
// member count and the members. The two must change together.
void putZoneSet(Response &rsp, const json &zoneSet) {
    rsp.name(textField(zoneSet, "name"));
    const json &zones = arrayField(zoneSet, "zones");
    rsp.u32(static_cast<uint32_t>(zones.size()));
    for (const json &zone : zones) {
        rsp.name(textField(zone, "name"));
        const json &members = arrayField(zone, "members");
        rsp.u32(static_cast<uint32_t>(members.size()));
        for (const json &member : members) putMember(rsp, member);
    }
}

// Sequential reading of a request payload; every read is checked.
class PayloadReader {
public:
    // A failed read clears ok_ for good and returns a zero, null or empty value, so a caller may
    // do several reads and test ok() once before using the results.
    explicit PayloadReader(const Request &req) : req_(req), at_(0), ok_(true) {}
    bool ok() const { return ok_; }
    uint32_t u32() {
        if (!need(4)) return 0;
        const unsigned char *p = req_.payload() + at_;
        at_ += 4;
        // Only the first byte needs the cast: shifted by 24 it could exceed an int, while the
        // other three cannot.
        return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    }
    const unsigned char *take(size_t n) {
        if (!need(n)) return nullptr;
        const unsigned char *p = req_.payload() + at_;
        at_ += n;
        return p;
    }
    std::string name() {
        const unsigned char *word = take(NAME_LENGTH_WORD_SIZE);
        if (!word) return std::string();
        size_t length = word[0];
        // Takes the padding along with the text, so the next read starts right after the field.
        const unsigned char *text = take(ctNameFieldSize(word[0]) - NAME_LENGTH_WORD_SIZE);
        if (!text) return std::string();
        // A zero byte ends the text, as a reader of the field would see it.
        return std::string(reinterpret_cast<const char *>(text), strnlen(reinterpret_cast<const char *>(text), length));
    }
    // At most as many entries as the rest of the payload can hold.
    bool countFits(uint32_t count, size_t minEntry) {
        // Divides what is left instead of multiplying the count, which could overflow. With 100
        // bytes left and entries of at least 12, a count of 9 fails at once, before a loop runs on
        // a number taken from the request. minEntry must not be 0.
        if (ok_ && count > (req_.payloadSize() - at_) / minEntry) ok_ = false;
        return ok_;
    }

private:
    bool need(size_t n) {
        if (!ok_ || !req_.has(at_, n)) ok_ = false;
        return ok_;
    }
    const Request &req_;
    size_t at_;
    bool ok_;
};

std::string hexBytes(const unsigned char *p, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        text += digits[p[i] >> 4];
        text += digits[p[i] & 15];
    }
    return text;
}

// The reverse of putMember, giving the text forms a description uses: type 2 with 04 01 02 becomes
// "4~258", and type 3 with 00 01 02 00 becomes "^10200". Other types keep their number and raw
// identifier in an object, so that they can be written out again unchanged.
json memberFromWire(unsigned type, const unsigned char *id) {
    char text[32];
    switch (type) {
    case 1:
        return hexBytes(id, CT_ZONE_MEMBER_ID_SIZE);
    case 2:
        std::snprintf(text, sizeof text, "%u~%u", id[0], (id[1] << 8) | id[2]);
        return std::string(text);
    case 3:
        std::snprintf(text, sizeof text, "^%x", (id[1] << 16) | (id[2] << 8) | id[3]);
        return std::string(text);
    default:
        return json{{"type", type}, {"id", hexBytes(id, CT_ZONE_MEMBER_ID_SIZE)}};
    }
}

// The zone set of an activation request; false when it does not fit the
// request's size.
bool decodeZoneSet(const Request &req, json *zoneSet) {
    PayloadReader rd(req);
    json result = {{"name", rd.name()}, {"zones", json::array()}};
    uint32_t zones = rd.u32();
    // The result can be ignored here because the loop condition tests ok() before the first zone
    // is read.
    rd.countFits(zones, MIN_ZONE_SIZE);
    for (uint32_t z = 0; rd.ok() && z < zones; ++z) {
        json zone = {{"name", rd.name()}, {"members", json::array()}};
        uint32_t members = rd.u32();
        if (!rd.countFits(members, CT_ZONE_MEMBER_SIZE)) break;
        for (uint32_t m = 0; m < members; ++m) {
            const unsigned char *entry = rd.take(CT_ZONE_MEMBER_SIZE);
            // Leaves only the member loop; the reader is no longer ok by then, which also ends the
            // zone loop and makes the function return false.
            if (!entry) break;
            zone["members"].push_back(memberFromWire(entry[0], entry + CT_ZONE_MEMBER_SIZE - CT_ZONE_MEMBER_ID_SIZE));
        }
        result["zones"].push_back(std::move(zone));
    }
    // Bytes after the last zone are not an error. The output is set only on success, so a refused
    // request leaves it as it was.
    if (!rd.ok()) return false;
    *zoneSet = std::move(result);
    return true;
}

// ---- the servers ----

const json *elementByName(const json &fabric, const std::string &name) {
    // Returns the first match, as a pointer into the description. An empty name, which wwnAt gives
    // for a short request, matches nothing.
    for (const json &element : arrayField(fabric, "elements"))
        if (!name.empty() && sameWwnText(textField(element, "name"), name)) return &element;
    return nullptr;
}

void configurationServer(const Request &req, const json &fabric, Response &rsp) {
    // Answered ahead of the other commands because it takes no name, so the size check below must
    // not apply to it.
    if (req.command == 0x0101) {  // GIEL
        const json &reject = field(fabric, "giel_reject");
        if (reject.is_object()) return rsp.rejectWith(reject);
        const json &elements = arrayField(fabric, "elements");
        // The count, then 12 bytes per element: the name, three zeros and the type.
        rsp.u32(static_cast<uint32_t>(elements.size()));
        for (const json &element : elements) {
            rsp.wwn(textField(element, "name"));
            rsp.zeros(3);
            rsp.u8(static_cast<unsigned>(numberField(element, "type")));
        }
        return;
    }
    // Sorts out unsupported commands before the size is checked, so they get REASON_NOT_SUPPORTED
    // even with a short payload. The null key for 0x0124 is never used as a key: that command
    // returns before the look-up.
    const char *rejectKey;
    switch (req.command) {
    case 0x0112: rejectKey = "gdid_reject"; break;
    case 0x0114: rejectKey = "gfn_reject"; break;
    case 0x0118: rejectKey = "gpl_reject"; break;
    case 0x0124: rejectKey = nullptr; break;
    default: return rsp.reject(REASON_NOT_SUPPORTED, EXPL_NONE);
    }
    if (!req.has(0, 8)) return rsp.reject(REASON_INVALID_SIZE, EXPL_NONE);
    std::string name = req.wwnAt(0);
    // Looks the name up among the keys of "attached" rather than among the elements. When two keys
    // differ only in case, the later one is taken.
    if (req.command == 0x0124) {  // GAPNL
        const json &attached = field(fabric, "attached");
        const json *ports = nullptr;
        if (attached.is_object())
            for (auto it = attached.begin(); it != attached.end(); ++it)
                if (sameWwnText(it.key(), name) && it.value().is_array()) ports = &it.value();
        if (!ports) return rsp.reject(REASON_UNABLE, EXPL_INVALID_NAME);
        rsp.u32(static_cast<uint32_t>(ports->size()));
        // An entry that is not text still takes its 8 bytes, so the list stays as long as its
        // count says.
        for (const json &port : *ports) rsp.wwn(port.is_string() ? port.get<std::string>() : std::string());
        return;
    }
    const json *element = elementByName(fabric, name);
    if (!element) return rsp.reject(REASON_UNABLE, EXPL_INVALID_NAME);
    const json &reject = field(*element, rejectKey);
    if (reject.is_object()) return rsp.rejectWith(reject);
    // The first switch let only three commands come this far, so the default case can stand for
    // 0x0118.
    switch (req.command) {
    case 0x0112:  // GDID: the domain in byte 1 of the word
        rsp.u8(0);
        rsp.u8(static_cast<unsigned>(numberField(*element, "domain")));
        rsp.zeros(2);
        break;
    case 0x0114:  // GFN
        rsp.wwn(textField(*element, "fabric_name"));
        break;
    default: {  // GPL
        const json &ports = arrayField(*element, "ports");
        // Here too an entry is 12 bytes: the port name, a zero byte and three one-byte types.
        rsp.u32(static_cast<uint32_t>(ports.size()));
        for (const json &port : ports) {
            rsp.wwn(textField(port, "name"));
            rsp.u8(0);
            rsp.u8(static_cast<unsigned>(numberField(port, "module_type")));
            rsp.u8(static_cast<unsigned>(numberField(port, "tx_type")));
            rsp.u8(static_cast<unsigned>(numberField(port, "port_type")));
        }
    }
    }
}

void nameServer(const Request &req, const json &fabric, Response &rsp) {
    const json &entries = arrayField(fabric, "name_server");
    if (req.command == 0x0121) {  // GID_PN
        if (!req.has(0, 8)) return rsp.reject(REASON_INVALID_SIZE, EXPL_NONE);
        std::string name = req.wwnAt(0);
        for (const json &entry : entries) {
            if (!sameWwnText(textField(entry, "port_name"), name)) continue;
            uint32_t id = hexValue(textField(entry, "port_id"));
            // The mask keeps the top byte of the word zero: "010200" is sent as 00 01 02 00.
            rsp.u32(id & 0xFFFFFFu);
            return;
        }
        return rsp.reject(REASON_UNABLE, EXPL_NOT_REGISTERED);
    }
    if (req.command == 0x0113) {  // GNN_ID
        if (!req.has(0, 4)) return rsp.reject(REASON_INVALID_SIZE, EXPL_NONE);
        const unsigned char *p = req.payload();
        // The first byte of the word is ignored; the identifier is the lower 24 bits.
        uint32_t id = (p[1] << 16) | (p[2] << 8) | p[3];
        for (const json &entry : entries) {
            std::string text = textField(entry, "port_id");
            // Without the test for empty text, an entry that has no "port_id" would read as 0 and
            // answer a request for identifier 0.
            if (text.empty() || hexValue(text) != id) continue;
            rsp.wwn(textField(entry, "node_name"));
            return;
        }
        return rsp.reject(REASON_UNABLE, EXPL_NOT_REGISTERED);
    }
    rsp.reject(REASON_NOT_SUPPORTED, EXPL_NONE);
}

void zoneServer(const Request &req, const std::string &fabricName, const json &fabric, Response &rsp) {
    const json &zs = field(fabric, "zone_server");
    // Comes before the command is looked at, so even unsupported commands get these codes.
    const json &rejectAll = field(zs, "reject_all");
    if (rejectAll.is_object()) return rsp.rejectWith(rejectAll);
    const json &zoneSets = arrayField(zs, "zone_sets");
    switch (req.command) {
    case 0x0112:  // zone set names, each with its number of zones
        rsp.u32(static_cast<uint32_t>(zoneSets.size()));
        for (const json &zoneSet : zoneSets) {
            rsp.name(textField(zoneSet, "name"));
            rsp.u32(static_cast<uint32_t>(arrayField(zoneSet, "zones").size()));
        }
        return;
    case 0x0115: {
        json active = activeZoneSet(fabricName, zs);
        if (!active.is_object()) return rsp.reject(REASON_UNABLE, EXPL_NO_ACTIVE);
        return putZoneSet(rsp, active);
    }
    // Described zone sets are searched first, then the active one, because an activation may have
    // stored a set that the description does not list. A name found in both places is answered
    // from the description.
    case 0x0116: {
        PayloadReader rd(req);
        std::string name = rd.name();
        if (!rd.ok()) return rsp.reject(REASON_INVALID_SIZE, EXPL_NONE);
        for (const json &zoneSet : zoneSets)
            if (textField(zoneSet, "name") == name) return putZoneSet(rsp, zoneSet);
        json active = activeZoneSet(fabricName, zs);
        if (active.is_object() && textField(active, "name") == name) return putZoneSet(rsp, active);
        return rsp.reject(REASON_UNABLE, EXPL_ZONE_SET_UNKNOWN);
    }
    case 0x0201: {
        const json &reject = field(zs, "activate_reject");
        if (reject.is_object()) return rsp.rejectWith(reject);
        json zoneSet;
        // Decoding ends before anything is stored, so a malformed request leaves the active set
        // alone. On success nothing is written to the response, which is already an accept.
        if (!decodeZoneSet(req, &zoneSet)) return rsp.reject(REASON_UNABLE, EXPL_INVALID_DEFINITION);
        if (!storeActiveZoneSet(fabricName, zoneSet)) return rsp.reject(REASON_UNABLE, EXPL_NONE);
        return;
    }
    case 0x0203: {
        const json &reject = field(zs, "deactivate_reject");
        if (reject.is_object()) return rsp.rejectWith(reject);
        // Stores a JSON null, after which 0x0115 answers EXPL_NO_ACTIVE. No active set is
        // required, so deactivating twice is accepted twice.
        if (!storeActiveZoneSet(fabricName, nullptr)) return rsp.reject(REASON_UNABLE, EXPL_NONE);
        return;
    }
    default:
        rsp.reject(REASON_NOT_SUPPORTED, EXPL_NONE);
    }
}

HBA_STATUS deliver(const unsigned char *record, size_t size, void *rsp, HBA_UINT32 rspSize) {
    // Clears the caller's room up to one record, so a raw answer shorter than that is followed by
    // zeros. Room beyond RECORD is left untouched, and a smaller buffer gets the start of the
    // record with an OK status.
    std::memset(rsp, 0, rspSize < RECORD ? rspSize : RECORD);
    size_t n = size < rspSize ? size : rspSize;
    std::copy(record, record + n, static_cast<unsigned char *>(rsp));
    return HBA_STATUS_OK;
}

}  // namespace

HBA_STATUS ctPassThru(const json &adapter, const void *reqBuffer, HBA_UINT32 reqSize, void *rspBuffer,
                      HBA_UINT32 rspSize) {
    // The minimum size makes the header fields readable and keeps Request::payloadSize() from
    // wrapping.
    if (!reqBuffer || !rspBuffer || reqSize < PREAMBLE) return HBA_STATUS_ERROR_ARG;
    std::string fabricName;
    const json *fabric = fabricOf(adapter, &fabricName);
    // A port on no fabric has no servers to ask.
    if (!fabric) return HBA_STATUS_ERROR;

    Request req;
    req.bytes = static_cast<const unsigned char *>(reqBuffer);
    // Anything past one CT IU is not looked at.
    req.size = reqSize < RECORD ? reqSize : RECORD;
    req.gstype = req.bytes[4];
    req.subtype = req.bytes[5];
    req.command = static_cast<uint16_t>((req.bytes[8] << 8) | req.bytes[9]);

    // The description's overrides are tried from the strongest down: a forced HBA status, a raw
    // reply, a reject, and only then the servers. Their keys hold subtype and command but not the
    // type in byte 4, so they apply whatever that type is. A forced status returns without
    // touching the response buffer.
    const json &forced = byRequestKey(field(*fabric, "hba_status"), req.subtype, req.command);
    if (forced.is_number()) return static_cast<HBA_STATUS>(forced.get<int64_t>());

    const json &raw = byRequestKey(field(*fabric, "raw"), req.subtype, req.command);
    // The hex text stands for the record from its first byte, preamble included, and nothing is
    // filled in from the request. More than one record is cut; text that is not hex fails the
    // call.
    if (raw.is_string()) {
        std::vector<unsigned char> bytes;
        if (!parseHex(raw.get<std::string>(), &bytes)) return HBA_STATUS_ERROR;
        return deliver(bytes.data(), bytes.size() < RECORD ? bytes.size() : RECORD, rspBuffer, rspSize);
    }

    // From here on the call itself succeeds: a refusal by a server is told in the record, and the
    // status returned is still HBA_STATUS_OK.
    Response rsp(req);
    const json &reject = byRequestKey(field(*fabric, "reject"), req.subtype, req.command);
    if (reject.is_object()) {
        rsp.rejectWith(reject);
    } else if (req.gstype != GS_MANAGEMENT) {
        rsp.reject(REASON_NOT_SUPPORTED, EXPL_NONE);
    } else if (req.subtype == SUB_FCS) {
        configurationServer(req, *fabric, rsp);
    } else if (req.subtype == SUB_UNS) {
        nameServer(req, *fabric, rsp);
    } else if (req.subtype == SUB_FZS) {
        zoneServer(req, fabricName, *fabric, rsp);
    } else {
        rsp.reject(REASON_NOT_SUPPORTED, EXPL_NONE);
    }
    // An answer that would not fit one CT IU is refused rather than cut.
    if (rsp.overflow()) rsp.reject(REASON_UNABLE, EXPL_NONE);
    return deliver(rsp.record().data(), RECORD, rspBuffer, rspSize);
}

}  // namespace simhba
