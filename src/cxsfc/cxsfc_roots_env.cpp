// The fixture copy of the library (built for the tests only, never
// installed): CXSFC_SYS_ROOT and CXSFC_DEV_ROOT, read with secure_getenv
// once at the first registration, replace /sys and /dev, so that a test
// process can load it through the common layer over a recorded tree.
#include <cstdlib>

#include "cxsfc.h"

namespace cxsfc {
Roots initialRoots() {
    Roots roots;
    if (const char *sys = secure_getenv("CXSFC_SYS_ROOT")) roots.sys = sys;
    if (const char *dev = secure_getenv("CXSFC_DEV_ROOT")) roots.dev = dev;
    return roots;
}
}  // namespace cxsfc
