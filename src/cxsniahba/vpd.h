// Vital product data pages of an INQUIRY reply, read from the reply bytes
// and the count of them held alone: the page header, the designation
// descriptors of page 0x83 and the serial number field of page 0x80. SCSI
// publishing (cxsniahba_scsi_publish.cpp) turns them into texts. Inline:
// the walk reads two pages for every unit.
#ifndef CXSNIAHBA_VPD_H
#define CXSNIAHBA_VPD_H

#include <cstddef>
#include <cstdint>

#include "wire_bytes.h"

enum { VPD_HEADER_SIZE = 4, DESIGNATOR_HEADER_SIZE = 4 };

// A page as received. `bytes` is not owned and must outlive the view.
struct VpdPage {
    const unsigned char *bytes;
    size_t held;      // bytes received, at least VPD_HEADER_SIZE
    uint8_t code;     // byte 1
    uint16_t length;  // bytes 2 and 3: the bytes after the header, as announced (may exceed what is held)
};
// False, with *page untouched, when bytes is null or holds no whole header.
inline bool readVpdPage(const unsigned char *bytes, size_t held, VpdPage *page) {
    if (bytes == nullptr || held < VPD_HEADER_SIZE) return false;
    page->bytes = bytes;
    page->held = held;
    page->code = bytes[1];
    page->length = getBe16(bytes + 2);
    return true;
}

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
inline bool nextDesignator(const VpdPage &page, size_t offset, Designator *d, bool *cut) {
    d->offset = offset;
    const size_t starts = page.length < page.held ? page.length : page.held;
    bool runsPast = false;
    bool found = false;
    if (offset < starts) {
        runsPast = page.held - offset < DESIGNATOR_HEADER_SIZE ||
                   page.held - offset - DESIGNATOR_HEADER_SIZE < page.bytes[offset + 3];
        found = !runsPast;
    }
    if (cut != nullptr) *cut = runsPast;
    if (!found) return false;
    const unsigned char *header = page.bytes + offset;
    d->codeSet = header[0] & 0x0F;
    d->type = header[1] & 0x0F;
    d->length = header[3];
    d->id = header + DESIGNATOR_HEADER_SIZE;
    return true;
}

// A field of a page: `size` bytes at `bytes`, inside the bytes held.
struct VpdField {
    const unsigned char *bytes;
    size_t size;
};
// Page 0x80's product serial number field: as many bytes after the header
// as the 16-bit page length announces, at most those held (a page of 256
// bytes or more is not read as its low byte).
inline VpdField unitSerialField(const VpdPage &page) {
    size_t size = page.length;
    if (size > page.held - VPD_HEADER_SIZE) size = page.held - VPD_HEADER_SIZE;
    return VpdField{page.bytes + VPD_HEADER_SIZE, size};
}

#endif
