// The standard streams as the machine sees them.
#pragma once

namespace hostpc {
// Make standard output the console (or not), whatever it is connected to:
// for in-process tests, which inspect the screen that console output draws.
void set_standard_output_console(bool console);
} // namespace hostpc
