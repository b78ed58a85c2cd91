// Vital product data pages of an INQUIRY reply, read from the reply bytes
// and the count of them held alone: the page header, the designation
// descriptors of page 0x83 and the serial number field of page 0x80. SCSI
// publishing (cxsniahba_scsi_publish.cpp) turns them into texts.
#ifndef CXSNIAHBA_VPD_H
#define CXSNIAHBA_VPD_H

#include <cstddef>
#include <cstdint>

enum { VPD_HEADER_SIZE = 4, DESIGNATOR_HEADER_SIZE = 4 };

// A page as received. `bytes` is not owned and must outlive the view.
struct VpdPage {
    const unsigned char *bytes;
    size_t held;      // bytes received, at least VPD_HEADER_SIZE
    uint8_t code;     // byte 1
    uint16_t length;  // bytes 2 and 3: the bytes after the header, as announced (may exceed what is held)
};
// False, with *page untouched, when bytes is null or holds no whole header.
bool readVpdPage(const unsigned char *bytes, size_t held, VpdPage *page);

// One designation descriptor of page 0x83, all of it inside the bytes held.
struct Designator {
    size_t offset;            // of its 4-byte header in the page
    uint8_t codeSet;          // byte 0, low nibble: 1 binary, 2 ASCII
    uint8_t type;             // byte 1, low nibble
    uint8_t length;           // byte 3: identifier bytes after the header
    const unsigned char *id;  // the identifier's first byte
    // Where the next descriptor starts.
    size_t end() const { return offset + DESIGNATOR_HEADER_SIZE + length; }
};

// Where the first descriptor starts: the next one starts at its end().
constexpr size_t kFirstDesignator = VPD_HEADER_SIZE;

// The descriptor that starts at `offset` into *d. Descriptors start below
// the page length taken as an offset, and whole descriptors are read up to
// the bytes held: a reply cut by its allocation ends in a descriptor that
// runs past it, and that one is the end too. False at the end, with
// d->offset = offset; *cut (when not null) is true when the end is such a
// descriptor, false when no descriptor starts there.
bool nextDesignator(const VpdPage &page, size_t offset, Designator *d, bool *cut);

// A field of a page: `size` bytes at `bytes`, inside the bytes held.
struct VpdField {
    const unsigned char *bytes;
    size_t size;
};
// Page 0x80's product serial number field: as many bytes after the header
// as the 16-bit page length announces, at most those held (a page of 256
// bytes or more is not read as its low byte).
VpdField unitSerialField(const VpdPage &page);

#endif
