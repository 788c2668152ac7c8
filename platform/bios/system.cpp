// INT 15h (system services) and INT 16h (keyboard).
#include "bios/bios.h"
#include "runtime/machine.h"

namespace hostpc::bios {

void int15_system(Machine& m, dos::REGS& r) {
    switch (r.h.ah) {
    case 0x86: { // wait CX:DX microseconds
        const std::int64_t us = (static_cast<std::int64_t>(r.x.cx) << 16) | r.x.dx;
        m.idle_for(us);
        r.x.cflag = 0;
        break;
    }
    default:
        r.h.ah = 0x86; // function not supported
        r.x.cflag = 1;
        break;
    }
}

void int16_keyboard(Machine& m, dos::REGS& r) {
    switch (r.h.ah) {
    case 0x00:
    case 0x10:
        r.x.ax = *m.next_key(true, true);
        break;
    case 0x01:
    case 0x11: {
        const auto w = m.next_key(false, false);
        // ZF clear and AX the key when one waits; ZF set otherwise.
        r.x.flags = w ? (r.x.flags & ~0x40) : (r.x.flags | 0x40);
        if (w) r.x.ax = *w;
        break;
    }
    case 0x02:
    case 0x12:
        m.poll();
        r.h.al = m.keyboard.shift_flags();
        break;
    case 0x05: // put a key word into the buffer: AL 0 done, 1 full
        r.h.al = m.keyboard.push(r.x.cx) ? 0 : 1;
        break;
    default:
        break;
    }
}

} // namespace hostpc::bios
