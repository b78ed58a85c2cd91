// The property keys of the published pairs ("<tag>_A%uP%u...") and the
// text form both keys and values travel in (KnownText). Plain texts: no JNI.
#ifndef CXSNIAHBA_SNIA_UTIL_KEYS_H
#define CXSNIAHBA_SNIA_UTIL_KEYS_H

#include <cstddef>
#include <cstring>

#include "modified_utf8.h"

// A text to publish and whether every byte of it is known to be below 0x80
// (so it is modified UTF-8 as it stands): keys made by PropertyKeys and
// numbers the library formats. Vendor, fabric and host texts are not.
struct KnownText {
    const char *text;
    bool sevenBit;
};

// The property keys of one position: an adapter, a port of it, a
// discovered port of that port, or a logical unit behind that one. The
// position text is "A%u", "A%uP%u", "A%uP%uDP%u" or "A%uP%uDP%uL%u"; a key
// is "<tag>_<position>".
class PropertyKeys {
public:
    static PropertyKeys adapter(unsigned int a);
    static PropertyKeys port(unsigned int a, unsigned int p);
    static PropertyKeys discoveredPort(unsigned int a, unsigned int p, unsigned int d);
    static PropertyKeys unit(unsigned int a, unsigned int p, unsigned int d, unsigned int l);
    // From a position text made by position() (null reads as empty).
    explicit PropertyKeys(const char *position);
    const char *position() const { return joined_ + TAG_ROOM + 1; }
    // The key of tag at this position, valid until the next key() call on
    // this object; cut at 95 characters, never overrun. The position text
    // is made once, by the factory, behind room for a tag: a key only
    // copies its tag in front of it, noting whether both are seven-bit (so
    // the JVM needs no repair check).
    // Inline, so that a literal tag's length and bits are known where it
    // is called.
    KnownText key(const char *tag) {
        if (tag == nullptr) tag = "";
        // For a literal the compiler folds the length, and with it the
        // copy and the bits, to constants.
        const size_t n = strlen(tag);
        if (n > TAG_ROOM || n + 1 + length_ > KEY_ROOM) return spilledKey(tag);
        char *start = joined_ + TAG_ROOM - n;
        memcpy(start, tag, n);
        return KnownText{start, sevenBit_ && allSevenBit(reinterpret_cast<const unsigned char *>(tag), n)};
    }
    // Keys made by discoveredPort() become those of its unit l, and those
    // of one unit those of the next: one object serves every unit behind
    // the discovered port, each unit adding only its "L%u".
    void toUnit(unsigned int l);

private:
    enum { TAG_ROOM = 48, POSITION_ROOM = 47, KEY_ROOM = 95 };
    PropertyKeys();
    // A key whose tag outgrows its room: cut at its last character, in a
    // room of its own.
    KnownText spilledKey(const char *tag);
    // Appends the letters and the decimal index to the position.
    void append(const char *letters, unsigned int index);
    // [tag room]["_"][position]["\0"]: four 10-digit indices and their
    // letters fit the position's room.
    char joined_[TAG_ROOM + 1 + POSITION_ROOM + 1];
    size_t length_;  // of the position text
    size_t portLength_;  // of the discovered port's position, for toUnit()
    bool sevenBit_;  // of the position text
    char spill_[KEY_ROOM + 1];  // a key whose tag outgrows its room
};

#endif
