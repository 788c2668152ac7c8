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

// The register block that geninterrupt raises an interrupt with, as the
// classic runtime's pseudo-registers _AX, _AH, ... name it (the overlay's
// <dos.h>). Segment registers in pseudo_segments.
extern REGS pseudo_registers;
extern SREGS pseudo_segments;
void geninterrupt(int intno);
// INT 21h with the register block (int86 with 21h); gives AX.
int intdos(REGS* in, REGS* out);
int intdosx(REGS* in, REGS* out, SREGS* segs);

// DOS functions 2Ah and 2Ch: the date and the time of the machine's clock.
struct date {
    int da_year; // 1980 ...
    char da_day; // 1 - 31
    char da_mon; // 1 - 12
};
struct time {
    unsigned char ti_min;
    unsigned char ti_hour;
    unsigned char ti_hund;
    unsigned char ti_sec;
};
void getdate(struct date* d);
void gettime(struct time* t);

// Ctrl-Break: handler runs at a break (as INT 23h); when it gives 0 the
// program ends as the default handling ends it, otherwise it goes on.
void ctrlbrk(int (*handler)());

// Copy bytes between segment:offset places, each wrapping in its segment.
void movedata(std::uint16_t srcseg, std::uint16_t srcoff, std::uint16_t dstseg,
              std::uint16_t dstoff, std::uint16_t count);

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

// The same ports by the other runtime's names: inp/outp a byte, inpw/outpw a
// word; outp and outpw give the value written.
int inp(unsigned port);
int outp(unsigned port, int value);
unsigned inpw(unsigned port);
unsigned outpw(unsigned port, unsigned value);

// Wait ms milliseconds on the machine's clock.
void delay(std::uint16_t ms);
// PC speaker: start a tone of hz (18 Hz or less is ignored), stop it.
void sound(std::uint16_t hz);
void nosound();

} // namespace dos
