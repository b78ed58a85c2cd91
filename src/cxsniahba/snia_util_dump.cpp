// Diagnostic dumps of HBA API records, printed at level 1 when the walk runs
// without a host.
#include "snia_util_dump.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "snia_util_codes.h"
#include "snia_util_trace.h"

namespace {

// One level for the whole dump keeps lines built from several dpout calls complete: their parts
// are shown or held back together.
enum { DUMP_LEVEL = 1 };

// "label: text" of a vendor text field, never read past the field.
void printField(const char *label, const char *field, size_t fieldSize) {
    // The precision stops the print at the field's end when it has no terminator; it must be an
    // int, hence the cast.
    dpout(DUMP_LEVEL, "%s%.*s\n", label, static_cast<int>(strnlen(field, fieldSize)), field);
}

// Expands to two arguments, the field and its size. The member must be an array: for a pointer,
// sizeof would give the pointer's size and cut the text.
#define FIELD(rec, name) (rec)->name, sizeof (rec)->name

}  // namespace

// Writes no line end, so that callers can place the WWN after a label; they must end the line
// themselves. A null pointer prints nothing.
void PrintWWN(const HBA_UINT8 *wwn) {
    if (wwn == nullptr) return;
    char text[WWN_TEXT_SIZE];
    dpout(DUMP_LEVEL, "%s", formatWWN(text, wwn));
}

// Ends the line itself, unlike PrintWWN, even when no known speed bit is set. Several bits print
// side by side: 1 and 2 gigabit give "1Gig  2Gig  ".
void PrintPortSpeed(HBA_UINT32 speed) {
    if (speed & HBA_PORTSPEED_1GBIT) dpout(DUMP_LEVEL, "1Gig  ");
    if (speed & HBA_PORTSPEED_2GBIT) dpout(DUMP_LEVEL, "2Gig  ");
    if (speed & HBA_PORTSPEED_10GBIT) dpout(DUMP_LEVEL, "10Gig  ");
    dpout(DUMP_LEVEL, "\n");
}

void PrintHbaAttr(const hba_AdapterAttributes *attrs) {
    if (attrs == nullptr) return;
    dpout(DUMP_LEVEL, "\n");
    printField("\tManufacturer:        ", FIELD(attrs, Manufacturer));
    printField("\tSerialNumber:        ", FIELD(attrs, SerialNumber));
    printField("\tModel:               ", FIELD(attrs, Model));
    printField("\tModelDescription:    ", FIELD(attrs, ModelDescription));
    dpout(DUMP_LEVEL, "\tNode WWN:            ");
    PrintWWN(attrs->NodeWWN.wwn);
    dpout(DUMP_LEVEL, "\n");
    printField("\tNodeSymbolicName:    ", FIELD(attrs, NodeSymbolicName));
    printField("\tHardwareVersion:     ", FIELD(attrs, HardwareVersion));
    printField("\tDriverVersion:       ", FIELD(attrs, DriverVersion));
    printField("\tOptionROMVersion:    ", FIELD(attrs, OptionROMVersion));
    printField("\tFirmwareVersion:     ", FIELD(attrs, FirmwareVersion));
    dpout(DUMP_LEVEL, "\tVendorSpecificID:    %u\n", attrs->VendorSpecificID);
    dpout(DUMP_LEVEL, "\tNumberOfPorts:       %u\n", attrs->NumberOfPorts);
}

// Shares its name with the adapter dump and is chosen by the pointer's type, so a bare nullptr
// argument would be ambiguous. The counters are reached through member pointers, so a new one
// needs only a row in the table, and rows print in table order.
void PrintHbaAttr(const HBA_PORTSTATISTICS *stats) {
    if (stats == nullptr) return;
    static const struct {
        const char *label;
        HBA_INT64 HBA_PortStatistics::*counter;
    } rows[] = {
        {"Seconds Since Last Reset", &HBA_PortStatistics::SecondsSinceLastReset},
        {"No. of Transmitted Frames", &HBA_PortStatistics::TxFrames},
        {"No. of Transmitted Words", &HBA_PortStatistics::TxWords},
        {"No. of Received Frames", &HBA_PortStatistics::RxFrames},
        {"No. of Received Words", &HBA_PortStatistics::RxWords},
        {"LIP Count", &HBA_PortStatistics::LIPCount},
        {"NOS Count", &HBA_PortStatistics::NOSCount},
        {"No. of Error Frames", &HBA_PortStatistics::ErrorFrames},
        {"No. of Dumped Frames", &HBA_PortStatistics::DumpedFrames},
        {"Link Failure Count", &HBA_PortStatistics::LinkFailureCount},
        {"Loss of Sync Count", &HBA_PortStatistics::LossOfSyncCount},
        {"Loss of Signal Count", &HBA_PortStatistics::LossOfSignalCount},
        {"Primitive Seq Protocol Error Count", &HBA_PortStatistics::PrimitiveSeqProtocolErrCount},
        {"Invalid Tx Word Count", &HBA_PortStatistics::InvalidTxWordCount},
        {"Invalid CRC Count", &HBA_PortStatistics::InvalidCRCCount},
    };
    // The whole 64-bit counter, no padding: a 32-bit format would cut it.
    for (const auto &row : rows)
        dpout(DUMP_LEVEL, "\t\t%s: 0x%" PRIX64 "\n", row.label, static_cast<uint64_t>(stats->*row.counter));
}

void PrintPortAttr(const HBA_PORTATTRIBUTES *attrs) {
    if (attrs == nullptr) return;
    dpout(DUMP_LEVEL, "\n");
    dpout(DUMP_LEVEL, "\tNode WWN:            ");
    PrintWWN(attrs->NodeWWN.wwn);
    dpout(DUMP_LEVEL, "\n");
    dpout(DUMP_LEVEL, "\tPort WWN:            ");
    PrintWWN(attrs->PortWWN.wwn);
    dpout(DUMP_LEVEL, "\n");
    dpout(DUMP_LEVEL, "\tPortFcId:            0x%X\n", attrs->PortFcId);
    // The returned text lies in a static buffer and is printed before anything can overwrite it.
    dpout(DUMP_LEVEL, "\tPortType:            %s\n", PortTypeToStr(attrs->PortType));
    dpout(DUMP_LEVEL, "\tPortState:           %s\n", PortStateToStr(attrs->PortState));
    dpout(DUMP_LEVEL, "\tPortSupportedCOS:    %X\n", attrs->PortSupportedClassofService);
    printField("\tPortSymbolicName:    ", FIELD(attrs, PortSymbolicName));
    printField("\tOSDeviceName:        ", FIELD(attrs, OSDeviceName));
    dpout(DUMP_LEVEL, "\tPortSupportedSpeed:  ");
    // No line end follows here or after the next speed, because PrintPortSpeed writes it.
    PrintPortSpeed(attrs->PortSupportedSpeed);
    dpout(DUMP_LEVEL, "\tPortSpeed:           ");
    PrintPortSpeed(attrs->PortSpeed);
    dpout(DUMP_LEVEL, "\tPortMaxFrameSize:    %u\n", attrs->PortMaxFrameSize);
    dpout(DUMP_LEVEL, "\tFabricName:          ");
    PrintWWN(attrs->FabricName.wwn);
    dpout(DUMP_LEVEL, "\n");
    dpout(DUMP_LEVEL, "\tNumDiscoveredPorts:  %u\n", attrs->NumberofDiscoveredPorts);
}

// A null map prints nothing and an empty one prints a note. Otherwise the smaller of the stated
// count and maxEntries bounds the loop: a count of 300 with room for 256 prints 256 rows and then
// reports 44 more.
void PrintFcpTargetMapping(const HBA_FCPTARGETMAPPING *map, HBA_UINT32 maxEntries) {
    if (map == nullptr) return;
    if (map->NumberOfEntries == 0) {
        dpout(DUMP_LEVEL, "\n\t\t***>>> NOTE: No FCP Target Mapping Entries!\n\n");
        return;
    }
    // The count is the vendor's; only the entries the block holds are read.
    HBA_UINT32 shown = map->NumberOfEntries < maxEntries ? map->NumberOfEntries : maxEntries;
    dpout(DUMP_LEVEL, "\tOS DEVICE NAME  BUS/TGT/LUN  FC ID     NODE WWN         PORT WWN           FCP LUN\n");
    for (HBA_UINT32 k = 0; k < shown; ++k) {
        const HBA_FCPSCSIENTRY &e = map->entry[k];
        // Both WWNs are arguments of one dpout call, so each needs its own buffer; a shared one
        // would show the same WWN twice.
        char node[WWN_TEXT_SIZE], port[WWN_TEXT_SIZE];
        // The name is padded to 15 characters but not cut there, so a longer one shifts the
        // columns after it. Numbers are decimal with at least three digits, so target 5 prints as
        // 005, and this includes the FC ID. The LUN is split into 32-bit halves, low half first:
        // 0x0001000000000000 prints as "0x00000000 00010000".
        dpout(DUMP_LEVEL, "\t%15.*s %3.3d %3.3d %3.3d %3.3d %s %s  0x%08x %08x\n",
              static_cast<int>(strnlen(e.ScsiId.OSDeviceName, sizeof e.ScsiId.OSDeviceName)), e.ScsiId.OSDeviceName,
              static_cast<int>(e.ScsiId.ScsiBusNumber), static_cast<int>(e.ScsiId.ScsiTargetNumber),
              static_cast<int>(e.ScsiId.ScsiOSLun), static_cast<int>(e.FcpId.FcId),
              formatWWN(node, e.FcpId.NodeWWN.wwn, true), formatWWN(port, e.FcpId.PortWWN.wwn, true),
              static_cast<unsigned int>(e.FcpId.FcpLun & 0xFFFFFFFFu),
              static_cast<unsigned int>(e.FcpId.FcpLun >> 32));
    }
    // Tells the reader that the table is incomplete; without it a cut list would look like the
    // full one.
    if (shown < map->NumberOfEntries)
        dpout(DUMP_LEVEL, "\t(%u more entries counted than the table holds; not shown)\n",
              map->NumberOfEntries - shown);
}
