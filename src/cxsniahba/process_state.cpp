#include "process_state.h"

ProcessState process;

namespace {

// Proof that the object needs no load-time code: a ProcessState can be
// made in a constant expression, so the definition above is a constant
// initialisation.
constexpr bool constantInitialisable() {
    ProcessState fresh{};
    return fresh.number_of_total_adapters == 0;
}
static_assert(constantInitialisable(), "ProcessState must be constant-initialised");

}  // namespace
