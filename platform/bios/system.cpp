// INT 15h (system services) and INT 16h (keyboard).
#include "bios/bios.h"
#include "bios/bios_host.h"
#include "bios/keyboard.h"

namespace hostpc::bios {

void int15_system(BiosHost& host, dos::REGS& r) {
    switch (r.h.ah) {
    case 0x86: { // wait CX:DX microseconds
        const std::int64_t us = (static_cast<std::int64_t>(r.x.cx) << 16) | r.x.dx;
        host.idle_for(us);
        r.x.cflag = 0;
        break;
    }
    default:
        r.h.ah = 0x86; // function not supported
        r.x.cflag = 1;
        break;
    }
}

void int16_keyboard(BiosHost& host, KeyboardBuffer& keyboard, dos::REGS& r) {
    switch (r.h.ah) {
    case 0x00:
    case 0x10:
        r.x.ax = *host.next_key(true, true);
        break;
    case 0x01:
    case 0x11: {
        const auto w = host.next_key(false, false);
        // ZF clear and AX the key when one waits; ZF set otherwise.
        r.x.flags = w ? (r.x.flags & ~0x40) : (r.x.flags | 0x40);
        if (w) r.x.ax = *w;
        break;
    }
    case 0x02:
    case 0x12:
        host.poll();
        r.h.al = keyboard.shift_flags();
        break;
    case 0x05: // put a key word into the buffer: AL 0 done, 1 full
        r.h.al = keyboard.push(r.x.cx) ? 0 : 1;
        break;
    default:
        break;
    }
}

} // namespace hostpc::bios
