// The loader as the fuzz targets see it: the common layer's loader seam
// (sniawrapSetLoaderForTest) set to one that opens only the fixture
// libraries below, so a fuzzed vendor list may name anything but never
// loads a file of the machine. Every handle given out is counted until it
// is closed, and closing a handle that is not open fails the run.
#ifndef CXS_FUZZ_LOADER_H
#define CXS_FUZZ_LOADER_H

#include <string>

#include "snia/hbaapi.h"

namespace cxsfuzz {

// Paths a vendor list may name to reach a fixture: "/fuzz/NAME.so" for the
// vendor libraries that fixtureFolder() holds (copies of the simulated
// vendor library that misbehave one way each, a library without
// HBA_RegisterLibrary, a file that is no library), and "/fuzz/inproc.so"
// for the in-process vendor registered with setInProcessVendor. Any other
// path fails to open, as a missing file does.
extern const char kFixturePrefix[];   // "/fuzz/"
extern const char kInProcessPath[];   // "/fuzz/inproc.so"

// Creates the fixture folder and its libraries once per process (under
// $CXS_FUZZ_TMP, else /tmp) and returns the folder.
const std::string &fixtureFolder();

// The registration function dlsym hands out for kInProcessPath.
void setInProcessVendor(HBARegisterLibraryFunc registerLibrary);

// Loader handles given out and not yet closed (the in-process one included).
int openLoaderHandles();

// Fixture library files mapped into the process now (dl_iterate_phdr):
// none may stay mapped once the common layer has freed its libraries.
int mappedFixtureCopies();

// Points the common layer at a vendor list file (kept for the process) and
// at the fuzz loader.
void useVendorList(const std::string &path);

}  // namespace cxsfuzz

#endif
