// Calls of the classic runtimes beyond the first set: the BIOS keyboard
// (over INT 16h) and tick count by their other names, pseudo-register
// interrupts, the DOS date and time, Ctrl-Break handlers, ports by their
// other names.
#include <ctime>

#include "dos/bios.h"
#include "dos/dos.h"
#include "dos/mem.h"
#include "dos/signal.h"
#include "dos/stdlib.h"
#include "dos/time.h"
#include "memory/memory_map.h"
#include "runtime/c_runtime.h"
#include "runtime/machine.h"

namespace dos {

long clock() {
    hostpc::Machine& m = hostpc::machine();
    m.read_ticks(); // a poll of the tick count: idles when it has not moved
    return static_cast<long>(m.clock.now_us() * 1193182 / (65536LL * 1'000'000));
}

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

int bioskey(int cmd) {
    if (cmd == 1) {
        REGS r{};
        r.h.ah = 0x01;
        int86(0x16, &r, &r);
        if (r.x.flags & 0x40) return 0; // ZF: no key waits
        return r.x.ax == 0 ? -1 : r.x.ax;
    }
    return static_cast<int>(_bios_keybrd(static_cast<unsigned>(cmd)));
}

long biostime(int cmd, long newtime) {
    hostpc::Machine& m = hostpc::machine();
    if (cmd == 1) {
        const auto ticks = static_cast<std::uint32_t>(newtime);
        // The first microsecond of that tick, so that it reads back as set.
        m.clock.set_time_of_day_us(
            (static_cast<std::int64_t>(ticks) * 65536 * 1'000'000 + 1193181) / 1193182);
        m.refresh_ticks();
        return static_cast<long>(ticks);
    }
    return static_cast<long>(m.read_ticks());
}

REGS pseudo_registers{};
SREGS pseudo_segments{};

void geninterrupt(int intno) {
    int86x(intno, &pseudo_registers, &pseudo_registers, &pseudo_segments);
}

int intdos(REGS* in, REGS* out) {
    return int86(0x21, in, out);
}
int intdosx(REGS* in, REGS* out, SREGS* segs) {
    return int86x(0x21, in, out, segs);
}

void getdate(struct date* d) {
    const std::time_t now = static_cast<std::time_t>(dos::time(nullptr));
    std::tm tm{};
    localtime_r(&now, &tm);
    d->da_year = tm.tm_year + 1900;
    d->da_mon = static_cast<char>(tm.tm_mon + 1);
    d->da_day = static_cast<char>(tm.tm_mday);
}

void gettime(struct time* t) {
    hostpc::Machine& m = hostpc::machine();
    m.poll();
    const std::int64_t us = m.clock.time_of_day_us();
    const std::int64_t s = us / 1'000'000;
    t->ti_hour = static_cast<unsigned char>(s / 3600 % 24);
    t->ti_min = static_cast<unsigned char>(s / 60 % 60);
    t->ti_sec = static_cast<unsigned char>(s % 60);
    t->ti_hund = static_cast<unsigned char>(us / 10'000 % 100);
}

namespace {
void on_break(int) {
    // The runtime has put the default back before calling: a handler that
    // lets the program go on keeps the next break for itself too.
    int (*const handler)() = hostpc::c_runtime().ctrlbrk_handler;
    if (handler && handler() != 0)
        signal(SIGINT, on_break);
    else
        exit(1);
}
} // namespace

void ctrlbrk(int (*handler)()) {
    hostpc::c_runtime().ctrlbrk_handler = handler;
    signal(SIGINT, handler ? on_break : SIG_DFL);
}

void movedata(std::uint16_t srcseg, std::uint16_t srcoff, std::uint16_t dstseg,
              std::uint16_t dstoff, std::uint16_t count) {
    _fmemcpy(far_ptr<void>{dstoff, dstseg}, far_ptr<void>{srcoff, srcseg}, count);
}

int inp(unsigned port) {
    return inportb(static_cast<std::uint16_t>(port));
}
int outp(unsigned port, int value) {
    outportb(static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value));
    return value & 0xFF;
}
unsigned inpw(unsigned port) {
    return inport(static_cast<std::uint16_t>(port));
}
unsigned outpw(unsigned port, unsigned value) {
    outport(static_cast<std::uint16_t>(port), static_cast<std::uint16_t>(value));
    return value & 0xFFFF;
}

} // namespace dos
