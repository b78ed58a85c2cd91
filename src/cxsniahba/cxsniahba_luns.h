// LUN discovery behind one discovered port (cxsniahba_luns.cpp): what the
// walk hands over of the local port, and the discovery itself.
#ifndef CXSNIAHBA_CXSNIAHBA_LUNS_H
#define CXSNIAHBA_CXSNIAHBA_LUNS_H

#include "cxsniahba_scsi.h"
#include "snia/hbaapi.h"

class FcpMappingIndex;
class Publisher;

// What the walk knows of the local port whose discovered ports it walks.
struct WalkContext {
    const char *label;  // "updateNative()"
    // Where the discovered port's NOL and the units' pairs go; both of the
    // dump form in the self-test. Neither is null.
    Publisher *portOut;
    Publisher *unitOut;
    HBA_HANDLE handle;
    unsigned int a, p;
    const hba_AdapterAttributes *adapter;
    const HBA_PORTATTRIBUTES *port;
    FcpMappings mappings;  // table null when the adapter returned none
    // The mappings indexed once for the port (fcp_mapping_index.h); null:
    // each discovered port's probe indexes them itself.
    const FcpMappingIndex *mappingIndex = nullptr;
};
// True when the adapter's driver version begins with "4-4.8" or "5-4.8".
bool usesHostPassThrough(const hba_AdapterAttributes *adapter);
void discoverLuns(WalkContext &walk, unsigned int d, const HBA_PORTATTRIBUTES &discovered);

#endif
