/*
 * Converts short attribute texts and names into numbers, bit masks and small records, and a LUN
 * number to and from its 8-byte form. Fixed wordings go through constant name tables, searched by
 * bitsOfList for comma lists and by valueOfName for a single name; numbered names go through
 * strict decimal parsers. The parsers that return bool write their result only once the whole text
 * has passed, except that parseWwn zeroes its output first. No state is kept between calls, so
 * they may come in any order.
 */
#include "cxsfc_text.h"

#include <cstring>

namespace cxsfc {
namespace {

// A row with a null name ends a table; the searches have no count to stop at.
struct NameValue {
    const char *name;
    uint32_t value;
};

// Splits "a, b, c" and adds the value of every known name.
uint32_t bitsOfList(const std::string &text, const NameValue *table) {
    uint32_t bits = 0;
    size_t pos = 0;
    const std::string t = trimmed(text);
    // An empty text still makes one pass, with an empty item that matches no row. "1 Gbit, 4 Gbit"
    // splits into "1 Gbit" and " 4 Gbit" and gives 0x1 | 0x8 = 0x9.
    while (pos <= t.size()) {
        size_t end = t.find(',', pos);
        if (end == std::string::npos) end = t.size();
        std::string item = t.substr(pos, end - pos);
        size_t first = item.find_first_not_of(' ');
        item = first == std::string::npos ? std::string() : trimmed(item.substr(first));
        for (const NameValue *row = table; row->name != nullptr; ++row)
            if (item == row->name) bits |= row->value;
        pos = end + 1;
    }
    return bits;
}

// Unlike bitsOfList this compares the whole trimmed text, case included, without splitting at
// commas.
uint32_t valueOfName(const std::string &text, const NameValue *table, uint32_t unknown) {
    const std::string t = trimmed(text);
    for (const NameValue *row = table; row->name != nullptr; ++row)
        if (t == row->name) return row->value;
    return unknown;
}

// Takes digits only: a sign, a blank or an empty range fails. UINT64_MAX has 20 digits, so longer
// runs are refused at once, even if they start with zeros.
bool parseDecimal(const std::string &text, size_t begin, size_t end, uint64_t *value) {
    if (begin >= end || end - begin > 20) return false;
    uint64_t v = 0;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, because v * 10 + digit would wrap silently. With v =
        // 1844674407370955161 a digit 5 gives exactly UINT64_MAX and passes, while a digit 6 is
        // refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

// Parses in 64 bits first, so that 4294967296 is refused rather than cut to 0.
bool parseDecimal32(const std::string &text, size_t begin, size_t end, uint32_t *value) {
    uint64_t v = 0;
    if (!parseDecimal(text, begin, end, &v) || v > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string trimmed(const std::string &text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '\t' ||
                     text[n - 1] == '\0'))
        --n;
    return text.substr(0, n);
}

void copyText(char *field, size_t size, const std::string &text) {
    if (size == 0) return;
    memset(field, 0, size);
    const std::string t = trimmed(text);
    // A zero byte inside the text ends the copy there. With size 8 at most 7 bytes are copied, and
    // the zeroing above supplies the terminator.
    size_t n = strnlen(t.c_str(), t.size());
    if (n > size - 1) n = size - 1;
    memcpy(field, t.data(), n);
}

bool parseNumber(const std::string &text, uint64_t *value) {
    const std::string t = trimmed(text);
    size_t end = t.find(' ');
    if (end == std::string::npos) end = t.size();
    // At least one digit must follow the prefix: a bare "0x" takes the decimal path and fails at
    // the x. Sixteen digits fill 64 bits, so the shifts below lose none.
    if (end > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        if (end - 2 > 16) return false;
        uint64_t v = 0;
        for (size_t i = 2; i < end; ++i) {
            const int d = hexDigit(t[i]);
            if (d < 0) return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        *value = v;
        return true;
    }
    return parseDecimal(t, 0, end, value);
}

bool parseWwn(const std::string &text, HBA_WWN *wwn) {
    memset(wwn->wwn, 0, sizeof wwn->wwn);
    std::string t = trimmed(text);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    if (t.empty() || t.size() > 16) return false;
    uint64_t v = 0;
    for (char c : t) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    // Fills from the last byte backwards, which pads a short text with zeros in front: "a01" gives
    // six zero bytes, then 0x0a and 0x01.
    for (int i = 7; i >= 0; --i, v >>= 8) wwn->wwn[i] = static_cast<HBA_UINT8>(v & 0xff);
    return true;
}

// The bits do not rise with the speed (10 Gbit is 0x4, 4 Gbit is 0x8), so two results cannot be
// compared by size to find the faster port.
HBA_PORTSPEED parseSpeeds(const std::string &text) {
    // The kernel's speed bits are the FC-HBA ones.
    static const NameValue kSpeeds[] = {
        {"1 Gbit", 0x1},     {"2 Gbit", 0x2},     {"4 Gbit", 0x8},      {"10 Gbit", 0x4},     {"8 Gbit", 0x10},
        {"16 Gbit", 0x20},   {"32 Gbit", 0x40},   {"20 Gbit", 0x80},    {"40 Gbit", 0x100},   {"50 Gbit", 0x200},
        {"100 Gbit", 0x400}, {"25 Gbit", 0x800},  {"64 Gbit", 0x1000},  {"128 Gbit", 0x2000}, {"256 Gbit", 0x4000},
        {"Not Negotiated", 0x8000}, {nullptr, 0}};
    return bitsOfList(text, kSpeeds);
}

HBA_COS parseClasses(const std::string &text) {
    static const NameValue kClasses[] = {{"Class 1", 1u << 1}, {"Class 2", 1u << 2}, {"Class 3", 1u << 3},
                                         {"Class 4", 1u << 4}, {"Class 6", 1u << 6}, {nullptr, 0}};
    return bitsOfList(text, kClasses);
}

HBA_FC4TYPES parseFc4s(const std::string &text) {
    HBA_FC4TYPES types;
    memset(&types, 0, sizeof types);
    size_t pos = 0, index = 0;
    while (index < sizeof types.bits && pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n')) ++pos;
        size_t end = pos;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
        if (end == pos) break;
        uint64_t v = 0;
        // A token's position decides its byte, so a bad or too large one still advances index;
        // otherwise every later type would shift down by eight.
        if (parseNumber(text.substr(pos, end - pos), &v) && v <= 0xff) types.bits[index] = static_cast<HBA_UINT8>(v);
        ++index;
        pos = end;
    }
    return types;
}

HBA_PORTTYPE parsePortType(const std::string &text) {
    static const NameValue kTypes[] = {{"Unknown", HBA_PORTTYPE_UNKNOWN},
                                       {"Other", HBA_PORTTYPE_OTHER},
                                       {"Not Present", HBA_PORTTYPE_NOTPRESENT},
                                       {"NPort (fabric via point-to-point)", HBA_PORTTYPE_NPORT},
                                       {"NLPort (fabric via loop)", HBA_PORTTYPE_NLPORT},
                                       {"LPort (private loop)", HBA_PORTTYPE_LPORT},
                                       {"Point-To-Point (direct nport connection)", HBA_PORTTYPE_PTP},
                                       // a virtual port is an N_Port of its own
                                       {"NPIV VPORT", HBA_PORTTYPE_NPORT},
                                       {nullptr, 0}};
    return valueOfName(text, kTypes, HBA_PORTTYPE_UNKNOWN);
}

HBA_PORTSTATE parsePortState(const std::string &text) {
    // Blocked, Deleted and Not Present carry no I/O: offline to a caller.
    // Marginal still carries it.
    static const NameValue kStates[] = {
        {"Unknown", HBA_PORTSTATE_UNKNOWN},         {"Not Present", HBA_PORTSTATE_OFFLINE},
        {"Online", HBA_PORTSTATE_ONLINE},           {"Offline", HBA_PORTSTATE_OFFLINE},
        {"Blocked", HBA_PORTSTATE_OFFLINE},         {"Bypassed", HBA_PORTSTATE_BYPASSED},
        {"Diagnostics", HBA_PORTSTATE_DIAGNOSTICS}, {"Linkdown", HBA_PORTSTATE_LINKDOWN},
        {"Error", HBA_PORTSTATE_ERROR},             {"Loopback", HBA_PORTSTATE_LOOPBACK},
        {"Deleted", HBA_PORTSTATE_OFFLINE},         {"Marginal", HBA_PORTSTATE_ONLINE},
        {nullptr, 0}};
    return valueOfName(text, kStates, HBA_PORTSTATE_UNKNOWN);
}

HBA_FC4TYPES rolesToFc4s(const std::string &text) {
    // Bit of FC-4 TYPE t: byte (t / 32) * 4 + 3 - (t % 32) / 8, bit t % 8.
    enum : uint32_t { kIp = 1u << 0, kFcp = 1u << 1, kNvme = 1u << 2 };
    static const NameValue kRoles[] = {{"FCP Target", kFcp},          {"FCP Initiator", kFcp},
                                       {"FCP Dummy Initiator", kFcp}, {"IP Port", kIp},
                                       {"NVMe Initiator", kNvme},     {"NVMe Target", kNvme},
                                       {"NVMe Discovery", kNvme},     {nullptr, 0}};
    const uint32_t roles = bitsOfList(text, kRoles);
    HBA_FC4TYPES types;
    memset(&types, 0, sizeof types);
    // Type 0x08 goes to byte 0 * 4 + 3 - 1 = 2, bit 0; type 0x28 (40) to byte 1 * 4 + 3 - 1 = 6,
    // bit 0.
    auto set = [&types](unsigned type) { types.bits[(type / 32) * 4 + 3 - (type % 32) / 8] |= 1u << (type % 8); };
    if (roles & kIp) set(0x05);
    if (roles & kFcp) set(0x08);
    if (roles & kNvme) set(0x28);
    return types;
}

// Takes 16 bits at a time from the low end and stores each pair high byte first: LUN 0x00020001
// becomes 00 01 00 02 00 00 00 00, not its plain big-endian form.
void lunToFcLun(uint64_t lun, unsigned char fcLun[8]) {
    for (int i = 0; i < 8; i += 2) {
        fcLun[i] = static_cast<unsigned char>((lun >> 8) & 0xff);
        fcLun[i + 1] = static_cast<unsigned char>(lun & 0xff);
        lun >>= 16;
    }
}

uint64_t fcLunToLun(const unsigned char fcLun[8]) {
    uint64_t lun = 0;
    // Each byte is widened before its shift, which reaches 56 bits. The bytes 00 01 00 02 give
    // back 0x0001 | 0x0002 << 16 = 0x20001.
    for (int i = 0; i < 8; i += 2)
        lun |= (static_cast<uint64_t>(fcLun[i]) << ((i + 1) * 8)) | (static_cast<uint64_t>(fcLun[i + 1]) << (i * 8));
    return lun;
}

bool parseHctl(const std::string &name, Hctl *out) {
    size_t c1 = name.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : name.find(':', c1 + 1);
    size_t c3 = c2 == std::string::npos ? c2 : name.find(':', c2 + 1);
    // A missing colon hands npos on from c1 to c3, so one test covers all three; the other refuses
    // a fourth colon.
    if (c3 == std::string::npos || name.find(':', c3 + 1) != std::string::npos) return false;
    Hctl h;
    if (!parseDecimal32(name, 0, c1, &h.host) || !parseDecimal32(name, c1 + 1, c2, &h.channel) ||
        !parseDecimal32(name, c2 + 1, c3, &h.target) || !parseDecimal(name, c3 + 1, name.size(), &h.lun))
        return false;
    *out = h;
    return true;
}

bool parseRportName(const std::string &name, RportName *out) {
    static const char kPrefix[] = "rport-";
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
    const size_t begin = sizeof kPrefix - 1;
    const size_t colon = name.find(':', begin);
    // The dash is sought after the colon, since the prefix holds one too. In "rport-2:0-3" begin
    // is 6, colon 7 and dash 9.
    const size_t dash = colon == std::string::npos ? colon : name.find('-', colon + 1);
    if (dash == std::string::npos) return false;
    RportName r;
    if (!parseDecimal32(name, begin, colon, &r.host) || !parseDecimal32(name, colon + 1, dash, &r.channel) ||
        !parseDecimal32(name, dash + 1, name.size(), &r.number))
        return false;
    *out = r;
    return true;
}

bool isNumberedName(const std::string &name, const char *prefix) {
    const size_t n = strlen(prefix);
    uint64_t v = 0;
    // The prefix test must come first: it fails for a name shorter than the prefix, so name.size()
    // - n cannot wrap.
    return name.compare(0, n, prefix) == 0 && name.size() - n <= 10 && parseDecimal(name, n, name.size(), &v);
}

bool parseHostName(const std::string &name, uint32_t *hostNo) {
    // "host9999999999" has few enough digits for isNumberedName, but parseDecimal32 refuses it.
    // The 4 is the length of "host".
    return isNumberedName(name, "host") && parseDecimal32(name, 4, name.size(), hostNo);
}

// With '/' and '.' refused, the name cannot lead out of the folder it is joined to.
bool isDeviceNodeName(const std::string &name) {
    if (name.empty() || name.size() > 32 || name[0] < 'a' || name[0] > 'z') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace cxsfc
