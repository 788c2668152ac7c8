// The console runtime: screen clearing and key input.
#include "dos/conio.h"

#include <unistd.h>

#include "conio/console.h"
#include "runtime/break.h"
#include "runtime/machine.h"

namespace dos {
namespace {
int pending_scan = -1; // second half of an extended key taken by getch
}

void clrscr() { hostpc::console::clear(hostpc::machine(), 0x07); }

int getch() {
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

int kbhit() {
    if (pending_scan >= 0) return 1;
    hostpc::check_break(hostpc::machine()); // DOS 0Bh checks for a break
    return hostpc::machine().next_key(false, false) ? 1 : 0;
}

} // namespace dos
