// The DOS side of int86: the software interrupts DOS answers, on the parts
// of the machine they use.
#pragma once

#include "dos/dos.h"

namespace hostpc {

class Memory;
namespace dosfs {
class FileSystem;
}

// What the DOS interrupts work on.
struct DosParts {
    Memory& memory;
    dosfs::FileSystem& files;
};

// INT 21h (files, directories, drives) and INT 25h (absolute disk reads);
// false when DOS does not handle the interrupt.
bool dos_interrupt(DosParts& m, int intno, dos::REGS& r, dos::SREGS& s);

} // namespace hostpc
