// The HBA API records as vendor libraries fill them: the offset of every
// field and the size of every record on this target, in the platform's
// natural alignment. The targets differ in two things only: the width of a
// pointer (the entry-point table) and the alignment of a 64-bit member inside
// a record, which the i386 ABI puts at 4 bytes (the FCP LUN, and so the FCP
// records, sit 4 bytes earlier and are smaller there).
//
// The 32-bit SPARC column is checked by the 32-bit PowerPC build, whose
// ABI has the same rules for everything these records hold: 4-byte
// pointers and enums, 8-byte alignment of 64-bit integers, natural
// alignment of the smaller ones, unions as wide as their widest variant.
// The two differ only where no record goes: plain char is unsigned on
// PowerPC and signed on SPARC (the records hold char arrays, whose layout
// does not depend on it), and long double, which no record has.
#include <gtest/gtest.h>

#include <cstddef>

#include "snia/hbaapi.h"

namespace {

// The data models whose layouts are stated here.
enum Model { kWide, kI386, kSparc32, kUnstated };

#if defined(__i386__)
constexpr Model kModel = kI386;  // 4-byte pointers, 64-bit members 4-byte aligned
#elif defined(__x86_64__) || defined(__s390x__) || defined(__aarch64__) || \
    (defined(__sparc__) && defined(__arch64__))
constexpr Model kModel = kWide;  // 8-byte pointers, 64-bit members 8-byte aligned
#elif defined(__sparc__) || (defined(__powerpc__) && !defined(__powerpc64__))
constexpr Model kModel = kSparc32;  // 4-byte pointers, 64-bit members 8-byte aligned (PowerPC: see above)
#else
constexpr Model kModel = kUnstated;
#endif

struct Place {
    const char *what;
    size_t actual;
    size_t wide, i386, sparc32;
};

// A place that is the same on every target.
Place same(const char *what, size_t actual, size_t expected) { return {what, actual, expected, expected, expected}; }

#define AT(rec, field) #rec "." #field, offsetof(rec, field)
#define SIZE(rec) "sizeof " #rec, sizeof(rec)

const Place kPlaces[] = {
    same(SIZE(HBA_WWN), 8),
    same(SIZE(HBA_FC4TYPES), 32),
    same(SIZE(HBA_WWNTYPE), 4),
    same(SIZE(HBA_FCPBINDINGTYPE), 4),

    same(AT(HBA_ADAPTERATTRIBUTES, Manufacturer), 0),
    same(AT(HBA_ADAPTERATTRIBUTES, SerialNumber), 64),
    same(AT(HBA_ADAPTERATTRIBUTES, Model), 128),
    same(AT(HBA_ADAPTERATTRIBUTES, ModelDescription), 384),
    same(AT(HBA_ADAPTERATTRIBUTES, NodeWWN), 640),
    same(AT(HBA_ADAPTERATTRIBUTES, NodeSymbolicName), 648),
    same(AT(HBA_ADAPTERATTRIBUTES, HardwareVersion), 904),
    same(AT(HBA_ADAPTERATTRIBUTES, DriverVersion), 1160),
    same(AT(HBA_ADAPTERATTRIBUTES, OptionROMVersion), 1416),
    same(AT(HBA_ADAPTERATTRIBUTES, FirmwareVersion), 1672),
    same(AT(HBA_ADAPTERATTRIBUTES, VendorSpecificID), 1928),
    same(AT(HBA_ADAPTERATTRIBUTES, NumberOfPorts), 1932),
    same(AT(HBA_ADAPTERATTRIBUTES, DriverName), 1936),
    same(SIZE(HBA_ADAPTERATTRIBUTES), 2192),
    same(SIZE(hba_AdapterAttributes), 2192),

    same(AT(HBA_PORTATTRIBUTES, NodeWWN), 0),
    same(AT(HBA_PORTATTRIBUTES, PortWWN), 8),
    same(AT(HBA_PORTATTRIBUTES, PortFcId), 16),
    same(AT(HBA_PORTATTRIBUTES, PortType), 20),
    same(AT(HBA_PORTATTRIBUTES, PortState), 24),
    same(AT(HBA_PORTATTRIBUTES, PortSupportedClassofService), 28),
    same(AT(HBA_PORTATTRIBUTES, PortSupportedFc4Types), 32),
    same(AT(HBA_PORTATTRIBUTES, PortActiveFc4Types), 64),
    same(AT(HBA_PORTATTRIBUTES, PortSymbolicName), 96),
    same(AT(HBA_PORTATTRIBUTES, OSDeviceName), 352),
    same(AT(HBA_PORTATTRIBUTES, PortSupportedSpeed), 608),
    same(AT(HBA_PORTATTRIBUTES, PortSpeed), 612),
    same(AT(HBA_PORTATTRIBUTES, PortMaxFrameSize), 616),
    same(AT(HBA_PORTATTRIBUTES, FabricName), 620),
    same(AT(HBA_PORTATTRIBUTES, NumberofDiscoveredPorts), 628),
    same(SIZE(HBA_PORTATTRIBUTES), 632),

    same(AT(HBA_PORTSTATISTICS, SecondsSinceLastReset), 0),
    same(AT(HBA_PORTSTATISTICS, TxFrames), 8),
    same(AT(HBA_PORTSTATISTICS, TxWords), 16),
    same(AT(HBA_PORTSTATISTICS, RxFrames), 24),
    same(AT(HBA_PORTSTATISTICS, RxWords), 32),
    same(AT(HBA_PORTSTATISTICS, LIPCount), 40),
    same(AT(HBA_PORTSTATISTICS, NOSCount), 48),
    same(AT(HBA_PORTSTATISTICS, ErrorFrames), 56),
    same(AT(HBA_PORTSTATISTICS, DumpedFrames), 64),
    same(AT(HBA_PORTSTATISTICS, LinkFailureCount), 72),
    same(AT(HBA_PORTSTATISTICS, LossOfSyncCount), 80),
    same(AT(HBA_PORTSTATISTICS, LossOfSignalCount), 88),
    same(AT(HBA_PORTSTATISTICS, PrimitiveSeqProtocolErrCount), 96),
    same(AT(HBA_PORTSTATISTICS, InvalidTxWordCount), 104),
    same(AT(HBA_PORTSTATISTICS, InvalidCRCCount), 112),
    same(SIZE(HBA_PORTSTATISTICS), 120),

    same(AT(HBA_FCPID, FcId), 0),
    same(AT(HBA_FCPID, NodeWWN), 4),
    same(AT(HBA_FCPID, PortWWN), 12),
    {AT(HBA_FCPID, FcpLun), 24, 20, 24},
    {SIZE(HBA_FCPID), 32, 28, 32},

    same(AT(HBA_SCSIID, OSDeviceName), 0),
    same(AT(HBA_SCSIID, ScsiBusNumber), 256),
    same(AT(HBA_SCSIID, ScsiTargetNumber), 260),
    same(AT(HBA_SCSIID, ScsiOSLun), 264),
    same(SIZE(HBA_SCSIID), 268),

    same(AT(HBA_FCPSCSIENTRY, ScsiId), 0),
    {AT(HBA_FCPSCSIENTRY, FcpId), 272, 268, 272},
    {SIZE(HBA_FCPSCSIENTRY), 304, 296, 304},

    same(AT(HBA_FCPTARGETMAPPING, NumberOfEntries), 0),
    {AT(HBA_FCPTARGETMAPPING, entry), 8, 4, 8},
    {SIZE(HBA_FCPTARGETMAPPING), 312, 300, 312},

    same(AT(HBA_FCPBINDINGENTRY, type), 0),
    same(AT(HBA_FCPBINDINGENTRY, ScsiId), 4),
    same(AT(HBA_FCPBINDINGENTRY, FcpId), 272),
    {SIZE(HBA_FCPBINDINGENTRY), 304, 300, 304},

    same(AT(HBA_FCPBINDING, NumberOfEntries), 0),
    {AT(HBA_FCPBINDING, entry), 8, 4, 8},
    {SIZE(HBA_FCPBINDING), 312, 304, 312},

    same(AT(HBA_MGMTINFO, wwn), 0),
    same(AT(HBA_MGMTINFO, unittype), 8),
    same(AT(HBA_MGMTINFO, PortId), 12),
    same(AT(HBA_MGMTINFO, NumberOfAttachedNodes), 16),
    same(AT(HBA_MGMTINFO, IPVersion), 20),
    same(AT(HBA_MGMTINFO, UDPPort), 22),
    same(AT(HBA_MGMTINFO, IPAddress), 24),
    same(AT(HBA_MGMTINFO, reserved), 40),
    same(AT(HBA_MGMTINFO, TopologyDiscoveryFlags), 42),
    same(SIZE(HBA_MGMTINFO), 44),

    same(AT(HBA_EVENTINFO, EventCode), 0),
    same(AT(HBA_EVENTINFO, Event), 4),
    same(SIZE(HBA_EVENTINFO), 20),

    // The 24 entries in table order, one pointer each.
    same(AT(HBA_ENTRYPOINTS, GetVersionHandler), 0),
    {AT(HBA_ENTRYPOINTS, LoadLibraryHandler), 8, 4, 4},
    {AT(HBA_ENTRYPOINTS, GetAdapterNameHandler), 32, 16, 16},
    {AT(HBA_ENTRYPOINTS, SendCTPassThruHandler), 96, 48, 48},
    {AT(HBA_ENTRYPOINTS, GetFcpTargetMappingHandler), 120, 60, 60},
    {AT(HBA_ENTRYPOINTS, SendRNIDHandler), 160, 80, 80},
    {AT(HBA_ENTRYPOINTS, ScsiInquiryHandler), 168, 84, 84},
    {AT(HBA_ENTRYPOINTS, ReadCapacityHandler), 184, 92, 92},
    {SIZE(HBA_ENTRYPOINTS), 192, 96, 96},
};

#undef AT
#undef SIZE

TEST(HbaApiLayout, EveryFieldAndRecordSitsWhereTheStandardPutsItOnThisTarget) {
    ASSERT_NE(kModel, kUnstated) << "the record layout of this target is not stated here";
    for (const Place &p : kPlaces) {
        const size_t expected = kModel == kI386 ? p.i386 : kModel == kSparc32 ? p.sparc32 : p.wide;
        EXPECT_EQ(expected, p.actual) << p.what;
    }
}

}  // namespace
