// The console runtime: the cursor and attribute, direct console output
// and key input.
#include "dos/conio.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "bios/bios.h"
#include "conio/console.h"
#include "memory/memory_map.h"
#include "runtime/break.h"
#include "runtime/c_runtime.h"
#include "runtime/conio_window.h"
#include "runtime/machine.h"

namespace dos {
namespace {

using namespace hostpc::memory_map;

std::uint8_t bda(hostpc::Machine& m, std::uint16_t off) {
    return *m.memory.at(kBdaSeg, off);
}

void video(hostpc::Machine& m, REGS& r) {
    hostpc::bios::int10_video(m.bios_parts, r);
}

} // namespace

void clrscr() {
    hostpc::Machine& m = hostpc::machine();
    if (!m.console_window) return hostpc::console::clear(m, m.console_attr);
    const hostpc::console::TextWindow w = *m.console_window;
    REGS r{};
    r.h.ah = 0x06;
    r.h.bh = m.console_attr;
    r.h.cl = static_cast<std::uint8_t>(w.left);
    r.h.ch = static_cast<std::uint8_t>(w.top);
    r.h.dl = static_cast<std::uint8_t>(w.right);
    r.h.dh = static_cast<std::uint8_t>(w.bottom);
    video(m, r);
    gotoxy(1, 1);
    m.poll();
}

void gotoxy(int x, int y) {
    hostpc::Machine& m = hostpc::machine();
    const hostpc::console::TextWindow w = hostpc::conio_window(m);
    if (x < 1 || y < 1 || x > w.right - w.left + 1 || y > w.bottom - w.top + 1) return;
    REGS r{};
    r.h.ah = 0x02;
    r.h.bh = bda(m, kBdaActivePage);
    r.h.dh = static_cast<std::uint8_t>(w.top + y - 1);
    r.h.dl = static_cast<std::uint8_t>(w.left + x - 1);
    video(m, r);
}

int wherex() {
    hostpc::Machine& m = hostpc::machine();
    return bda(m, static_cast<std::uint16_t>(kBdaCursorPos + 2 * (bda(m, kBdaActivePage) & 7))) +
           1 - hostpc::conio_window(m).left;
}

int wherey() {
    hostpc::Machine& m = hostpc::machine();
    return bda(m,
               static_cast<std::uint16_t>(kBdaCursorPos + 2 * (bda(m, kBdaActivePage) & 7) + 1)) +
           1 - hostpc::conio_window(m).top;
}

void textattr(int attr) {
    hostpc::machine().console_attr = static_cast<std::uint8_t>(attr);
}

void textcolor(int colour) {
    hostpc::Machine& m = hostpc::machine();
    m.console_attr = static_cast<std::uint8_t>((m.console_attr & 0x70) | (colour & 0x8F));
}

void textbackground(int colour) {
    hostpc::Machine& m = hostpc::machine();
    m.console_attr = static_cast<std::uint8_t>((m.console_attr & 0x8F) | ((colour & 7) << 4));
}

void _setcursortype(int type) {
    // The scan lines of an 8-line cell, as the BIOS of the colour text mode counts them.
    REGS r{};
    r.h.ah = 0x01;
    switch (type) {
    case _NOCURSOR:
        r.x.cx = 0x2000;
        break;
    case _SOLIDCURSOR:
        r.x.cx = 0x0007;
        break;
    default:
        r.x.cx = 0x0607;
        break;
    }
    video(hostpc::machine(), r);
}

int putch(int c) {
    hostpc::Machine& m = hostpc::machine();
    const auto b = static_cast<std::uint8_t>(c);
    hostpc::conio_write(m, {&b, 1});
    return b;
}

int cputs(const char* s) {
    hostpc::Machine& m = hostpc::machine();
    std::size_t n = 0;
    while (s[n])
        ++n;
    hostpc::conio_write(m, {reinterpret_cast<const std::uint8_t*>(s), n});
    return n ? static_cast<std::uint8_t>(s[n - 1]) : 0;
}

int cprintf(const char* fmt, ...) {
    char small[1024];
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) {
        va_end(ap);
        return n;
    }
    hostpc::Machine& m = hostpc::machine();
    if (static_cast<std::size_t>(n) < sizeof small) {
        hostpc::conio_write(m,
                            {reinterpret_cast<std::uint8_t*>(small), static_cast<std::size_t>(n)});
    } else {
        auto big = std::make_unique<char[]>(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.get(), static_cast<std::size_t>(n) + 1, fmt, ap);
        hostpc::conio_write(
            m, {reinterpret_cast<std::uint8_t*>(big.get()), static_cast<std::size_t>(n)});
    }
    va_end(ap);
    return n;
}

int getch() {
    int& pending_scan = hostpc::c_runtime().pending_scan;
    if (pending_scan >= 0) {
        const int scan = pending_scan;
        pending_scan = -1;
        return scan;
    }
    hostpc::Machine& m = hostpc::machine();
    m.poll();
    // DOS reads standard input: when it is redirected and no keyboard can
    // deliver, the next byte of the file or pipe is the key.
    if (m.keyboard.empty() && !m.key_source_alive() && !isatty(0)) {
        m.screenshot();
        unsigned char c;
        if (read(0, &c, 1) == 1) return c;
        m.no_key_can_come();
    }
    const std::uint16_t word = *m.next_key(true, true);
    const int ch = word & 0xFF;
    if (ch == 0) pending_scan = word >> 8; // an extended key: 0 now, its scan code next
    return ch;
}

namespace {
// A program that keeps asking for a key while nothing can type one (no
// front end that takes keys, no scripted keys left) is waiting for it,
// animating meanwhile (an attract loop, a blinking cursor): after this much
// machine time of such asking it ends as a key wait with no source does.
constexpr std::int64_t kHopelessAskingUs = 10'000'000;

// DOS 0Bh: whether a key waits, once the keys due have come in. It checks
// for a break then, so a Ctrl-C that has just come is one.
bool key_waits(hostpc::Machine& m) {
    const bool key = m.next_key(false, false).has_value();
    hostpc::check_break(m);
    return key && !m.keyboard.empty();
}
} // namespace

int kbhit() {
    if (hostpc::c_runtime().pending_scan >= 0) return 1;
    hostpc::Machine& m = hostpc::machine();
    if (key_waits(m)) {
        m.kbhit_hopeless_since_us = -1;
        return 1;
    }
    if (!m.key_source_alive()) {
        const std::int64_t now = m.clock.now_us();
        if (m.kbhit_hopeless_since_us < 0) m.kbhit_hopeless_since_us = now;
        if (now - m.kbhit_hopeless_since_us >= kHopelessAskingUs) m.no_key_can_come();
    } else {
        m.kbhit_hopeless_since_us = -1;
    }
    // A program that does nothing but ask again waits for a key: the
    // machine idles a millisecond instead of spinning (so asking on while
    // no key can come reaches the end above). A few looks in a row are no
    // wait: the program goes on.
    if (m.polls == m.last_kbhit_miss + 1) { // only this kbhit's own look since the last miss
        m.idle_for(1000);
        if (key_waits(m)) return 1;
    }
    m.last_kbhit_miss = m.polls;
    return 0;
}

} // namespace dos
