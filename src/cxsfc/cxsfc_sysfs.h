// Bounded reading of sysfs under a root folder (the seam that lets the unit
// tests run on recorded trees), and the kernel objects libcxsfc presents:
// adapters (fc_hosts grouped by PCI device), their remote ports and the SCSI
// devices behind them. Nothing here caches: every call reads sysfs afresh.
#ifndef CXSFC_SYSFS_H
#define CXSFC_SYSFS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cxsfc_text.h"

namespace cxsfc {

// Where sysfs and the device nodes are: "/sys" and "/dev" in production.
struct Roots {
    std::string sys = "/sys";
    std::string dev = "/dev";
};

// The most any attribute read takes (a sysfs attribute is at most one page).
constexpr size_t kAttributeMax = 4096;
// The most entries one folder listing takes.
constexpr size_t kListingMax = 4096;

// The text of a regular file, at most max bytes (more is cut). False when it
// cannot be opened or read or is not a regular file; *text is then empty.
bool readAttribute(const std::string &path, std::string *text, size_t max = kAttributeMax);
// readAttribute, or an empty text.
std::string attribute(const std::string &path);
// The names in a folder, sorted, without "." and "..", at most kListingMax.
std::vector<std::string> listFolder(const std::string &path);
bool isFolder(const std::string &path);
// The folder a path resolves to (symbolic links followed), or empty.
std::string resolved(const std::string &path);

// One fc_host: a port of an adapter.
struct HostPort {
    uint32_t hostNo = 0;
    std::string fcHost;     // <sys>/class/fc_host/hostN
    std::string scsiHost;   // <sys>/class/scsi_host/hostN
    HBA_WWN portWwn{};      // as read when the adapter was listed
};

// An adapter: one PCI device with its fc_host ports in function order, or one
// fc_host of its own where no PCI function lies above it.
struct Adapter {
    std::string name;       // "cxsfc-pci-DDDD:BB:DD" or "cxsfc-hostN", below 64 characters
    std::string pciFunction;  // the first port's PCI function folder, or empty
    std::vector<HostPort> ports;
};

// Every adapter, in the order of their first fc_host's number.
std::vector<Adapter> listAdapters(const Roots &roots);

// One remote port of an fc_host.
struct RemotePort {
    RportName id;
    std::string name;       // "rport-H:C-N"
    std::string classDir;   // <sys>/class/fc_remote_ports/rport-H:C-N
    HBA_WWN portWwn{};      // as read when listed
};
// The remote ports of host hostNo, by channel and number.
std::vector<RemotePort> listRemotePorts(const Roots &roots, uint32_t hostNo);

// One SCSI device behind a remote port.
struct ScsiDevice {
    Hctl hctl;
    std::string folder;  // its device folder (H:C:T:L)
    std::string sg;      // "sgN", or empty when it has none
    std::string block;   // "sdX", or empty when it has none
};
// The SCSI devices behind a remote port, by target and LUN. Empty when the
// remote port has gone.
std::vector<ScsiDevice> listScsiDevices(const RemotePort &rport);

// The device of that Linux LUN number with an sg node, or null.
const ScsiDevice *deviceForLun(const std::vector<ScsiDevice> &devices, uint64_t lun);
// The device that takes REPORT LUNS: LUN 0's, or when LUN 0 has no sg node
// the first device (by target and LUN) that has one; null when none has.
const ScsiDevice *deviceForReportLuns(const std::vector<ScsiDevice> &devices);

// The WWN in attribute file path; false when it cannot be read or parsed.
bool readWwn(const std::string &path, HBA_WWN *wwn);

}  // namespace cxsfc

#endif
