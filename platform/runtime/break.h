// Ctrl-C and Ctrl-Break as DOS reports them: at a DOS call that checks.
#pragma once

namespace hostpc {
class Machine;
// A DOS call's break check: a Ctrl-C or Ctrl-Break key next in the BIOS
// buffer (taken out of it), or an interrupt from the host terminal while the
// program handles SIGINT, raises SIGINT in the program.
void check_break(Machine& m);
} // namespace hostpc
