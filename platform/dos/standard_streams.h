// The standard streams as the machine sees them.
#pragma once

namespace hostpc {
// Make standard output the console (or not), whatever it is connected to:
// for in-process tests, which inspect the screen that console output draws.
void set_standard_output_console(bool console);
} // namespace hostpc

namespace dos {
// The program's end: the standard streams flushed, and every stream it
// opened flushed and closed (as DOS closes a program's files at its exit).
void close_all_streams();
} // namespace dos
