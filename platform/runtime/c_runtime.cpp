#include "runtime/c_runtime.h"

namespace hostpc {

CRuntime& c_runtime() {
    // Never destroyed: a program's static objects may still call getenv
    // while they are destroyed.
    static auto& runtime = *new CRuntime;
    return runtime;
}

} // namespace hostpc
