// libcxsfc: an HBA API (version 1) vendor library over the Linux kernel's FC
// transport class. The shared library exports HBA_RegisterLibrary alone;
// these declarations are for the library's own files and its tests.
#ifndef CXSFC_H
#define CXSFC_H

#include "cxsfc_sysfs.h"
#include "snia/hbaapi.h"

namespace cxsfc {

// The roots the library starts with, read once at the first registration.
// Defined by the build: /sys and /dev in the deliverable
// (cxsfc_roots.cpp); the fixture copy reads them from its environment
// (cxsfc_roots_env.cpp).
Roots initialRoots();

// Fills the 24 entry points. Null: HBA_STATUS_ERROR_ARG.
HBA_STATUS registerLibrary(HBA_ENTRYPOINTS *table);

// Test seam, never exported: the roots every later call uses.
void setRootsForTest(const Roots &roots);

// How many adapter handles may be open at once (the common layer keeps 16
// bits of a vendor handle).
constexpr unsigned kMaxOpenHandles = 4096;

}  // namespace cxsfc

#endif
