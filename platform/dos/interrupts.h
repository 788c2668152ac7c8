// The DOS side of int86: the software interrupts DOS answers, on the parts
// of the machine they use.
#pragma once

#include <cstdint>

#include "dos/dos.h"

namespace hostpc {

class Memory;
namespace dosfs {
class FileSystem;
}

// What the DOS interrupts ask of the machine they run in.
class DosHost {
  public:
    // A character to standard output, as the runtime's stdout writes it.
    virtual void write_standard_output(std::uint8_t c) = 0;
    // The DOS clock: microseconds since the host's epoch, local time being
    // the host's (the time that time() gives, to the microsecond).
    virtual std::int64_t dos_clock_us() = 0;

  protected:
    ~DosHost() = default;
};

// What the DOS interrupts work on.
struct DosParts {
    Memory& memory;
    dosfs::FileSystem& files;
    DosHost& host;
};

// INT 21h (files, directories, drives, characters, date, time, version)
// and INT 25h (absolute disk reads); false when DOS has no such function.
bool dos_interrupt(DosParts& m, int intno, dos::REGS& r, dos::SREGS& s);

} // namespace hostpc
