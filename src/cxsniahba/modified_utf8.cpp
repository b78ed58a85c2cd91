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

namespace {

// Eight (or four) bytes of a field at a time, in memory order whatever the
// host's byte order.
template <typename Word>
struct WordBytes {
    static constexpr Word kLow7 = static_cast<Word>(0x7F7F7F7F7F7F7F7FULL);
    static constexpr Word kHighs = static_cast<Word>(0x8080808080808080ULL);
    static constexpr unsigned kBits = 8 * sizeof(Word);
    // 0x80 in each byte that is zero, 0 in the others; exact, since no
    // carry passes from one byte to the next.
    static Word zeros(Word w) { return static_cast<Word>(~(((w & kLow7) + kLow7) | w | kLow7)); }
    // The memory-order index of the first byte flagged in a nonzero mask.
    static unsigned first(Word flags) {
        const unsigned bit = sizeof(Word) == 8 ? ctz64(flags) : ctz32(static_cast<uint32_t>(flags));
        return bit / 8;
    }
    // The first k bytes (memory order) of a word, k below sizeof(Word).
    static Word head(unsigned k) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return k == 0 ? 0 : static_cast<Word>(~Word{0} << (kBits - 8 * k));
#else
        return static_cast<Word>((Word{1} << (8 * k)) - 1);
#endif
    }

private:
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    static unsigned ctz64(uint64_t v) { return static_cast<unsigned>(__builtin_clzll(v)); }
    static unsigned ctz32(uint32_t v) { return static_cast<unsigned>(__builtin_clz(v)); }
#else
    static unsigned ctz64(uint64_t v) { return static_cast<unsigned>(__builtin_ctzll(v)); }
    static unsigned ctz32(uint32_t v) { return static_cast<unsigned>(__builtin_ctz(v)); }
#endif
};

// copyFieldText for size >= sizeof(Word): whole words, then the field's
// last word read again where it overlaps the words done (none of whose
// bytes is zero), so no byte is handled alone.
template <typename Word>
bool copyFieldWords(char *out, const unsigned char *field, size_t size) {
    using W = WordBytes<Word>;
    constexpr size_t kSize = sizeof(Word);
    Word bits = 0;
    size_t n = 0;
    for (;;) {
        if (n + kSize > size) {
            if (n == size) break;
            n = size - kSize;
        }
        Word word;
        memcpy(&word, field + n, kSize);
        memcpy(out + n, &word, kSize);  // n + kSize <= size: within out's size + 1
        const Word zeros = W::zeros(word);
        if (zeros != 0) {
            const unsigned z = W::first(zeros);
            out[n + z] = '\0';
            return ((bits | (word & W::head(z))) & W::kHighs) == 0;
        }
        bits |= word;
        n += kSize;
    }
    out[size] = '\0';
    return (bits & W::kHighs) == 0;
}

}  // namespace

bool copyFieldText(char *out, const unsigned char *field, size_t size) {
    if (size >= 8) return copyFieldWords<uint64_t>(out, field, size);
    if (size >= 4) return copyFieldWords<uint32_t>(out, field, size);
    unsigned char bits = 0;
    size_t n = 0;
    for (; n < size && field[n] != 0; ++n) {
        out[n] = static_cast<char>(field[n]);
        bits |= field[n];
    }
    out[n] = '\0';
    return bits < 0x80;
}
