// Program start and end: every exit path puts the host back as it was.
#pragma once
#include <span>

namespace hostpc {
// atexit and every signal whose default ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, ..., the crashes and the
// real-time signals; the table is in lifecycle.cpp): restore the front
// ends, then end as the signal would have.
void install_exit_handlers();
// Every signal the platform catches (those above, but for any the process
// was started ignoring, which stay ignored; SIGINT is also the one a
// program's break handler takes): what a child must set back to its
// default before it runs a program (runtime/process.cpp).
std::span<const int> caught_signals();
// A routine the fatal-signal handler runs first (before the front ends are
// restored): it may use only async-signal-safe calls. Up to four.
void add_signal_cleanup(void (*cleanup)() noexcept);
// Flush the program's DOS streams (standard output first) and hand
// standard input's handle back at the byte the program reads next: before
// a child starts, and at the program's end.
void flush_program_output();
} // namespace hostpc
