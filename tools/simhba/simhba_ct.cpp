// Fabric services of the simulated vendor library.
// Not simulated yet: every CT request answers "not supported".
#include "simhba.h"

namespace simhba {

HBA_STATUS ctPassThru(const json &, const void *, HBA_UINT32, void *, HBA_UINT32) {
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
}

}  // namespace simhba
