// Program start and end: every exit path puts the host back as it was.
#pragma once

namespace hostpc {
// atexit and the fatal signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT): restore the front ends, then end as the
// signal would have.
void install_exit_handlers();
// Flush the program's DOS streams (standard output first).
void flush_program_output();
} // namespace hostpc
