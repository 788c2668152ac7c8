// The program's DOS environment: NAME=value settings, copied from the host
// environment at start, changed by putenv, handed to every child.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostpc::dosenv {

// The directory of the suite's own programs (the command interpreter, the
// archiver, the window's plug-in): the last entry of PATH and the home of
// the default COMSPEC.
std::string_view programs_dir();

// Where the suite's own programs may be, as the build knows them.
struct ProgramsPlaces {
    std::string build_tree;             // the build's binary directory
    std::string built;                  // the build tree's programs
    std::string from_bin;               // an installed bin/'s helpers, relative to it
    std::vector<std::string> installed; // the install prefix's, the Debian package's
};
// The rule programs_dir() follows for a program whose executable is self
// (an absolute path), with has_interpreter telling which directories hold
// the interpreter. A program inside the build tree takes the build's
// programs first; any other takes its own directory, then the helpers
// beside its bin/, then the installed ones; the build's when none holds it.
std::string choose_programs_dir(const std::string& self, const ProgramsPlaces& places,
                                const std::function<bool(const std::string& dir)>& has_interpreter);

// The most a DOS environment holds, as COMMAND.COM's largest (/E:32768):
// each NAME=value with its terminating zero, and the zero that ends them.
inline constexpr std::size_t kMaxEnvironment = 32768;

// A program's environment, built on first use: the host's, plus COMSPEC
// naming the suite's interpreter when the host sets none (an empty COMSPEC
// counts as none), and the programs' directory at the end of PATH.
class Environment {
  public:
    std::vector<std::string>& settings();
    // Rebuild from the host environment.
    void reset();

    // The value of NAME (exact name), or null when it is not set. The text
    // stays valid until NAME is changed.
    const char* lookup(std::string_view name);
    // NAME=value replaces NAME; "NAME=" removes it. False when the setting
    // has no '=', or when it would make the environment larger than
    // kMaxEnvironment (a change that does not make it larger is taken).
    bool put(std::string_view setting);
    // The bytes the environment takes as DOS keeps it (see kMaxEnvironment).
    std::size_t size();

    // PATH as a list of directories (split on ';').
    std::vector<std::string> path_entries();

  private:
    void build();
    std::vector<std::string>::iterator find(std::string_view name);
    void replace(std::string_view setting, std::size_t eq);

    std::vector<std::string> settings_;
    bool built_ = false;
};

// A host PATH (':' separators) in DOS form (';'), with the programs'
// directory appended unless it is there already.
std::string dos_path_from_host(std::string_view host_path);

} // namespace hostpc::dosenv
