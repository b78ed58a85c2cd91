// Texts of values that need no table and write no trace: the one WWN
// formatter, WWN comparison and copy, decimal digits without printf, and
// the reading of one hexadecimal digit. The lowest layer of the utilities:
// it depends on nothing of the library.
#ifndef CXSNIAHBA_SNIA_UTIL_FORMAT_H
#define CXSNIAHBA_SNIA_UTIL_FORMAT_H

#include <cstdint>
#include <cstring>

#include "snia/hbaapi.h"

// The one WWN formatter: the 8 bytes in storage order as 16 hexadecimal
// digits, two a byte, no separators, upper case unless lowerCase, and a
// terminator; text holds WWN_TEXT_SIZE bytes. Returns text.
enum { WWN_TEXT_SIZE = 17 };
char *formatWWN(char *text, const unsigned char *bytes, bool lowerCase = false);
// Texts the publishers make for every unit, without the cost of a printf
// call; each gives the bytes of the printf form named. Both return the
// terminator's position.
enum { DECIMAL_TEXT_SIZE = 21 };  // "%lld" of any 64-bit value and a terminator
char *formatLongDecimal(char *text, long long value);  // "%lld"
// "%lld"; values below 1000 (device types, SCSI addresses, unit numbers:
// most of a unit's numbers) are written inline.
inline char *formatDecimal(char *text, long long value) {
    if (value >= 0 && value < 1000) {
        const unsigned v = static_cast<unsigned>(value);
        if (v >= 100) *text++ = static_cast<char>('0' + v / 100);
        if (v >= 10) *text++ = static_cast<char>('0' + v / 10 % 10);
        *text++ = static_cast<char>('0' + v % 10);
        *text = '\0';
        return text;
    }
    return formatLongDecimal(text, value);
}
// "%3.0f" of value; text holds 64 bytes. The Linux timer's reading, a
// positive zero, is written inline.
void formatTimedMicros(char *text, double value);
inline void formatWholeMicros(char *text, double value) {
    if (value == 0.0 && !__builtin_signbit(value)) {
        memcpy(text, "  0", 4);
        return;
    }
    formatTimedMicros(text, value);
}
uint8_t sameWWN(HBA_WWN a, HBA_WWN b);
uint8_t copyWWN(HBA_WWN src, HBA_WWN *dst);
// 0..15 for a hexadecimal digit of either case, 16 for any other character.
uint8_t asciiHexCharToNum(char c);

#endif
