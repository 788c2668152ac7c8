// What a program's C runtime keeps between its calls. It is the program's,
// not the machine's: what a program sets before its first use of the
// machine (srand, putenv or signal first thing in main) holds, and a
// machine booted in place of another, which runs a new program (as
// in-process tests do), starts it afresh.
#pragma once

#include <csignal>
#include <cstdint>

#include "dos/conio.h"
#include "dos/env.h"
#include "dos/signal.h"

namespace hostpc {

struct CRuntime {
    // getch: the scan code of an extended key, the call after its 0.
    int pending_scan = -1;
    // rand: the seed as srand set it or rand last moved it.
    std::uint32_t rand_seed = 1;
    // signal(SIGINT): the program's handler of Ctrl-C and Ctrl-Break.
    dos::sighandler break_handler = SIG_DFL;
    // Set from the host's SIGINT (the terminal's interrupt key when the
    // terminal is not raw) while the program has a handler of its own: a
    // break the next DOS call that checks for one reports.
    volatile std::sig_atomic_t host_interrupt = 0;
    // ctrlbrk: the program's function asked at each break whether to go on.
    int (*ctrlbrk_handler)() = nullptr;
    // textmode(LASTMODE): the text mode before the last change of mode.
    int last_text_mode = dos::C80;
    // getenv and putenv; what children are given.
    dosenv::Environment environment;
};

// The running program's.
CRuntime& c_runtime();

} // namespace hostpc
