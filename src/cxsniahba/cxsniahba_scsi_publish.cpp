// LUN attribute publishing: identity from standard INQUIRY data, serial
// numbers from vital product data pages, and capacity from READ CAPACITY.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Timer.h"
#include "cxsniahba_scsi.h"
#include "modified_utf8.h"
#include "publisher.h"
#include "snia_util_codes.h"
#include "snia_util_format.h"
#include "snia_util_keys.h"
#include "snia_util_trace.h"
#include "vpd.h"
#include "wire_bytes.h"

namespace {

enum { SERIAL_SIZE = 256 };

// The hex digits of every byte value, two a byte.
struct HexPairs {
    char digits[512];
    constexpr HexPairs() : digits() {
        const char hex[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            digits[2 * b] = hex[b >> 4];
            digits[2 * b + 1] = hex[b & 0x0F];
        }
    }
};
constexpr HexPairs kHexPairs;

// Appends to a text bounded by SERIAL_SIZE, noting whether anything was cut;
// the text is terminated by finish().
class SerialText {
public:
    explicit SerialText(char *out) : out_(out), used_(0), cut_(false), bits_(0) { out_[0] = '\0'; }
    // The bytes as hex digits, as many as fit.
    void hexBytes(const unsigned char *bytes, size_t count) {
        const size_t room = (SERIAL_SIZE - 1 - used_) / 2;
        if (count > room) {
            count = room;
            cut_ = true;
        }
        char *at = out_ + used_;
        for (size_t k = 0; k < count; ++k, at += 2) memcpy(at, kHexPairs.digits + 2 * bytes[k], 2);
        used_ += 2 * count;
    }
    // The bytes that are not zero, as many as fit: eight at a time while
    // none of them is zero and they fit, one at a time otherwise.
    void characters(const unsigned char *bytes, size_t count) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        char *at = out_ + used_;
        char *const end = out_ + SERIAL_SIZE - 1;
        uint64_t bits = 0;
        size_t k = 0;
        while (k < count) {
            if (count - k >= 8 && end - at >= 8) {
                uint64_t word;
                memcpy(&word, bytes + k, sizeof word);
                if ((~(((word & kLow7) + kLow7) | word | kLow7)) == 0) {  // no zero byte
                    memcpy(at, &word, sizeof word);
                    at += 8;
                    k += 8;
                    bits |= word;
                    continue;
                }
            }
            const unsigned char c = bytes[k++];
            if (c == 0) continue;
            if (at == end) {
                cut_ = true;
                break;
            }
            *at++ = static_cast<char>(c);
            bits |= c;
        }
        used_ = static_cast<size_t>(at - out_);
        bits_ |= bits;
    }
    void finish() { out_[used_] = '\0'; }
    bool cut() const { return cut_; }
    // No byte of the text is 0x80 or more (hex digits never are).
    bool sevenBit() const { return (bits_ & 0x8080808080808080ULL) == 0; }

private:
    char *out_;
    size_t used_;
    bool cut_;
    uint64_t bits_;
};

// The text of one identification descriptor; true when it is seven-bit.
bool descriptorText(const Designator &desc, char *text) {
    SerialText serial(text);
    if (desc.codeSet & 1) {
        serial.hexBytes(desc.id, desc.length);
        serial.finish();
        if (desc.type >= 1 && desc.type <= 4)
            dpout(6, "\tUnique LUN Serial Number: %s\n", text);
        else if (desc.type != 0)
            dpout(2, "\t\nUnique LUN serial number is not valid\n");
    } else if (desc.codeSet & 2) {
        serial.characters(desc.id, desc.length);
        serial.finish();
        dpout(6, "\tUnique LUN Serial Number: %s\n", text);
    }
    // A serial longer than the text holds (a hex identifier of more than 127
    // bytes) is kept cut at the text's end; the trace says so.
    if (serial.cut())
        dperr(2, "GetSerialNoFromInqData:Warning: Unique LUN serial number cut to %d characters.\n", SERIAL_SIZE - 1);
    return serial.sevenBit();
}

// True when the first descriptor's text went into out and is seven-bit;
// without a descriptor out is left as it was, and false.
bool deviceIdentification(const VpdPage &page, char *out) {
    // The first descriptor gives the serial; the later ones are traced. One
    // that runs past the reply (cut by its allocation) is not used.
    bool first = true;
    bool sevenBit = false;
    char scratch[SERIAL_SIZE];
    Designator desc{};
    bool cut = false;
    for (size_t offset = kFirstDesignator; nextDesignator(page, offset, &desc, &cut); offset = desc.end()) {
        if (first)
            sevenBit = descriptorText(desc, out);
        else
            descriptorText(desc, scratch);
        first = false;
    }
    if (cut)
        dperr(2, "GetSerialNoFromInqData:Error: Device identification descriptor at byte %u runs past the reply; "
                 "not used.\n",
              static_cast<unsigned int>(desc.offset));
    return sevenBit;
}

bool unitSerialNumber(const VpdPage &page, char *out) {
    const VpdField serial = unitSerialField(page);
    const bool sevenBit = copyFieldText(out, serial.bytes, serial.size);
    dpout(6, "\tUnit Serial Number: %s\n", out);
    return sevenBit;
}

void supportedPages(const VpdPage &page) {
    unsigned int count = page.bytes[3];
    dpout(3, "Supported vital product data pages = %d\n", static_cast<int>(count));
    if (count > page.held - VPD_HEADER_SIZE) count = static_cast<unsigned int>(page.held - VPD_HEADER_SIZE);
    for (unsigned int k = 0; k < count; ++k) dpout(3, "0x%02x ", page.bytes[VPD_HEADER_SIZE + k]);
    dpout(3, "\n");
}

void operatingDefinition(const VpdPage &page) {
    dpout(3, "\tASCII implemented operating definition page length = %d\n", static_cast<int>(page.bytes[3]));
    if (page.held < 5) return;
    dpout(3, "\tDescription Length = %d\n", static_cast<int>(page.bytes[4]));
    // The description runs to its zero byte, never past the record.
    char text[INQUIRY_REPLY_SIZE];
    const size_t room = page.held - 5 < sizeof text ? page.held - 5 : sizeof text - 1;
    copyFieldText(text, page.bytes + 5, room);
    dpout(3, "%s\n", text);
}

bool supportedBlockLength(uint32_t length) {
    return length == 256 || length == 512 || length == 1024 || length == 2048 || length == 4096;
}

}  // namespace

void traceInquiryHeaderAt(const InquiryReply *reply) {
    char header[64];
    int used = snprintf(header, sizeof header, "\tSCSI Inquiry Header = 0x");
    for (int k = 0; k < 8; ++k) used += snprintf(header + used, sizeof header - used, "%02x ", reply->data[k]);
    dpout(7, "%s\n\n", header);
}

int PopulateStandardLUNAttrs(const InquiryReply *reply, PropertyKeys &keys, Publisher &out, int *symmetrix,
                             int *clariion) {
    if (reply == nullptr) return 0;
    const unsigned char *data = reply->data;
    int localSymmetrix = 0, localClariion = 0;
    if (symmetrix == nullptr) symmetrix = &localSymmetrix;
    if (clariion == nullptr) clariion = &localClariion;

    traceInquiryHeader(reply);

    const unsigned int type = data[0] & 0x1F;
    dpout(8, "\tScsiDevType is: 0x%X\n", type);
    if (traced(8)) dpout(8, "\tScsiDevType is: %s\n", ScsiDeviceTypeString(static_cast<uint8_t>(type)));
    char value[DECIMAL_TEXT_SIZE];
    formatDecimal(value, type);
    out.put(keys.key("S_DT"), KnownText{value, true});

    char vendor[9];
    bool sevenBit = copyFieldText(vendor, data + 8, 8);
    dpout(8, "\tVendor ID is: %s\n", vendor);
    bool emcFamily = false;
    if (strncmp(vendor, "DGC", 3) == 0) {
        snprintf(vendor, sizeof vendor, "EMC");
        sevenBit = true;
        emcFamily = true;
        *clariion = 1;
    } else if (strncmp(vendor, "EMC", 3) == 0) {
        emcFamily = true;
    }
    out.put(keys.key("S_VN"), KnownText{vendor, sevenBit});

    char product[17];
    sevenBit = copyFieldText(product, data + 16, 16);
    dpout(6, "\tProduct ID is: %s\n", product);
    if (*clariion) {
        snprintf(product, sizeof product, "CLARiiON");
        sevenBit = true;
    }
    if (emcFamily && strncmp(product, "SYMMETRIX", 9) == 0) *symmetrix = 1;
    out.put(keys.key("S_PID"), KnownText{product, sevenBit});

    char revision[5];
    sevenBit = copyFieldText(revision, data + 32, 4);
    dpout(6, "\tFW Revision = %s\n", revision);
    out.put(keys.key("S_FWR"), KnownText{revision, sevenBit});

    // A timer that gives no reading (the Linux form measures nothing) reads 0.
    char latency[64];
    formatWholeMicros(latency, timerReadMicros());
    if (traced(6)) dpout(6, "\tLUN %s Latency is %s\n", keys.key("S_TIM").text, latency);
    out.put(keys.key("S_TIM"), KnownText{latency, true});
    return 0;
}

bool GetSerialNoFromInqData(const InquiryReply *page, uint32_t pageCode, char *out) {
    if (page == nullptr || out == nullptr) return false;
    VpdPage vpd;
    if (!readVpdPage(page->data, sizeof page->data, &vpd)) return false;
    switch (pageCode) {
    case 0x80: return unitSerialNumber(vpd, out);
    case 0x83: return deviceIdentification(vpd, out);
    case 0x00: supportedPages(vpd); break;
    case 0x82: operatingDefinition(vpd); break;
    default: break;
    }
    return false;
}

void PopuLateCapacityData(const ReadCapacityReply *cap, Publisher &out, PropertyKeys &keys) {
    if (cap == nullptr) return;
    const uint32_t lastBlock = getBe32(cap->lastBlock);
    const uint32_t blockLength = getBe32(cap->blockLength);
    dpout(2, "\tLBA: 0x%X\n\tBlkSz: 0x%X\n", lastBlock, blockLength);
    if (!supportedBlockLength(blockLength)) return;

    char value[DECIMAL_TEXT_SIZE];
    formatDecimal(value, lastBlock);
    out.put(keys.key("S_LBA"), KnownText{value, true});
    formatDecimal(value, blockLength);
    out.put(keys.key("S_BS"), KnownText{value, true});

    if (out.dumps()) {
        const double mbPerBlock = blockLength / 1048576.0;
        const uint32_t blockCount = lastBlock + 1u;  // wraps at 2^32 blocks, as a 32-bit count does
        const int totalMb = static_cast<int>(blockCount * mbPerBlock);
        dpout(2, "\tBlksPerMb: %f10.5\n\tBlkCnt: %d\n\tTotalMb: %d\n", mbPerBlock, static_cast<int>(blockCount),
              totalMb);
    }
}

int ReadCapacityAndPopuLate(uint8_t deviceType, HBA_HANDLE handle, HBA_WWN portWwn, uint64_t fcLun, Publisher &out,
                            PropertyKeys &keys) {
    if (deviceType != 0 && deviceType != 4 && deviceType != 5 && deviceType != 7) return 0;

    ReadCapacityReply cap;
    uint32_t lastBlock = 0, blockLength = 0;
    if (ReadCapacityUsingHBAAPI(handle, portWwn, fcLun, &lastBlock, &blockLength) != 0) return -1;
    putBe32(cap.lastBlock, lastBlock);
    putBe32(cap.blockLength, blockLength);
    PopuLateCapacityData(&cap, out, keys);
    return 0;
}
