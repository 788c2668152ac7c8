// int86/int86x: software interrupts with a register block.
#include <cstdio>

#include "bios/bios.h"
#include "dos/interrupts.h"
#include "runtime/machine.h"

namespace dos {

int int86x(int intno, REGS* in, REGS* out, SREGS* segs) {
    hostpc::Machine& m = hostpc::machine();
    REGS r = *in;
    r.x.cflag = 0;
    switch (intno) {
    case 0x10:
        hostpc::bios::int10_video(m.bios_parts, r);
        break;
    case 0x15:
        hostpc::bios::int15_system(m, r);
        break;
    case 0x16:
        hostpc::bios::int16_keyboard(m, m.keyboard, r);
        break;
    default: {
        SREGS none{};
        hostpc::DosParts dos{m.memory, m.files};
        if (!hostpc::dos_interrupt(dos, intno, r, segs ? *segs : none)) r.x.cflag = 1;
        break;
    }
    }
    *out = r;
    return r.x.ax;
}

int int86(int intno, REGS* in, REGS* out) {
    SREGS segs{};
    return int86x(intno, in, out, &segs);
}

} // namespace dos
