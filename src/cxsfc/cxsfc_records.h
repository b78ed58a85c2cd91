// The HBA API records of libcxsfc, filled from sysfs. Each fill zeroes its
// record first; an attribute that is absent or empty gives an empty text or
// a zero (or the "unknown" code), a port that has gone since it was listed
// (its folder missing, or its WWN another) gives HBA_STATUS_ERROR.
#ifndef CXSFC_RECORDS_H
#define CXSFC_RECORDS_H

#include <vector>

#include "cxsfc_sysfs.h"
#include "snia/hbaapi.h"

namespace cxsfc {

// Identity of the adapter from its first port's fc_host and scsi_host and
// its PCI function; NumberOfPorts is the listed ports' count.
HBA_STATUS fillAdapterAttributes(const Adapter &adapter, HBA_ADAPTERATTRIBUTES *out);

// A local port; discovered is its count of remote ports as listed.
HBA_STATUS fillPortAttributes(const HostPort &port, HBA_UINT32 discovered, HBA_PORTATTRIBUTES *out);

// A remote port of host.
HBA_STATUS fillRemotePortAttributes(const HostPort &host, const RemotePort &rport, HBA_PORTATTRIBUTES *out);

// The counters of fc_host/statistics; a counter the driver does not keep
// (absent, unreadable, or the kernel's all-ones) is -1.
HBA_STATUS fillPortStatistics(const HostPort &port, HBA_PORTSTATISTICS *out);

// Asks the kernel to reset the port's counters; nothing when it cannot.
void resetPortStatistics(const HostPort &port);

// The SCSI devices behind every remote port of the adapter, now: port by
// port, remote port by remote port, then by target and LUN. Devices with no
// device node at all are left out.
std::vector<HBA_FCPSCSIENTRY> listMappings(const Roots &roots, const Adapter &adapter);

// True while the port's folder is there with the WWN it was listed with.
bool portStillThere(const HostPort &port);
bool remotePortStillThere(const RemotePort &rport);

}  // namespace cxsfc

#endif
