// The property keys of the published pairs.
#include "snia_util_keys.h"

#include "snia_util_format.h"

// Zeroed, so that a copy never reads bytes that were never written.
PropertyKeys::PropertyKeys() : joined_{}, length_(0), portLength_(0), sevenBit_(true), spill_{} {
    // The separator stays at this fixed place. Tags are written to end just before it and the
    // position starts just after it, so key() never has to move the position.
    joined_[TAG_ROOM] = '_';
    joined_[TAG_ROOM + 1] = '\0';
}

void PropertyKeys::append(const char *letters, unsigned int index) {
    char *position = joined_ + TAG_ROOM + 1;
    const size_t n = strlen(letters);
    memcpy(position + length_, letters, n);
    // formatDecimal returns the terminator's place, so the difference is the new length: "A1" with
    // "P" and 2 becomes "A1P2", length 4.
    length_ = static_cast<size_t>(formatDecimal(position + length_ + n, index) - position);
}

PropertyKeys PropertyKeys::adapter(unsigned int a) {
    PropertyKeys keys;
    keys.append("A", a);
    return keys;
}

PropertyKeys PropertyKeys::port(unsigned int a, unsigned int p) {
    PropertyKeys keys = adapter(a);
    keys.append("P", p);
    return keys;
}

PropertyKeys PropertyKeys::discoveredPort(unsigned int a, unsigned int p, unsigned int d) {
    PropertyKeys keys = port(a, p);
    keys.append("DP", d);
    // Marks where a unit's part begins, so toUnit can replace it.
    keys.portLength_ = keys.length_;
    return keys;
}

void PropertyKeys::toUnit(unsigned int l) {
    // append("L", l) without measuring the letter: once for every unit.
    char *const position = joined_ + TAG_ROOM + 1;
    // Writing at portLength_ drops an earlier unit: "A0P1DP2L15" becomes "A0P1DP2L3" for l = 3.
    // The object must come from discoveredPort() or unit(); in others portLength_ is 0 and the
    // position would be overwritten from its start.
    position[portLength_] = 'L';
    length_ = static_cast<size_t>(formatDecimal(position + portLength_ + 1, l) - position);
}

PropertyKeys PropertyKeys::unit(unsigned int a, unsigned int p, unsigned int d, unsigned int l) {
    PropertyKeys keys = discoveredPort(a, p, d);
    keys.toUnit(l);
    return keys;
}

PropertyKeys::PropertyKeys(const char *position) : PropertyKeys() {
    length_ = position ? strnlen(position, POSITION_ROOM) : 0;
    memcpy(joined_ + TAG_ROOM + 1, position ? position : "", length_);
    joined_[TAG_ROOM + 1 + length_] = '\0';
    sevenBit_ = allSevenBit(reinterpret_cast<const unsigned char *>(this->position()), length_);
}

KnownText PropertyKeys::spilledKey(const char *tag) {
    const size_t n = strnlen(tag, KEY_ROOM);
    memcpy(spill_, tag, n);
    size_t used = n;
    if (used < KEY_ROOM) spill_[used++] = '_';
    // The position gets what the tag leaves: a tag of 60 characters and its "_" leave 34.
    const size_t rest = length_ < KEY_ROOM - used ? length_ : KEY_ROOM - used;
    memcpy(spill_ + used, position(), rest);
    spill_[used + rest] = '\0';
    return KnownText{spill_, allSevenBit(reinterpret_cast<const unsigned char *>(spill_), used + rest)};
}
