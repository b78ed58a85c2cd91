// Attribute texts of the kernel's FC transport class turned into HBA API
// values, and the Linux LUN number in its 8-byte FC form. Every function
// takes the text as read (a trailing line end is allowed) and never reads
// past it; a text it does not know gives the "unknown" value named below.
#ifndef CXSFC_TEXT_H
#define CXSFC_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "snia/hbaapi.h"

namespace cxsfc {

// The text without trailing line ends, blanks and zero bytes.
std::string trimmed(const std::string &text);

// Copies text into a fixed field, cut to size - 1 and always terminated;
// the whole field is zeroed first.
void copyText(char *field, size_t size, const std::string &text);

inline bool sameWwn(const HBA_WWN &a, const HBA_WWN &b) {
    for (int i = 0; i < 8; ++i)
        if (a.wwn[i] != b.wwn[i]) return false;
    return true;
}

// "0x1000020000000a01" (the "0x" may be missing): the 8 bytes, most
// significant first. False (wwn zeroed) for anything else.
bool parseWwn(const std::string &text, HBA_WWN *wwn);

// An unsigned number in C form ("0x000a01", "60", "2112 bytes": digits up to
// the first blank). False for an empty text, a non-digit or an overflow.
bool parseNumber(const std::string &text, uint64_t *value);

// "10 Gbit", "1 Gbit, 2 Gbit, 4 Gbit", "Not Negotiated": the FC-HBA speed
// bits (the kernel's own bit values). "unknown" and unknown names add 0.
HBA_PORTSPEED parseSpeeds(const std::string &text);

// "Class 2, Class 3": the class-of-service bits (bit n for class n);
// "unspecified" is 0.
HBA_COS parseClasses(const std::string &text);

// 32 hexadecimal bytes "0x00 0x00 0x01 ...": the FC-4 TYPE bitmap as the
// kernel keeps it (the same bit order as the HBA API record). Tokens past the
// 32nd are ignored; a missing or bad token leaves that byte 0.
HBA_FC4TYPES parseFc4s(const std::string &text);

HBA_PORTTYPE parsePortType(const std::string &text);    // unknown: HBA_PORTTYPE_UNKNOWN
HBA_PORTSTATE parsePortState(const std::string &text);  // unknown: HBA_PORTSTATE_UNKNOWN

// The FC-4 TYPEs of a remote port's roles ("FCP Target, FCP Initiator").
HBA_FC4TYPES rolesToFc4s(const std::string &text);

// A Linux LUN number and its 8-byte FC LUN, both ways, as the kernel's
// int_to_scsilun and scsilun_to_int do (two bytes per addressing level).
void lunToFcLun(uint64_t lun, unsigned char fcLun[8]);
uint64_t fcLunToLun(const unsigned char fcLun[8]);

// "H:C:T:L" of a SCSI device folder. False unless exactly four decimal
// numbers (the first three below 2^32).
struct Hctl {
    uint32_t host = 0, channel = 0, target = 0;
    uint64_t lun = 0;
};
bool parseHctl(const std::string &name, Hctl *out);

// "rport-H:C-N" of a remote port. False for any other name.
struct RportName {
    uint32_t host = 0, channel = 0, number = 0;
};
bool parseRportName(const std::string &name, RportName *out);

// "hostN" of a SCSI host. False for any other name.
bool parseHostName(const std::string &name, uint32_t *hostNo);

// A name of the form PREFIX followed by decimal digits only ("sg3").
bool isNumberedName(const std::string &name, const char *prefix);
// A device node name that is safe to put under the device root: a lower-case
// letter, then lower-case letters and digits, at most 32 ("sda", "sr0").
bool isDeviceNodeName(const std::string &name);

}  // namespace cxsfc

#endif
