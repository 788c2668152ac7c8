// Child programs: spawn and wait.
#pragma once

namespace dos {

// spawn modes: P_WAIT runs the child and waits for it to end.
inline constexpr int P_WAIT = 0;

// Run the program path with the arguments arg0, ... up to a null pointer,
// in mode P_WAIT. A path without a directory is looked for in the current
// directory and then along PATH (a name without an extension also as
// NAME.COM and NAME.EXE). The child gets the program's environment, the
// current drive and directories, and runs in the current directory.
// Returns the child's exit code, or -1 when it cannot be started.
int spawnlp(int mode, const char* path, const char* arg0, ...);
// The same with the arguments as a null-terminated array.
int spawnvp(int mode, const char* path, char* const argv[]);

} // namespace dos
