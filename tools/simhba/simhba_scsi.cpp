// SCSI commands and FCP target mappings of the simulated vendor library.
// Not simulated yet: every command answers "not supported".
#include "simhba.h"

namespace simhba {

HBA_STATUS scsiInquiry(const json &, HBA_WWN, HBA_UINT64, HBA_UINT8, HBA_UINT32, void *, HBA_UINT32, void *,
                       HBA_UINT32) {
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

HBA_STATUS scsiReportLuns(const json &, HBA_WWN, void *, HBA_UINT32, void *, HBA_UINT32) {
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

HBA_STATUS scsiReadCapacity(const json &, HBA_WWN, HBA_UINT64, void *, HBA_UINT32, void *, HBA_UINT32) {
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

HBA_STATUS fcpTargetMapping(const json &, HBA_FCPTARGETMAPPING *) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }

}  // namespace simhba
