// The host's door to a suite program: --help and --version, answered in
// the host's own conventions before the DOS program starts.
#pragma once

namespace hostpc {

// Called with the program's arguments before main (the build gives each
// installed program a start-up entry that does so, naming its card). An
// argument that is exactly --help or --version is answered on standard
// output and the process ends with status 0; otherwise nothing happens
// and every argument goes to the DOS program as it is. A program started
// by a program of the machine (at the DOS prompt) has no door.
void open_door(int argc, char** argv, const char* card);

} // namespace hostpc
