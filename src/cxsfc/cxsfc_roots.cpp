// The deliverable reads the machine's own sysfs and device nodes: nothing
// from outside can point it anywhere else.
#include "cxsfc.h"

namespace cxsfc {
Roots initialRoots() { return Roots(); }
}  // namespace cxsfc
