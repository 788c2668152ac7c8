// The DOS side of int86: INT 21h functions and INT 25h absolute disk reads.
#include "dos/dos.h"
#include "runtime/machine.h"

namespace hostpc {

bool dos_interrupt(Machine&, int, dos::REGS&, dos::SREGS&) { return false; }

} // namespace hostpc
