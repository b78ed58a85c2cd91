// Value texts without tables or trace: WWNs, decimal digits, hex digits.
#include "snia_util_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

char *formatWWN(char *text, const unsigned char *bytes, bool lowerCase) {
    const char *digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    text[16] = '\0';
    return text;
}

char *formatLongDecimal(char *text, long long value) {
    // The magnitude in unsigned arithmetic: the most negative value has no
    // positive counterpart.
    unsigned long long rest = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
    if (value < 0) *text++ = '-';
    // Counted first (from the bit length, then one comparison), then written
    // from the end: every unit publishes several numbers, one of them ten
    // digits long.
    static const unsigned long long kPowers[20] = {1ull,
                                                   10ull,
                                                   100ull,
                                                   1000ull,
                                                   10000ull,
                                                   100000ull,
                                                   1000000ull,
                                                   10000000ull,
                                                   100000000ull,
                                                   1000000000ull,
                                                   10000000000ull,
                                                   100000000000ull,
                                                   1000000000000ull,
                                                   10000000000000ull,
                                                   100000000000000ull,
                                                   1000000000000000ull,
                                                   10000000000000000ull,
                                                   100000000000000000ull,
                                                   1000000000000000000ull,
                                                   10000000000000000000ull};
    const unsigned bitLength = 64u - static_cast<unsigned>(__builtin_clzll(rest | 1u));
    const unsigned guess = (bitLength * 1233u) >> 12;  // floor(log10(2^bitLength)), at most 19
    size_t n = guess + (rest >= kPowers[guess] ? 1u : 0u);
    if (n == 0) n = 1;  // zero
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char *end = text + n;
    *end = '\0';
    // Four digits a division while the rest is long; their two pairs in
    // 32-bit arithmetic.
    while (rest >= 10000) {
        const unsigned four = static_cast<unsigned>(rest % 10000);
        rest /= 10000;
        end -= 4;
        memcpy(end, kPairs + (four / 100) * 2, 2);
        memcpy(end + 2, kPairs + (four % 100) * 2, 2);
    }
    if (rest >= 100) {
        const unsigned pair = static_cast<unsigned>(rest % 100) * 2;
        rest /= 100;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    }
    if (rest >= 10) {
        *--end = kPairs[rest * 2 + 1];
        *--end = kPairs[rest * 2];
    } else {
        *--end = static_cast<char>('0' + rest);
    }
    return text + n;
}

void formatTimedMicros(char *text, double value) {
    // The timer's readings are whole microseconds (the Linux form's 0.0 is
    // written inline by formatWholeMicros): those are plain digits, padded
    // to three. Anything else (a fraction, a negative zero, a value beyond
    // the digits) goes to printf.
    if (value >= 0.0 && value < 1e15 && !std::signbit(value) && value == std::floor(value)) {
        char digits[DECIMAL_TEXT_SIZE];
        const size_t n = static_cast<size_t>(formatDecimal(digits, static_cast<long long>(value)) - digits);
        size_t pad = n < 3 ? 3 - n : 0;
        memset(text, ' ', pad);
        memcpy(text + pad, digits, n + 1);
        return;
    }
    snprintf(text, 64, "%3.0f", value);
}

uint8_t sameWWN(HBA_WWN a, HBA_WWN b) {
    for (int i = 0; i < 8; ++i)
        if (a.wwn[i] != b.wwn[i]) return 0;
    return 1;
}

uint8_t copyWWN(HBA_WWN src, HBA_WWN *dst) {
    if (dst != nullptr) memcpy(dst->wwn, src.wwn, sizeof src.wwn);
    return 1;
}

uint8_t asciiHexCharToNum(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 16;
}
