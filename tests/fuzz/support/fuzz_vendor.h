// An in-process vendor library for the targets that fuzz what comes back
// from an adapter: one adapter with one port, whose SCSI, FCP mapping and
// CT answers are read from the fuzz input. It is loaded through the common
// layer's own list reading and registration (as "/fuzz/inproc.so", see
// fuzz_loader.h), so every call goes through the real handle dispatch.
//
// Checks beyond the sanitizers, made on every call: the handle is the one
// the vendor gave out; a CT request lies within its 4112-byte record, is at
// least its 16-byte preamble long and carries the management GS_Type and a
// known server; response and sense buffers are present.
#ifndef CXS_FUZZ_VENDOR_H
#define CXS_FUZZ_VENDOR_H

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "snia/hbaapi.h"

namespace cxsfuzz {

// Loads the in-process vendor and opens its adapter, once per process; it
// stays loaded and open for the life of the process.
HBA_HANDLE openInProcessAdapter();

// The next calls answer from `input`, one reply per call in call order:
// a status byte, a 16-bit big-endian length, that many bytes. A status of
// 0 writes the bytes to the response buffer; any other writes them to the
// sense buffer (SCSI) and is returned. Nothing is written past the
// caller's sizes. Past the end of the input every call fails with status 1.
// FCP mappings: the bytes are a 32-bit big-endian count, then raw
// HBA_FCPSCSIENTRY records, written up to the room the caller gave.
// Clears the CT requests seen.
void scriptReplies(Input *input);

// Answers CT requests instead of the script while set (null: the script).
using CtResponder = HBA_STATUS (*)(const uint8_t *request, uint32_t requestSize, uint8_t *response,
                                   uint32_t responseSize);
void setCtResponder(CtResponder responder);

// CT requests received since scriptReplies, as sent.
const std::vector<std::vector<uint8_t>> &ctRequests();

// The port WWN of the vendor's adapter port.
HBA_WWN inProcessPortWwn();

}  // namespace cxsfuzz

#endif
