// The program's DOS environment: NAME=value settings, copied from the host
// environment at start, changed by putenv, handed to every child.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostpc::dosenv {

// The directory of the suite's own programs (the command interpreter, the
// archiver): the last entry of PATH and the home of the default COMSPEC.
std::string_view programs_dir();

// The most a DOS environment holds, as COMMAND.COM's largest (/E:32768):
// each NAME=value with its terminating zero, and the zero that ends them.
inline constexpr std::size_t kMaxEnvironment = 32768;

// The environment, built on first use: the host's, plus COMSPEC naming the
// suite's interpreter when the host sets none (an empty COMSPEC counts as
// none), and the programs' directory at the end of PATH.
std::vector<std::string>& settings();
// Rebuild from the host environment (tests).
void reset();

// The value of NAME (exact name), or null when it is not set. The text
// stays valid until NAME is changed.
const char* lookup(std::string_view name);
// NAME=value replaces NAME; "NAME=" removes it. False when the setting has
// no '=', or when it would make the environment larger than
// kMaxEnvironment (a change that does not make it larger is taken).
bool put(std::string_view setting);
// The bytes the environment takes as DOS keeps it (see kMaxEnvironment).
std::size_t size();

// PATH as a list of directories (split on ';').
std::vector<std::string> path_entries();
// A host PATH (':' separators) in DOS form (';'), with the programs'
// directory appended unless it is there already.
std::string dos_path_from_host(std::string_view host_path);

} // namespace hostpc::dosenv
