#include "modified_utf8.h"

#include <cstdint>
#include <cstring>

size_t modifiedUtf8SequenceLength(const unsigned char *p) {
    auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (p[0] < 0x80) return 1;
    if ((p[0] & 0xE0) == 0xC0) {
        if (!continuation(p[1])) return 0;
        // Leads C0 and C1 can only write values below 0x80, which have a
        // one-byte form; C0 80 alone is allowed, as the form of NUL.
        if (p[0] < 0xC2 && !(p[0] == 0xC0 && p[1] == 0x80)) return 0;
        return 2;
    }
    if ((p[0] & 0xF0) == 0xE0) {
        if (!continuation(p[1]) || !continuation(p[2])) return 0;
        // E0 with a second byte below A0 writes a value below 0x800.
        if (p[0] == 0xE0 && p[1] < 0xA0) return 0;
        return 3;
    }
    return 0;
}

bool modifiedUtf8NeedsRepair(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    // Nearly every text is plain ASCII: its length is found by the C
    // library's fast scan, then eight bytes are tested at a time.
    const size_t length = strlen(text);
    size_t i = 0;
    for (uint64_t word; i + 8 <= length; i += 8) {
        memcpy(&word, p + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (p[i] != 0 && p[i] < 0x80) ++i;
    while (p[i] != 0) {
        const size_t n = modifiedUtf8SequenceLength(p + i);
        if (n == 0) return true;
        i += n;
    }
    return false;
}

std::string repairedUtf(const char *text) {
    if (!modifiedUtf8NeedsRepair(text)) return std::string();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    std::string out;
    for (size_t i = 0; p[i] != 0;) {
        size_t n = modifiedUtf8SequenceLength(p + i);
        if (n == 0) {
            out += '?';
            ++i;
        } else {
            out.append(text + i, n);
            i += n;
        }
    }
    return out;
}

bool copyFieldText(char *out, const unsigned char *field, size_t size) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
    uint64_t bits = 0;
    size_t n = 0;
    for (uint64_t word; n + 8 <= size; n += 8) {
        memcpy(&word, field + n, sizeof word);
        if (((word - kOnes) & ~word & kHighs) != 0) break;  // a zero byte among them
        memcpy(out + n, &word, sizeof word);
        bits |= word;
    }
    for (; n < size && field[n] != 0; ++n) {
        out[n] = static_cast<char>(field[n]);
        bits |= field[n];
    }
    out[n] = '\0';
    return (bits & kHighs) == 0;
}
