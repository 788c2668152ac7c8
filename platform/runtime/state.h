// HOSTPC_STATE: the machine state that outlives a program (a JSON file,
// read at start and written at exit by replacing the file whole).
#pragma once

namespace hostpc {
class Machine;
void load_state(Machine& m);
// durable: the file reaches the disk before it is renamed in (not for the
// file a program makes to hand the state to its children, which nothing
// reads after a crash).
void save_state(Machine& m, bool durable = true);
} // namespace hostpc
