// The DOS and BIOS services of the classic 16-bit runtime: software
// interrupts through register blocks, I/O ports, memory access, timing.
#pragma once

#include <cstdint>

#include "dos/far.h"

namespace dos {

struct WORDREGS {
    std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    std::uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
struct SREGS {
    std::uint16_t es, cs, ss, ds;
};

// Raise software interrupt intno with the registers of *in; the registers as
// the handler leaves them are stored in *out (which may be in). Returns AX.
int int86(int intno, REGS* in, REGS* out);
int int86x(int intno, REGS* in, REGS* out, SREGS* segs);

// DOS function 36h: the space on a drive (0 the current one, 1 = A:).
// 0, or the DOS error when the drive is no file drive.
struct diskfree_t {
    unsigned total_clusters, avail_clusters, sectors_per_cluster, bytes_per_sector;
};
unsigned _dos_getdiskfree(unsigned drive, diskfree_t* space);

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);
std::uint16_t inport(std::uint16_t port);
void outport(std::uint16_t port, std::uint16_t value);

// Wait ms milliseconds on the machine's clock.
void delay(std::uint16_t ms);
// PC speaker: start a tone of hz (18 Hz or less is ignored), stop it.
void sound(std::uint16_t hz);
void nosound();

} // namespace dos
