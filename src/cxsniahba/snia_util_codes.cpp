// HBA API, Fibre Channel and SCSI codes to the texts the host stores and
// shows, the traced WWN text, sense data and hexadecimal numbers from text.
#include "snia_util_codes.h"

#include <cstdio>
#include <cstring>

#include "snia_util_trace.h"
#include "wire_bytes.h"

// Turns numeric codes and bit masks into short texts by walking small tables that end in a marker
// row, and reads hexadecimal numbers back out of text. Single codes go through lookup, which
// supplies a fallback text; bit masks are tested row by row, and appendItem joins the matching
// texts in a buffer. The raw code is added to several of these texts once the trace flag reaches
// 7. The device type, port type and port state functions return static buffers, so a result lasts
// until the next call of the same function. Sense data is traced and judged, not turned into a
// returned text.
const char HbaNameUndefined[] = " ";
const char HbaNameQlogic[] = "QLogic";
const char HbaNameQlogic2[] = "qlogic";
const char HbaNameJni[] = "JNI";
const char HbaNameEmulex[] = "Emulex";
const char HbaNameTroika[] = "TROIKA";
const char HbaNameHp[] = "HP";
const char HbaNameAgilent[] = "Agilent";
const char HbaNameCnt[] = "CNT";
const char HbaNameAdaptec[] = "Adaptec";
const char HbaNameInterphase[] = "Interphase";
const char HbaNameSsb[] = "SSB";
const char HbaNameLSILogic[] = "LSI";
const char HbaNameUnknown[] = "???";
const char HbaStateUndefined[] = "Undefined";
const char HbaStateDiscoveryOn[] = "SNIA Discovery ON";
const char HbaStateDiscoveryOff[] = "SNIA Discovery OFF";

// "9" (TYPE 0x17) stands before "A" (TYPE 0x16): the published order.
const Fc4ListEntry fc4List[] = {
    {"1", 0x10, 1},      {"2", 0x20, 1},      {"3", 0x100, 1},     {"4", 0x200, 1},     {"5", 0x20000, 1},
    {"6", 0x40000, 1},   {"7", 0x80000, 1},   {"8", 0x200000, 1},  {"9", 0x800000, 1},  {"A", 0x400000, 1},
    {"B", 0x2000000, 1}, {"C", 0x4000000, 1}, {"D", 0x1, 2},       {"E", 0x2, 2},       {"F", 0x8, 2},
    {"G", 0x10, 2},      {"H", 0x1, 3},       {nullptr, 0, 0},
};

const CosListEntry cosList[] = {
    {"F", 0x1}, {"1", 0x2}, {"2", 0x4}, {"3", 0x8}, {"4", 0x10}, {"6", 0x40}, {nullptr, 0},
};

namespace {

// Relaxed order is enough: only the flag's own value matters here, and a changed level shows in
// the next text made.
bool rawValues() { return process.dflag.load(std::memory_order_relaxed) >= 7; }

// A code-to-text row; a null text ends a table.
struct CodeText {
    unsigned int code;
    const char *text;
};

// The end is found by the null text, not by code 0, because 0 is a real code in kScsiTypes.
const char *lookup(const CodeText *table, unsigned int code, const char *fallback) {
    for (; table->text != nullptr; ++table)
        if (table->code == code) return table->text;
    return fallback;
}

// Text, with " (%X)" of the raw code appended at dflag >= 7, in buf.
const char *withRawHex(char *buf, size_t size, const char *text, unsigned int code) {
    if (rawValues())
        snprintf(buf, size, "%s (%X)", text, code);
    else
        snprintf(buf, size, "%s", text);
    return buf;
}

// Appends text to out (size bytes), after ", " when out already holds an item.
void appendItem(char *out, size_t size, bool first, const char *text) {
    // The buffer must already hold a terminated text, since the new item goes at its end. A full
    // buffer drops the item, and a nearly full one gets it cut by snprintf, still terminated.
    size_t used = strnlen(out, size);
    if (used + 1 >= size) return;
    snprintf(out + used, size - used, "%s%s", first ? "" : ", ", text);
}

const CodeText kMfrTexts[] = {
    {1, HbaNameQlogic}, {2, HbaNameJni},     {3, HbaNameEmulex},      {4, HbaNameTroika},
    {5, HbaNameHp},     {6, HbaNameAgilent}, {7, HbaNameCnt},         {8, HbaNameAdaptec},
    {9, HbaNameSsb},    {10, HbaNameInterphase}, {11, HbaNameLSILogic}, {0, nullptr},
};

// Search order of getHbaMfrNumFromString; the first text found wins.
const CodeText kMfrSearch[] = {
    {1, HbaNameQlogic}, {1, HbaNameQlogic2}, {2, HbaNameJni},          {3, HbaNameEmulex},
    {4, HbaNameTroika}, {5, HbaNameHp},      {6, HbaNameAgilent},      {7, HbaNameCnt},
    {10, HbaNameInterphase}, {9, HbaNameSsb}, {11, HbaNameLSILogic},   {0, nullptr},
};

const CodeText kScsiTypes[] = {
    {0, "Direct-Access"},
    {1, "Sequencial-Access"},
    {2, "Printer"},
    {3, "Processor"},
    {4, "Write-Once"},
    {5, "CD-ROM"},
    {6, "Scanner"},
    {7, "Optical Memory"},
    {8, "Medium Changer"},
    {9, "Communications"},
    {10, "Graphics Arts Pre-Press (A)"},
    {11, "Graphics Arts Pre-Press (B)"},
    {12, "Storage Array Controller"},
    {13, "Enclosure Services"},
    {0, nullptr},
};

// Code 4 has no row and so comes out as "Unrecognized", while code 1 gives a blank.
const CodeText kPortTypes[] = {
    {1, " "},      {2, "Other Port Type"}, {3, "Port Not Present"}, {5, "NPORT"},  {6, "NLPORT"},
    {7, "FLPORT"}, {8, "FPORT"},           {9, "EPORT"},            {10, "GPORT"}, {20, "LPORT"},
    {21, "PTP"},   {0, nullptr},
};

const CodeText kPortStates[] = {
    {1, " "},     {2, "ONLINE"}, {3, "OFFLINE"},  {4, "BYPASSED"}, {5, "DIAGNOSTICS"},
    {6, "LINKDOWN"}, {7, "ERROR"}, {8, "LOOPBACK"}, {0, nullptr},
};

enum { SENSE_DUMP_MAX = SENSE_DATA_READ, SENSE_KEY_ILLEGAL_REQUEST = 5, SENSE_KEY_UNIT_ATTENTION = 6 };

}  // namespace

const char *hbaMfrNumToStr(uint8_t num) { return lookup(kMfrTexts, num, HbaNameUnknown); }

// Matches a name anywhere in the text, case-sensitively, which is why QLogic has two spellings in
// the table. Because the first row found wins, a text holding both "Emulex" and "HP" gives 3, not
// 5.
uint8_t getHbaMfrNumFromString(const char *text) {
    if (text == nullptr) return 12;
    for (const CodeText *row = kMfrSearch; row->text != nullptr; ++row)
        if (strstr(text, row->text) != nullptr) return static_cast<uint8_t>(row->code);
    return 12;
}

const char *hbaStateNumStr(uint8_t state) {
    switch (state) {
    case 1: return HbaStateDiscoveryOn;
    case 2: return HbaStateDiscoveryOff;
    default: return HbaStateUndefined;
    }
}

void makeWWN(char *text, HBA_WWN wwn, const char *label) {
    static const HBA_UINT8 zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    char digits[WWN_TEXT_SIZE];
    formatWWN(digits, wwn.wwn);
    // An all-zero WWN is stored as a single blank, but the trace below still prints its sixteen
    // zeros.
    snprintf(text, WWN_TEXT_SIZE, "%s", memcmp(wwn.wwn, zero, sizeof zero) == 0 ? " " : digits);
    dpout(2, "\tProcessing %s WWN: %s\n", label ? label : "", digits);
}

// Output texts of the three below are the callers' 256-byte buffers.
enum { CONVERT_TEXT_SIZE = 256 };

void getPortSpeed(char *text, HBA_UINT32 speed) {
    static const CodeText speeds[] = {{1, "1Gbps  "}, {2, "2Gbps  "}, {4, "10Gbps  "}, {0, nullptr}};
    snprintf(text, CONVERT_TEXT_SIZE, " ");
    // Items are passed as first so that no comma is put in; the trailing blanks of the speed texts
    // separate them. Speed 3 gives " 1Gbps  2Gbps  ", with "(3)" after it at dflag 7.
    if ((speed & 7u) == 0) appendItem(text, CONVERT_TEXT_SIZE, true, " ");
    for (const CodeText *row = speeds; row->text != nullptr; ++row)
        if (speed & row->code) appendItem(text, CONVERT_TEXT_SIZE, true, row->text);
    if (rawValues()) {
        char raw[16];
        snprintf(raw, sizeof raw, "(%X)", speed);
        appendItem(text, CONVERT_TEXT_SIZE, true, raw);
    }
}

void getFc4Type(char *text, HBA_FC4TYPES types) {
    // appendItem measures what the buffer holds, so it must start as an empty text.
    text[0] = '\0';
    bool first = true;
    for (uint8_t word = 1; word <= 3; ++word) {
        // Words count from 1 in the table, so word 2 starts at byte 4 of the type map; only the
        // first 12 bytes are looked at.
        const HBA_UINT8 *b = &types.bits[(word - 1) * 4];
        const uint32_t bits = getBe32(b);
        for (const Fc4ListEntry *row = fc4List; row->word != 0 || row->mask != 0; ++row) {
            // Matches come out in table order: word 1 equal to 0xC00000 gives "9, A".
            if (row->word != word || (row->mask & bits) == 0) continue;
            appendItem(text, CONVERT_TEXT_SIZE, first, row->code);
            first = false;
        }
    }
    if (first) snprintf(text, CONVERT_TEXT_SIZE, " ");
}

void getCOS(char *text, HBA_UINT32 cos) {
    // The labels are gathered apart from text because withRawHex prints them into text, and
    // snprintf must not read from the buffer it writes. A mask of 0xC gives "2, 3", or "2, 3 (C)"
    // at dflag 7.
    char labels[CONVERT_TEXT_SIZE] = "";
    bool first = true;
    for (const CosListEntry *row = cosList; row->label != nullptr; ++row) {
        if ((row->mask & cos) == 0) continue;
        appendItem(labels, sizeof labels, first, row->label);
        first = false;
    }
    if (first) snprintf(labels, sizeof labels, " ");
    withRawHex(text, CONVERT_TEXT_SIZE, labels, cos);
}

int ProcessRequestSenseData(const unsigned char *sense) {
    if (sense == nullptr) return -1;
    // Data is turned away only when both signs are missing: byte 2 is zero and the 0x70 bits of
    // byte 0 are not all set.
    if (sense[2] == 0 && (sense[0] & 0x70) != 0x70) {
        dpout(2, "\tSCSI Request Sense Data Not Valid (device non-SCSI or non-responsive).\n");
        return -1;
    }
    // Byte 7 counts the bytes that follow the first eight: 10 there means 18 in all. A count of
    // 255 would give 263 and is cut to 32, which bounds both the read and the dump buffer.
    unsigned int length = sense[7] + 8u;
    if (length > SENSE_DUMP_MAX) length = SENSE_DUMP_MAX;

    // 2 + 2 tabs, 2 hex digits a byte, a separator after each 8 bytes.
    char dump[64 + SENSE_DUMP_MAX * 3];
    int used = snprintf(dump, sizeof dump, "\tSCSI Request Sense Data:\n\t\t");
    for (unsigned int i = 0; i < length; ++i) {
        // snprintf returns the length it wanted, so used stays a valid offset only while nothing
        // is cut. The longest dump, 32 bytes, takes about 100 of the 160 characters.
        used += snprintf(dump + used, sizeof dump - used, "%02x", sense[i]);
        unsigned int n = i + 1;
        if (n % 16 == 0) {
            // No new row is begun after the last byte, so a dump of 16 or 32 bytes does not end in
            // an empty indented line.
            if (n != length) used += snprintf(dump + used, sizeof dump - used, "\n\t\t");
        } else if (n % 8 == 0) {
            used += snprintf(dump + used, sizeof dump - used, " ");
        }
    }
    dpout(2, "%s\n", dump);

    if (sense[2] == SENSE_KEY_ILLEGAL_REQUEST) {
        dpout(2, "\t\t(SCSI ILLEGAL REQUEST)\n");
        return -1;
    }
    // Unit attention is only traced and still returns 0, unlike an illegal request, which returns
    // -1.
    if (sense[2] == SENSE_KEY_UNIT_ATTENTION) dpout(2, "\t\t(UNIT ATTENTION -- Next Request May Work)\n");
    return 0;
}

const char *ScsiDeviceTypeString(uint8_t type) {
    static char text[80];
    return withRawHex(text, sizeof text, lookup(kScsiTypes, type, "Unknown"), type);
}

const char *PortTypeToStr(HBA_UINT32 type) {
    // Each of these three functions has a buffer of its own, so a port type and a port state can
    // be used together, but two port types cannot.
    static char text[80];
    return withRawHex(text, sizeof text, lookup(kPortTypes, type, "Unrecognized"), type);
}

const char *PortStateToStr(HBA_UINT32 state) {
    static char text[80];
    return withRawHex(text, sizeof text, lookup(kPortStates, state, "Unrecognized"), state);
}

unsigned int getUNumFromString(const char *text, unsigned int offset, unsigned int count) {
    const unsigned int maxDigits = 8;
    if (text == nullptr) return 0;
    // The caller's text may end before the offset: never step over its end.
    if (strnlen(text, offset) < offset) {
        dperr(2, "%s:Error: got number larger than hex digit (%X).\n", "getUNumFromString()", 16u);
        return 0;
    }
    unsigned int value = 0;
    // Eight hexadecimal digits fill 32 bits, so the cap keeps the value from overflowing when
    // count is larger.
    unsigned int digits = count < maxDigits ? count : maxDigits;
    for (unsigned int i = 0; i < digits; ++i) {
        uint8_t digit = asciiHexCharToNum(text[offset + i]);
        // The terminator is no hexadecimal digit either, so this also stops the read at the end of
        // the text. The digits read so far are kept: "0x1F" with offset 2 and count 4 gives 31. A
        // result of 0 can therefore mean either zero or nothing readable.
        if (digit > 15) {
            dperr(2, "%s:Error: got number larger than hex digit (%X).\n", "getUNumFromString()", 16u);
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}
