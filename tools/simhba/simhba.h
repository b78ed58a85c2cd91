// Internal interface between the parts of the simulated vendor library.
// Everything here is local to the library file (hidden visibility).
#ifndef SIMHBA_H
#define SIMHBA_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "snia/hbaapi.h"

namespace simhba {

using json = nlohmann::json;

// The description of this copy, read afresh at registration and at every
// LoadLibrary; an empty object when the file is missing or not JSON.
const json &description();
// Path of this library file (from dladdr); descriptions, journal and state
// live beside it: PATH.json, PATH.journal, PATH.state.json.
const std::string &libraryPath();

// Appends one line to the journal.
void journal(const std::string &line);

// "%02X" x 8 of a WWN; parse accepts either case, false on bad text.
std::string wwnText(const HBA_WWN &wwn);
bool parseWwn(const std::string &text, HBA_WWN *wwn);
// The 8 bytes of a 64-bit FC LUN in memory order, as 16 upper-case digits.
std::string lunText(HBA_UINT64 lun);
// Hex text (blanks ignored) to bytes; false on an odd digit count or a bad digit.
bool parseHex(const std::string &text, std::vector<unsigned char> *bytes);

// Forced status of an operation: obj["status"][op], else the description's
// top-level "status"[op]. obj may be null.
bool forcedStatus(const json *obj, const char *op, HBA_STATUS *status);

// Helpers to read optional fields.
std::string textField(const json &obj, const char *key);
uint64_t numberField(const json &obj, const char *key, uint64_t dflt = 0);

// ---- SCSI (simhba_scsi.cpp); adapter is the adapter's description ----
HBA_STATUS scsiInquiry(const json &adapter, HBA_WWN port, HBA_UINT64 lun, HBA_UINT8 evpd, HBA_UINT32 page,
                       void *rsp, HBA_UINT32 rspSize, void *sense, HBA_UINT32 senseSize);
HBA_STATUS scsiReportLuns(const json &adapter, HBA_WWN port, void *rsp, HBA_UINT32 rspSize, void *sense,
                          HBA_UINT32 senseSize);
HBA_STATUS scsiReadCapacity(const json &adapter, HBA_WWN port, HBA_UINT64 lun, void *rsp, HBA_UINT32 rspSize,
                            void *sense, HBA_UINT32 senseSize);
// The caller's NumberOfEntries on entry is the room of its block.
HBA_STATUS fcpTargetMapping(const json &adapter, HBA_FCPTARGETMAPPING *mapping);

// ---- fabric services (simhba_ct.cpp) ----
HBA_STATUS ctPassThru(const json &adapter, const void *req, HBA_UINT32 reqSize, void *rsp, HBA_UINT32 rspSize);

}  // namespace simhba

#endif
