/*
 * Builds records with fixed, known contents that tests can compare against. The adapter and port
 * builders start from a zeroed struct, so a field they do not set reads as zero or empty text.
 * Text goes through bounded copies and WWNs through the byte or hex converters, so no input can
 * overrun a field. The records are returned by value, while the volume list is allocated node by
 * node and passes to the caller.
 */
#include "sample_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "test_support.h"

namespace cxstest {

// The size must be at least 1, because size - 1 would wrap at zero. Copying one byte less than the
// field leaves the last zero from memset as the terminator.
void setText(char *field, size_t size, const char *text) {
    memset(field, 0, size);
    strncpy(field, text, size - 1);
}

HBA_WWN wwnOf(std::initializer_list<int> bytes) {
    HBA_WWN w{};
    size_t i = 0;
    for (int b : bytes) {
        if (i == sizeof w.wwn) break;
        w.wwn[i++] = static_cast<HBA_UINT8>(b);
    }
    return w;
}

HBA_WWN wwnOf(const char *hex) {
    HBA_WWN w{};
    const std::vector<unsigned char> bytes = fromHex(hex);
    memcpy(w.wwn, bytes.data(), std::min(bytes.size(), sizeof w.wwn));
    return w;
}

// The bytes are copied, not computed, so the number differs by host: "0005000000000000" reads as
// 0x0500 on a little-endian machine.
HBA_UINT64 fcLun(const char *hex) {
    HBA_UINT64 v = 0;
    const std::vector<unsigned char> bytes = fromHex(hex);
    memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
    return v;
}

HBA_ADAPTERATTRIBUTES sampleAdapter(const char *nodeSymbolicName) {
    HBA_ADAPTERATTRIBUTES a{};
    SET_TEXT(a, Manufacturer, "QLogic Corporation");
    SET_TEXT(a, SerialNumber, "S123");
    SET_TEXT(a, Model, "QLA2340");
    SET_TEXT(a, ModelDescription, "2 Gb PCI-X HBA");
    a.NodeWWN = wwnOf({0x20, 0x00, 0x00, 0xE0, 0x8B, 0x0A, 0x1B, 0x2C});
    SET_TEXT(a, NodeSymbolicName, nodeSymbolicName);
    SET_TEXT(a, HardwareVersion, "2.0");
    SET_TEXT(a, DriverVersion, "8.00.02");
    SET_TEXT(a, OptionROMVersion, "1.43");
    SET_TEXT(a, FirmwareVersion, "3.03.19");
    a.VendorSpecificID = 0x1077;
    a.NumberOfPorts = 2;
    SET_TEXT(a, DriverName, "qla2300");
    return a;
}

HBA_PORTATTRIBUTES samplePort() {
    HBA_PORTATTRIBUTES p{};
    // The same node WWN as in sampleAdapter(); the port WWN differs from it only in the first
    // byte, 0x21 against 0x20.
    p.NodeWWN = wwnOf({0x20, 0x00, 0x00, 0xE0, 0x8B, 0x0A, 0x1B, 0x2C});
    p.PortWWN = wwnOf({0x21, 0x00, 0x00, 0xE0, 0x8B, 0x0A, 0x1B, 0x2C});
    p.PortFcId = 0x010200;
    p.PortType = 5;
    p.PortState = 2;
    p.PortSupportedClassofService = 0x0C;
    // Within each four-byte word the lowest types sit in the last byte, so byte 2 holds types 8 to
    // 15 and byte 7 holds 32 to 39.
    p.PortSupportedFc4Types.bits[2] = 0x01;  // TYPE 0x08
    p.PortSupportedFc4Types.bits[7] = 0x01;  // TYPE 0x20
    p.PortActiveFc4Types.bits[2] = 0x01;
    SET_TEXT(p, PortSymbolicName, "port sym");
    SET_TEXT(p, OSDeviceName, "/dev/fc0");
    p.PortSupportedSpeed = 3;
    p.PortSpeed = 2;
    p.PortMaxFrameSize = 2048;
    p.FabricName = wwnOf({0x10, 0x00, 0x00, 0x05, 0x1E, 0x00, 0x00, 0x01});
    p.NumberofDiscoveredPorts = 1;
    return p;
}

const std::vector<SampleVolume> &threeSampleVolumes() {
    static const std::vector<SampleVolume> volumes = {
        {"/", "ROOT", "/dev/dsk/c0t0d0s0", "c0t0d0", "ufs"},
        {"/export/home", "", "/dev/dsk/c0t0d0s7", "c0t0d0 c1t0d0", "ufs"},
        {"/data", "DATA", "/dev/md/dsk/d10", "c2t1d0,c2t2d0", "zfs"},
    };
    return volumes;
}

namespace {
void put(char *field, size_t room, const std::string &text) { snprintf(field, room, "%s", text.c_str()); }
}  // namespace

VolumeInfo *newVolumeList(const std::vector<SampleVolume> &volumes) {
    // link points at the pointer to fill next, first head and then the last node's next, so
    // appending keeps the input order and the first node needs no special case.
    VolumeInfo *head = nullptr, **link = &head;
    for (const SampleVolume &v : volumes) {
        VolumeInfo *e = new VolumeInfo;
        put(e->accessPath, sizeof e->accessPath, v.path);
        put(e->volLabel, sizeof e->volLabel, v.label);
        put(e->volOSName, sizeof e->volOSName, v.osName);
        put(e->physDrvList, sizeof e->physDrvList, v.drives);
        put(e->fsName, sizeof e->fsName, v.fsName);
        *link = e;
        link = &e->next;
    }
    return head;
}

}  // namespace cxstest
