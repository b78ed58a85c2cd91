// LUN discovery behind one discovered port: the LUN 0 probe, REPORT LUNS,
// and per valid LUN its identity, serial numbers, host name and capacity,
// through the FCP target mappings when the adapter has them.
#include <cstdarg>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Timer.h"
#include "cxsniahba_luns.h"
#include "cxsniahba_scsi.h"
#include "fcp_mapping_index.h"
#include "modified_utf8.h"
#include "os_special.h"
#include "publisher.h"
#include "report_luns.h"
#include "snia_util_format.h"
#include "snia_util_keys.h"
#include "snia_util_trace.h"
#include "wire_bytes.h"

namespace {

enum { SERIAL_SIZE = 256 };

// A 32-bit word of 8 stored bytes, in host order, as the traces show it.
uint32_t hostWord(const void *bytes, unsigned int index) {
    return getHost32(static_cast<const unsigned char *>(bytes) + 4 * index);
}

void appendf(std::string &text, const char *format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &text, const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Every line of the LUN list fits the stack buffer; a longer one is
    // formatted again into one of its size.
    char line[192];
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0 && static_cast<size_t>(n) < sizeof line) {
        text.append(line, static_cast<size_t>(n));
    } else if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        vsnprintf(buf.data(), buf.size(), format, again);
        text.append(buf.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

// The S_LUN text "%d:%d:%d".
struct ScsiAddress {
    char text[3 * DECIMAL_TEXT_SIZE];
};
ScsiAddress scsiAddress(int bus, int target, int lun) {
    ScsiAddress out;
    char *at = formatDecimal(out.text, bus);
    *at++ = ':';
    at = formatDecimal(at, target);
    *at++ = ':';
    formatDecimal(at, lun);
    return out;
}

bool hasCapacity(unsigned int type) { return type == 0 || type == 4 || type == 5 || type == 7; }

// Everything one discovered port's LUN discovery works with.
class LunProbe {
public:
    LunProbe(WalkContext &walk, unsigned int d, const HBA_PORTATTRIBUTES &discovered)
        : walk_(walk), label_(walk.label != nullptr ? walk.label : "updateNative()"), d_(d),
          target_(discovered.PortWWN), passThrough_(usesHostPassThrough(walk.adapter)), found_(0),
          unit_(PropertyKeys::discoveredPort(walk.a, walk.p, d)) {
        // The direct path's S_LUN is "<port>:<discovered port>:<unit>": the
        // first two are the same for every unit here.
        char *at = formatDecimal(directAddress_, static_cast<int>(walk.p));
        *at++ = ':';
        at = formatDecimal(at, static_cast<int>(d));
        *at++ = ':';
        directUnitAt_ = at;
    }

    void run();

private:
    bool hostFailed() const { return walk_.unitOut->failed(); }
    // The next unit found: its number, and its keys' position made once.
    // At most one unit a list entry, and at most MAX_REPORT_LUNS entries.
    unsigned int nextUnit(uint32_t entry, uint32_t mapping) {
        unit_.toUnit(found_);
        units_[found_] = FoundUnit{entry, mapping};
        return found_++;
    }
    // A vendor's text, checked on its way to the JVM; one made here is not.
    void publishLun(const char *tag, const char *value) {
        walk_.unitOut->put(unit_.key(tag), KnownText{value, false});
    }
    void publishLun(const char *tag, KnownText value) { walk_.unitOut->put(unit_.key(tag), value); }

    void probeLunZero();
    // Reads the LUN list into list_ (first_, or larger_ for a longer list);
    // false when REPORT LUNS failed.
    bool reportLuns(uint32_t *count);
    void entry(unsigned int k);
    bool mapped(unsigned int k, const unsigned char *lunEntry);
    const FcpMappingIndex &mappingIndex();
    void direct(unsigned int k, const unsigned char *lunEntry);
    // Standard INQUIRY through the HBA API or, for a mapping on a pass-through
    // adapter, through the host device; timed for S_TIM.
    int inquiry(uint64_t fcLun, const char *osName, uint8_t evpd, uint32_t page);
    void serialNumbers(uint64_t fcLun, const char *osName, int symmetrix);
    void firstLunCheck(unsigned char lunByte);
    void standardAttrs(int *symmetrix);
    // The LUN list text, made from the units found when its line is traced.
    std::string lunListText() const;

    WalkContext &walk_;
    const char *const label_;
    const unsigned int d_;
    const HBA_WWN target_;
    const bool passThrough_;
    unsigned int found_;
    // Per unit found, in order: its LUN list entry and, on the mapped path,
    // its mapping entry. The LUN list line is decided at its own step (the
    // host may raise the level while the port is probed), so what it shows
    // is kept as two numbers a unit rather than as text nobody may print.
    struct FoundUnit {
        uint32_t entry;
        uint32_t mapping;
    };
    FoundUnit units_[MAX_REPORT_LUNS];
    // The LUN bytes met so far: a list naming a LUN twice probes it once.
    uint64_t listed_[256 / 64] = {};
    // The discovered port's keys, then those of its unit found last.
    PropertyKeys unit_;
    InquiryReply reply_;
    // Both replies' room lives with the probe: no heap work per port. The
    // second ask has room for the most LUNs examined.
    unsigned char first_[REPORT_LUNS_SIZE];
    unsigned char larger_[REPORT_LUNS_HEADER + LUN_ENTRY_SIZE * MAX_REPORT_LUNS];
    const unsigned char *list_ = first_;
    size_t listSize_ = REPORT_LUNS_SIZE;
    char directAddress_[3 * DECIMAL_TEXT_SIZE];
    char *directUnitAt_;  // where the unit's number goes in directAddress_
    std::unique_ptr<FcpMappingIndex> ownIndex_;  // when the walk gave no index
};

int LunProbe::inquiry(uint64_t fcLun, const char *osName, uint8_t evpd, uint32_t page) {
    clearReply(&reply_, sizeof reply_);
    return timedCall([&] {
        return osName != nullptr && passThrough_
                   ? PassThruInquiry(osName, reply_.data, evpd, page)
                   : IssueScsiInquiry(walk_.handle, &reply_, target_, static_cast<int64_t>(fcLun), evpd, page);
    });
}

void LunProbe::probeLunZero() {
    dpout(2, "\n** %s for HBA %u, Port %u, Disc Port %u, LUN 0x00000000 0x00000000 ...", "HBA_SendScsiInquiry()",
          walk_.a, walk_.p, d_);
    const bool answered = inquiry(0, nullptr, 0, 0) == 0;
    if (!answered) dpout(2, "Other LUNs might be accessible.\n");
    const unsigned char *data = reply_.data;
    if (walk_.unitOut->dumps()) {
        traceInquiryHeader(&reply_);
        // Reply fields carry no terminator: each is shown within its width.
        dpout(2, "\tVendor ID: %.*s\n", static_cast<int>(strnlen(reinterpret_cast<const char *>(data + 8), 8)),
              reinterpret_cast<const char *>(data + 8));
        dpout(2, "\tProduct ID: %.*s\n", static_cast<int>(strnlen(reinterpret_cast<const char *>(data + 16), 16)),
              reinterpret_cast<const char *>(data + 16));
        dpout(2, "\tProd. Rev. is %.*s\n", static_cast<int>(strnlen(reinterpret_cast<const char *>(data + 32), 4)),
              reinterpret_cast<const char *>(data + 32));
    }
    // A failed INQUIRY counts as byte 0 = 0, whatever the vendor left in
    // the reply (a refused qualifier has been traced by the command itself).
    // As in IssueScsiInquiry, the qualifier decides whatever the device
    // type's bit 0 says.
    const unsigned char byte0 = answered ? data[0] : 0;
    if ((byte0 & 0xE0) != 0) {
        if (byte0 & 0x20) {
            dpout(2, "LUN 0 is not accessible/present on the discovered port %u.\n", d_);
            dpout(2, "Other LUNs might be accessible.\n");
        } else {
            dpout(2, "No physical device on LUN 0.\n");
            dpout(2, "Devices on other LUNs might be present.\n");
        }
    }
}

bool LunProbe::reportLuns(uint32_t *count) {
    memset(first_, 0, sizeof first_);
    dpout(6, "\n** %s for HBA %u, Port %u, Disc Port %u, LUN 0x00000000 0x00000000...", "HBA_SendReportLUNs()",
          walk_.a, walk_.p, d_);
    if (IssueReportLUNs(walk_.handle, target_, first_, REPORT_LUNS_SIZE) < 0) return false;

    const ReportLunsList first = parseReportLuns(first_, sizeof first_);
    dpout(7, "\tReportLUNs LunListLen (8x Lun Cnt) was: %u\n", first.listLength);
    dpout(8, "\tActual ReportLunCnt is: %u\n", first.announced);
    if (first.announced == 0)
        dpout(2, "Reset ReportLunCnt to: %u\n", first.count);
    else if (first.announced > MAX_REPORT_LUNS)
        dpout(2, "**TWEAK: Changing ReportLunCnt from %u to %u **\n", first.announced, first.count);
    uint32_t n = first.count;

    // The first reply holds 127 entries. A longer list is asked for again
    // with room for the announced count; the entries read never pass what
    // the reply held.
    if (n > first.held) {
        const uint32_t size = REPORT_LUNS_HEADER + LUN_ENTRY_SIZE * n;
        memset(larger_, 0, size);
        dpout(6, "\n** %s for HBA %u, Port %u, Disc Port %u, LUN 0x00000000 0x00000000...", "HBA_SendReportLUNs()",
              walk_.a, walk_.p, d_);
        if (IssueReportLUNs(walk_.handle, target_, larger_, size) == 0) {
            // The list may have changed between the two replies: the second
            // one's count holds, never beyond the first count.
            const uint32_t again = parseReportLuns(larger_, size).count;
            if (again < n) n = again;
            list_ = larger_;
            listSize_ = size;
        }
    }
    const uint32_t held = parseReportLuns(list_, listSize_).held;
    if (n > held) {
        dpout(2, "\tReportLUNs reply holds %u of %u LUN entries; the others are not examined.\n", held, n);
        n = held;
    }
    *count = n;
    return true;
}

void LunProbe::standardAttrs(int *symmetrix) {
    int clariion = 0;
    PopulateStandardLUNAttrs(&reply_, unit_, *walk_.unitOut, symmetrix, &clariion);
}

void LunProbe::serialNumbers(uint64_t fcLun, const char *osName, int symmetrix) {
    const uint32_t pages[2] = {symmetrix ? 0x80u : 0x83u, symmetrix ? 0x83u : 0x80u};
    for (int k = 0; k < 2; ++k) {
        dpout(2, "\n** %s for HBA %u, Port %u, Disc Port %u, LUN 0x%08x ...", "HBA_SendScsiInquiry()", walk_.a,
              walk_.p, d_, hostWord(&fcLun, 0));
        if (inquiry(fcLun, osName, 1, pages[k]) < 0) continue;
        // Emptied for each page: a page without descriptors writes nothing,
        // and must not carry the other page's serial.
        char serial[SERIAL_SIZE];
        serial[0] = '\0';
        const bool sevenBit = GetSerialNoFromInqData(&reply_, pages[k], serial);
        // Literal tags: their keys' lengths are known where they are made.
        walk_.unitOut->put(k == 0 ? unit_.key("S_SN") : unit_.key("S_UNITSN"), KnownText{serial, sevenBit});
    }
}

void LunProbe::firstLunCheck(unsigned char lunByte) {
    if (lunByte == 31) {
        dperr(2, "\n%s:Info: DEVICE FW or HBA SW ISSUE: First LUN is Not Zero, but %u\n", label_, 31u);
        dpout(2, "\tIBM storage device assumed\n");
    } else if (lunByte != 0) {
        dperr(6, "\n%s:Warning: DEVICE FW or HBA SW ISSUE: First LUN is Not Zero, but %u\n", label_,
              static_cast<unsigned int>(lunByte));
    }
}

const FcpMappingIndex &LunProbe::mappingIndex() {
    if (walk_.mappingIndex != nullptr) return *walk_.mappingIndex;
    // Within the entries the block really holds, whatever the count says.
    if (ownIndex_ == nullptr)
        ownIndex_.reset(new FcpMappingIndex(walk_.mappings.table->entry, walk_.mappings.usable()));
    return *ownIndex_;
}

bool LunProbe::mapped(unsigned int k, const unsigned char *lunEntry) {
    // The entries of this port and LUN in table order: the first that
    // answers INQUIRY is the unit's, a failed one falls back to the next.
    const HBA_FCPSCSIENTRY *entries = walk_.mappings.table->entry;
    for (const FcpMappingIndex::Slot &slot : mappingIndex().find(target_, lunEntry)) {
        const HBA_FCPSCSIENTRY &map = entries[slot.index];
        const uint64_t fcLun = map.FcpId.FcpLun;
        // The vendor's name may fill its field without a terminator.
        char osName[sizeof map.ScsiId.OSDeviceName + 1];
        const bool osNameSevenBit =
            copyFieldText(osName, reinterpret_cast<const unsigned char *>(map.ScsiId.OSDeviceName),
                          sizeof map.ScsiId.OSDeviceName);

        dpout(6, "\n** %s for HBA %u, Port %u, Disc Port %u, LUN 0x%08x ...", "HBA_SendScsiInquiry()", walk_.a,
              walk_.p, d_, hostWord(&fcLun, 0));
        if (inquiry(fcLun, osName, 0, 0) < 0) continue;

        nextUnit(k, slot.index);
        const unsigned int type = reply_.data[0] & 0x1F;
        int symmetrix = 0;
        standardAttrs(&symmetrix);
        serialNumbers(fcLun, osName, symmetrix);

        const int bus = static_cast<int>(map.ScsiId.ScsiBusNumber);
        const int tgt = static_cast<int>(map.ScsiId.ScsiTargetNumber);
        const int osLun = static_cast<int>(map.ScsiId.ScsiOSLun);
        if (k == 0) firstLunCheck(lunEntry[1]);
        publishLun("S_OSNAME", KnownText{osName, osNameSevenBit});
        publishLun("S_LUN", KnownText{scsiAddress(bus, tgt, osLun).text, true});

        dpout(6, "\n** %s for HBA %u, Port %u, Disc Port %u, LUN 0x%08x ...", "HBA_SendReadCapacity()", walk_.a,
              walk_.p, d_, hostWord(&fcLun, 0));
        if (!passThrough_) {
            ReadCapacityAndPopuLate(static_cast<uint8_t>(type), walk_.handle, target_, fcLun, *walk_.unitOut, unit_);
        } else if (hasCapacity(type)) {
            uint32_t blocks = 0, blockLength = 0;
            const bool read = timedCall([&] { return read_capacity(osName, &blocks, &blockLength); }) == 0;
            if (read) {
                // The host reports a count of blocks; the record holds the last
                // block address, as the HBA API route gives it.
                ReadCapacityReply cap;
                putBe32(cap.lastBlock, blocks - 1u);
                putBe32(cap.blockLength, blockLength);
                PopuLateCapacityData(&cap, *walk_.unitOut, unit_);
            }
        }
        return true;
    }
    return false;
}

void LunProbe::direct(unsigned int k, const unsigned char *lunEntry) {
    const unsigned char lunByte = lunEntry[1];
    const uint64_t fcLun = directFcLun(lunEntry, passThrough_);

    dpout(2, "\n** %s for HBA %u, Port %u, Disc Port %u, LUN 0x%08x ...", "HBA_SendScsiInquiry()", walk_.a, walk_.p,
          d_, hostWord(&fcLun, 0));
    if (inquiry(fcLun, nullptr, 0, 0) < 0) return;

    const unsigned int l = nextUnit(k, 0);
    if (k == 0) firstLunCheck(lunByte);

    const unsigned int type = reply_.data[0] & 0x1F;
    int symmetrix = 0;
    standardAttrs(&symmetrix);
    serialNumbers(fcLun, nullptr, symmetrix);

    formatDecimal(directUnitAt_, static_cast<int>(l));
    publishLun("S_LUN", KnownText{directAddress_, true});

    dpout(2, "\n** %s for HBA %u, Port %u, Disc Port %u, LUN 0x%08x %08x ...", "HBA_SendReadCapacity()", walk_.a,
          walk_.p, d_, hostWord(&fcLun, 0), hostWord(&fcLun, 1));
    ReadCapacityAndPopuLate(static_cast<uint8_t>(type), walk_.handle, target_, fcLun, *walk_.unitOut, unit_);
}

std::string LunProbe::lunListText() const {
    std::string text;
    for (unsigned int l = 0; l < found_; ++l) {
        const FoundUnit &unit = units_[l];
        if (walk_.mappings.usable() > 0) {
            const HBA_FCPSCSIENTRY &map = walk_.mappings.table->entry[unit.mapping];
            const uint64_t fcLun = map.FcpId.FcpLun;
            appendf(text, "\n\tLun Entry #%u = 0x%08x: SCSI Lun: %d:%d:%d ", l, hostWord(&fcLun, 0),
                    static_cast<int>(map.ScsiId.ScsiBusNumber), static_cast<int>(map.ScsiId.ScsiTargetNumber),
                    static_cast<int>(map.ScsiId.ScsiOSLun));
            appendf(text, "\n\t\tOSDeviceName:%.*s", static_cast<int>(sizeof map.ScsiId.OSDeviceName),
                    map.ScsiId.OSDeviceName);
        } else {
            LunEntry lun;
            if (!lunEntryAt(list_, listSize_, unit.entry, &lun)) continue;
            appendf(text, "\n\tLun Entry #%u = %08x %08x;  SCSI Lun: %d:%d:%d ", unit.entry, hostWord(lun.bytes, 0),
                    hostWord(lun.bytes, 1), static_cast<int>(walk_.p), static_cast<int>(d_),
                    static_cast<int>(lun.bytes[1]));
        }
    }
    return text;
}

void LunProbe::entry(unsigned int k) {
    LunEntry lun;
    if (!lunEntryAt(list_, listSize_, k, &lun)) return;  // k stays below what the reply holds
    const unsigned char *lunEntry = lun.bytes;
    // The trace shows the first word in host order, and its text names the
    // host's byte order, the one thing the flag still decides here.
    if (!lun.peripheral) {
        const uint32_t word = hostWord(lunEntry, 0);
        if (process.bBigEndian)
            dperr(2, "\n%s:Error: DEVICE FW ISSUE: Bad FC LUN 0x%x\n", label_, word);
        else
            dperr(2, "\n%s:Error: DEVICE FW or HBA SW ISSUE: Bad FC LUN 0x%x\n", label_, word);
        return;
    }
    // Bytes 4-7 are not looked at: the LUN byte names the unit.
    uint64_t &word = listed_[lunEntry[1] / 64];
    const uint64_t bit = uint64_t{1} << (lunEntry[1] % 64);
    if (word & bit) {
        dperr(2, "\n%s:Warning: DEVICE FW ISSUE: LUN %u listed again in entry %u, not probed again\n", label_,
              static_cast<unsigned int>(lunEntry[1]), k);
        return;
    }
    word |= bit;
    if (walk_.mappings.usable() > 0)
        mapped(k, lunEntry);
    else
        direct(k, lunEntry);
}

void LunProbe::run() {
    probeLunZero();
    uint32_t count = 0;
    if (!reportLuns(&count)) return;

    for (uint32_t k = 0; k < count; ++k) {
        // Once a host method has thrown nothing more can be published.
        if (hostFailed()) return;
        entry(k);
    }

    if (traced(3)) {
        const std::string text = lunListText();
        if (walk_.mappings.table != nullptr)
            dpout(3, "\tLUNs accessible through this discovered port are:\n%s\n", text.c_str());
        else
            dpout(3, "\tReported LUNs are:\n%s\n", text.c_str());
    }

    char value[DECIMAL_TEXT_SIZE];
    formatDecimal(value, found_);
    PropertyKeys keys = PropertyKeys::discoveredPort(walk_.a, walk_.p, d_);
    walk_.portOut->put(keys.key("NOL"), KnownText{value, true});
}

}  // namespace

bool usesHostPassThrough(const hba_AdapterAttributes *adapter) {
    if (adapter == nullptr) return false;
    return strncmp(adapter->DriverVersion, "4-4.8", 5) == 0 || strncmp(adapter->DriverVersion, "5-4.8", 5) == 0;
}

void discoverLuns(WalkContext &walk, unsigned int d, const HBA_PORTATTRIBUTES &discovered) {
    LunProbe probe(walk, d, discovered);
    probe.run();
}
