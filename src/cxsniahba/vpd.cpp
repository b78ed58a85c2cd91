// Vital product data pages: the header, page 0x83's descriptors and page
// 0x80's serial field, bounded by the bytes held.
#include "vpd.h"

#include "wire_bytes.h"

// A page accepted here holds at least four bytes, so the subtractions of offsets and
// VPD_HEADER_SIZE from held in the functions below start from a value that covers the header.
bool readVpdPage(const unsigned char *bytes, size_t held, VpdPage *page) {
    if (bytes == nullptr || held < VPD_HEADER_SIZE) return false;
    page->bytes = bytes;
    page->held = held;
    page->code = bytes[1];
    page->length = getBe16(bytes + 2);
    return true;
}

bool nextDesignator(const VpdPage &page, size_t offset, Designator *d, bool *cut) {
    d->offset = offset;
    const size_t starts = page.length < page.held ? page.length : page.held;
    bool runsPast = false;
    bool found = false;
    if (offset < starts) {
        // The header test comes first: it keeps bytes[offset + 3] inside the reply and the second
        // subtraction from wrapping. With held 20 and offset 12, an announced length of 4 fits and
        // 5 is cut.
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

VpdField unitSerialField(const VpdPage &page) {
    size_t size = page.length;
    if (size > page.held - VPD_HEADER_SIZE) size = page.held - VPD_HEADER_SIZE;
    return VpdField{page.bytes + VPD_HEADER_SIZE, size};
}
