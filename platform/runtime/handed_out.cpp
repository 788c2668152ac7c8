// What the layers below take from the running machine when a program's
// call reaches them: each is declared where it is used and defined here,
// where the machine is composed (it boots on first use).
#include "dos/drives.h"
#include "runtime/machine.h"

namespace hostpc::dosfs {

FileSystem& fs() {
    return machine().files;
}

} // namespace hostpc::dosfs
