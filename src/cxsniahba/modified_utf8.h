// The repair of texts handed to the JVM: JNI takes modified UTF-8 and
// leaves anything else undefined, and vendor, device and fabric texts are
// not trusted to be it.
#ifndef CXSNIAHBA_MODIFIED_UTF8_H
#define CXSNIAHBA_MODIFIED_UTF8_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Length of the modified UTF-8 sequence starting at p (1, 2 or 3), or 0
// when the bytes there do not form one: a stray continuation byte, a
// four-byte form, a cut sequence, or an overlong form other than C0 80
// (which is how modified UTF-8 writes NUL). p points into a zero-terminated
// text; no byte after its terminator is read.
size_t modifiedUtf8SequenceLength(const unsigned char *p);

// True when a byte of the zero-terminated text is not part of a modified
// UTF-8 sequence. Plain ASCII, nearly every text, is passed over in one loop.
bool modifiedUtf8NeedsRepair(const char *text);

// A fixed-size field of a reply or record as text: its bytes up to the
// first zero, at most size, into out (size + 1 bytes), terminated; the
// bytes of out after the terminator may hold more of the field. True when
// no byte of it is 0x80 or more: such a text goes to the JVM without the
// repair check. One pass of whole words, the last one overlapping: every
// unit has several such fields.
bool copyFieldText(char *out, const unsigned char *field, size_t size);

// True when no byte of the size bytes has its top bit set: such bytes are
// modified UTF-8 as they stand. Eight bytes a test, in any byte order.
inline bool allSevenBit(const unsigned char *bytes, size_t size) {
    uint64_t bits = 0;
    size_t i = 0;
    for (uint64_t word; i + 8 <= size; i += 8) {
        memcpy(&word, bytes + i, sizeof word);
        bits |= word;
    }
    for (; i < size; ++i) bits |= bytes[i];
    return (bits & 0x8080808080808080ULL) == 0;
}

// The text with every byte that is not part of a modified UTF-8 sequence
// replaced by '?' (so the repair keeps the length); empty when the text
// needs no repair.
std::string repairedUtf(const char *text);

#endif
