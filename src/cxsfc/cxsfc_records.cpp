/*
 * Fills the HBA API's fixed-size records from sysfs text, reading the files afresh on each call
 * and caching nothing. Each fill zeroes its record, checks that the port still carries the WWN it
 * was listed with, and only then reads attributes, so an early error leaves a zeroed record. Small
 * helpers turn a file into a bounded number or text, and the parsers of cxsfc_sysfs.h turn kernel
 * wording into API codes. The mapping list instead walks adapter ports, remote ports and SCSI
 * devices, and gives one entry per device that has a node.
 */
#include "cxsfc_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace cxsfc {
namespace {

// Text that parseNumber refuses and a value past 32 bits both give 0: 4294967296 becomes 0, not a
// truncated number. A caller cannot tell this from a real 0.
uint32_t number(const std::string &path) {
    uint64_t v = 0;
    return parseNumber(attribute(path), &v) && v <= UINT32_MAX ? static_cast<uint32_t>(v) : 0;
}

// N is deduced from the record's own array, so the bound follows the field's declared size; a
// plain pointer would not compile here.
template <size_t N>
void text(char (&field)[N], const std::string &path) {
    copyText(field, N, attribute(path));
}

}  // namespace

// Reads port_name again and compares it with the listed WWN, since a host number alone does not
// prove that it is the same port. The answer holds for the moment of the call: an attribute that
// vanishes afterwards just reads as empty.
bool portStillThere(const HostPort &port) {
    HBA_WWN now;
    return readWwn(port.fcHost + "/port_name", &now) && sameWwn(now, port.portWwn);
}

bool remotePortStillThere(const RemotePort &rport) {
    HBA_WWN now;
    return readWwn(rport.classDir + "/port_name", &now) && sameWwn(now, rport.portWwn);
}

HBA_STATUS fillAdapterAttributes(const Adapter &adapter, HBA_ADAPTERATTRIBUTES *out) {
    memset(out, 0, sizeof *out);
    // The empty test must come first, as front() on an empty vector is undefined. Only the first
    // port is checked, because the identity below is read from it alone.
    if (adapter.ports.empty() || !portStillThere(adapter.ports.front())) return HBA_STATUS_ERROR;
    const std::string &h = adapter.ports.front().fcHost;
    text(out->Manufacturer, h + "/manufacturer");
    text(out->SerialNumber, h + "/serial_number");
    text(out->Model, h + "/model");
    text(out->ModelDescription, h + "/model_description");
    readWwn(h + "/node_name", &out->NodeWWN);
    // The kernel keeps one symbolic name per host, which drivers register
    // for the node and the port alike.
    text(out->NodeSymbolicName, h + "/symbolic_name");
    text(out->HardwareVersion, h + "/hardware_version");
    text(out->DriverVersion, h + "/driver_version");
    text(out->OptionROMVersion, h + "/optionrom_version");
    text(out->FirmwareVersion, h + "/firmware_version");
    // Without a PCI function the field keeps the 0 from the memset. With device 0x1234 and vendor
    // 0xabcd it becomes 0x1234abcd.
    if (!adapter.pciFunction.empty()) {
        // PCI device ID in the upper half, vendor ID in the lower.
        out->VendorSpecificID = (number(adapter.pciFunction + "/device") << 16) |
                                (number(adapter.pciFunction + "/vendor") & 0xffff);
    }
    out->NumberOfPorts = static_cast<HBA_UINT32>(adapter.ports.size());
    // proc_name belongs to the SCSI host, so this one is read from the scsi_host folder instead of
    // fc_host.
    text(out->DriverName, adapter.ports.front().scsiHost + "/proc_name");
    return HBA_STATUS_OK;
}

HBA_STATUS fillPortAttributes(const HostPort &port, HBA_UINT32 discovered, HBA_PORTATTRIBUTES *out) {
    memset(out, 0, sizeof *out);
    if (!portStillThere(port)) return HBA_STATUS_ERROR;
    const std::string &h = port.fcHost;
    readWwn(h + "/node_name", &out->NodeWWN);
    out->PortWWN = port.portWwn;
    out->PortFcId = number(h + "/port_id");
    out->PortType = parsePortType(attribute(h + "/port_type"));
    out->PortState = parsePortState(attribute(h + "/port_state"));
    out->PortSupportedClassofService = parseClasses(attribute(h + "/supported_classes"));
    out->PortSupportedFc4Types = parseFc4s(attribute(h + "/supported_fc4s"));
    out->PortActiveFc4Types = parseFc4s(attribute(h + "/active_fc4s"));
    text(out->PortSymbolicName, h + "/symbolic_name");
    // The path is spelled with a fixed /sys, not with the configured root, so the name given to
    // callers is the same under a test tree.
    copyText(out->OSDeviceName, sizeof out->OSDeviceName, "/sys/class/fc_host/host" + std::to_string(port.hostNo));
    out->PortSupportedSpeed = parseSpeeds(attribute(h + "/supported_speeds"));
    out->PortSpeed = parseSpeeds(attribute(h + "/speed"));
    out->PortMaxFrameSize = number(h + "/maxframe_size");
    readWwn(h + "/fabric_name", &out->FabricName);
    out->NumberofDiscoveredPorts = discovered;
    return HBA_STATUS_OK;
}

HBA_STATUS fillRemotePortAttributes(const HostPort &host, const RemotePort &rport, HBA_PORTATTRIBUTES *out) {
    memset(out, 0, sizeof *out);
    if (!remotePortStillThere(rport)) return HBA_STATUS_ERROR;
    const std::string &r = rport.classDir;
    readWwn(r + "/node_name", &out->NodeWWN);
    out->PortWWN = rport.portWwn;
    out->PortFcId = number(r + "/port_id");
    // The kernel does not say what a remote port is; behind a loop port it
    // is a loop port, behind an N_Port an N_Port.
    const HBA_PORTTYPE local = parsePortType(attribute(host.fcHost + "/port_type"));
    // A point-to-point local port counts with the N_Ports here; a local type outside these four
    // makes the remote type unknown.
    out->PortType = local == HBA_PORTTYPE_LPORT || local == HBA_PORTTYPE_NLPORT ? HBA_PORTTYPE_NLPORT
                    : local == HBA_PORTTYPE_NPORT || local == HBA_PORTTYPE_PTP  ? HBA_PORTTYPE_NPORT
                                                                                 : HBA_PORTTYPE_UNKNOWN;
    out->PortState = parsePortState(attribute(r + "/port_state"));
    out->PortSupportedClassofService = parseClasses(attribute(r + "/supported_classes"));
    // The FC-4 types are derived from the roles text, and the active set is simply a copy of the
    // supported one. Fields not assigned in this function, such as the symbolic name and the
    // speeds, stay zero from the memset.
    out->PortSupportedFc4Types = rolesToFc4s(attribute(r + "/roles"));
    out->PortActiveFc4Types = out->PortSupportedFc4Types;
    copyText(out->OSDeviceName, sizeof out->OSDeviceName, "/sys/class/fc_remote_ports/" + rport.name);
    out->PortMaxFrameSize = number(r + "/maxframe_size");
    // The fabric name is the local port's, since the remote port is reached through that port's
    // fabric.
    readWwn(host.fcHost + "/fabric_name", &out->FabricName);
    return HBA_STATUS_OK;
}

HBA_STATUS fillPortStatistics(const HostPort &port, HBA_PORTSTATISTICS *out) {
    // Pairs each statistics file with the record member it fills, through a pointer to member; a
    // further counter needs only another row.
    static const struct {
        const char *file;
        HBA_INT64 HBA_PORTSTATISTICS::*field;
    } kCounters[] = {
        {"seconds_since_last_reset", &HBA_PORTSTATISTICS::SecondsSinceLastReset},
        {"tx_frames", &HBA_PORTSTATISTICS::TxFrames},
        {"tx_words", &HBA_PORTSTATISTICS::TxWords},
        {"rx_frames", &HBA_PORTSTATISTICS::RxFrames},
        {"rx_words", &HBA_PORTSTATISTICS::RxWords},
        {"lip_count", &HBA_PORTSTATISTICS::LIPCount},
        {"nos_count", &HBA_PORTSTATISTICS::NOSCount},
        {"error_frames", &HBA_PORTSTATISTICS::ErrorFrames},
        {"dumped_frames", &HBA_PORTSTATISTICS::DumpedFrames},
        {"link_failure_count", &HBA_PORTSTATISTICS::LinkFailureCount},
        {"loss_of_sync_count", &HBA_PORTSTATISTICS::LossOfSyncCount},
        {"loss_of_signal_count", &HBA_PORTSTATISTICS::LossOfSignalCount},
        {"prim_seq_protocol_err_count", &HBA_PORTSTATISTICS::PrimitiveSeqProtocolErrCount},
        {"invalid_tx_word_count", &HBA_PORTSTATISTICS::InvalidTxWordCount},
        {"invalid_crc_count", &HBA_PORTSTATISTICS::InvalidCRCCount},
    };
    memset(out, 0, sizeof *out);
    if (!portStillThere(port)) return HBA_STATUS_ERROR;
    const std::string folder = port.fcHost + "/statistics/";
    // Tells a live port whose driver offers no statistics from a port that has gone, which was
    // answered with HBA_STATUS_ERROR just above.
    if (!isFolder(folder)) return HBA_STATUS_ERROR_NOT_SUPPORTED;
    for (const auto &c : kCounters) {
        // All ones parses as 0xffffffffffffffff, which the cast to a signed 64-bit value turns
        // into -1, the same value that a failed parse gives.
        uint64_t v = 0;
        // The kernel prints an unkept counter as all ones: -1 here too.
        out->*c.field = parseNumber(attribute(folder + c.file), &v) ? static_cast<HBA_INT64>(v) : -1;
    }
    return HBA_STATUS_OK;
}

void resetPortStatistics(const HostPort &port) {
    // Checked again right before the write, so that another port now using this host number does
    // not lose its counters.
    if (!portStillThere(port)) return;
    const std::string path = port.fcHost + "/statistics/reset_statistics";
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;
    // The result is dropped on purpose: the function returns void, so a refused reset has no way
    // to reach the caller.
    const ssize_t n = write(fd, "1", 1);
    (void)n;
    close(fd);
}

std::vector<HBA_FCPSCSIENTRY> listMappings(const Roots &roots, const Adapter &adapter) {
    std::vector<HBA_FCPSCSIENTRY> entries;
    for (const HostPort &port : adapter.ports) {
        for (const RemotePort &rport : listRemotePorts(roots, port.hostNo)) {
            const std::vector<ScsiDevice> devices = listScsiDevices(rport);
            // Remote ports without SCSI devices end here, before their attributes are read.
            if (devices.empty()) continue;
            // The remote port's identity is built once and copied into each of its entries; only
            // FcpLun differs from one to the next.
            HBA_FCPID fcp;
            memset(&fcp, 0, sizeof fcp);
            fcp.FcId = number(rport.classDir + "/port_id");
            readWwn(rport.classDir + "/node_name", &fcp.NodeWWN);
            fcp.PortWWN = rport.portWwn;
            for (const ScsiDevice &d : devices) {
                // Without a node the unit cannot be reached by any name.
                if (d.block.empty() && d.sg.empty()) continue;
                HBA_FCPSCSIENTRY e;
                memset(&e, 0, sizeof e);
                // The block node wins over the sg node: a disk with sdb and sg3 is named /dev/sdb,
                // a device with sg3 alone /dev/sg3.
                copyText(e.ScsiId.OSDeviceName, sizeof e.ScsiId.OSDeviceName,
                         "/dev/" + (d.block.empty() ? d.sg : d.block));
                e.ScsiId.ScsiBusNumber = d.hctl.channel;
                e.ScsiId.ScsiTargetNumber = d.hctl.target;
                // A LUN number past 32 bits does not fit: all ones, never
                // another unit's number.
                e.ScsiId.ScsiOSLun = d.hctl.lun > UINT32_MAX ? UINT32_MAX : static_cast<HBA_UINT32>(d.hctl.lun);
                e.FcpId = fcp;
                // FcpLun carries the LUN in its 8-byte FC form, so units stay distinct even where
                // ScsiOSLun was capped. Copying bytes keeps their order whatever the host's
                // endianness.
                unsigned char lun[8];
                lunToFcLun(d.hctl.lun, lun);
                memcpy(&e.FcpId.FcpLun, lun, sizeof lun);
                entries.push_back(e);
            }
        }
    }
    return entries;
}

}  // namespace cxsfc
