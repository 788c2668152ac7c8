// HOSTPC_STATE: the machine state that outlives a program (a JSON file,
// read at start and written at exit by replacing the file whole).
#pragma once

namespace hostpc {
class Machine;
void load_state(Machine& m);
void save_state(Machine& m);
} // namespace hostpc
