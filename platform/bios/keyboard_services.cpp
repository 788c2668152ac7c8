// _bios_keybrd over INT 16h.
#include "dos/bios.h"
#include "dos/dos.h"

namespace dos {

unsigned _bios_keybrd(unsigned cmd) {
    REGS r{};
    r.h.ah = static_cast<std::uint8_t>(cmd);
    int86(0x16, &r, &r);
    switch (cmd & 0xEF) { // the enhanced functions 10h-12h answer alike
    case 1:
        return (r.x.flags & 0x40) ? 0u : r.x.ax;
    case 2:
        return r.h.al;
    default:
        return r.x.ax;
    }
}

} // namespace dos
