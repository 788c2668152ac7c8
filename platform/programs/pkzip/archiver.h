// The archiver as a routine: pkzip's program, and the command interpreter,
// which runs it in its own process when a command names the suite's pkzip
// (see hostcmd's built-in programs).
#pragma once

#include <string>
#include <vector>

namespace pkzip {

// The mark that the pkzip program carries in an ELF note near the start
// of its file, by which the interpreter knows a file as this archiver.
inline constexpr char kProgramMark[] = "TESSERA pkzip " SUITE_VERSION;

// Runs "pkzip ARGS..." (args without the program's name) on the running
// machine; returns the exit level.
int run(const std::vector<std::string>& args);

} // namespace pkzip
