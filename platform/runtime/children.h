// Finding and running child programs. No command line ever reaches a host
// shell: a child is started directly with its argument vector.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostpc::process {

// The longest command that system() hands to the interpreter (a DOS
// command tail holds 127 bytes: the switch, "c", a blank, the command and CR).
inline constexpr std::size_t kMaxCommand = 123;

// The most programs the machine holds at once, each started by the one
// before (the first from the host): about what 640 KB of conventional
// memory holds of nested command interpreters, each with its environment
// and the program it runs. Starting one more fails as DOS fails it for want
// of memory (errno ENOMEM, DOS error 8).
inline constexpr std::size_t kMaxPrograms = 64;

struct Program {
    std::string host_path; // what is executed
    std::string name;      // the name the program is known by: argv[0] for the child
};

// Look a program up as DOS does: a name with a directory (or drive) part
// is taken as it is; a bare name is looked for in the current directory,
// then in each PATH entry in turn. A name without an extension is also
// tried as NAME.COM and NAME.EXE. PATH entries beginning with '/' are host
// directories: one inside a drive is searched as that drive's directory,
// the suite's own programs' directory as it is, and any other only with
// HOSTPC_HOST_PROGRAMS (Config::host_programs); every other entry is a
// DOS path. A host path given whole ('/' first, as COMSPEC names the
// interpreter) is run as named. With batch_files (the command interpreter), NAME.BAT is
// tried after NAME.EXE in each DOS directory, and a name ending in .BAT
// is found as a plain file: a batch file is read, not executed.
std::optional<Program> find_program(std::string_view name, bool batch_files = false);

// Run the program with args (args[0] is the child's argv[0]) and wait.
// Pending output is written first; the child gets the DOS environment,
// the machine state (through HOSTPC_STATE) and the host directory of the
// current DOS directory, and what it changes in that state is taken back
// afterwards. Returns the exit code, 128 + the signal when a signal ended
// it, or -1 when it cannot be started (errno ENOMEM when the machine
// holds kMaxPrograms already).
int run(const Program& program, const std::vector<std::string>& args);

// Run the program in place of this process, as the last thing it does
// (COMMAND /C with an external command): the same environment and state as
// run() gives a child, after this program's own end (output written, state
// saved, the front ends put back). Returns only when the program cannot be
// started; the machine is shut down then, and the caller reports on the
// host's streams and ends. The program counts one more on the machine, as
// the interpreter stays loaded under it on DOS: past kMaxPrograms it is
// not started (errno ENOMEM).
void replace_process(const Program& program, const std::vector<std::string>& args);

} // namespace hostpc::process
