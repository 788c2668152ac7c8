#include "dos/env.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace hostpc::dosenv {
namespace {

#ifndef SUITE_PROGRAMS_DIR
#error "SUITE_PROGRAMS_DIR is set by the build"
#endif
#if !defined(SUITE_PROGRAMS_FROM_BIN) || !defined(SUITE_PROGRAMS_INSTALL_DIR) ||                   \
    !defined(SUITE_PROGRAMS_PACKAGE_DIR) || !defined(SUITE_BUILD_TREE)
#error                                                                                             \
    "SUITE_PROGRAMS_FROM_BIN, _INSTALL_DIR, _PACKAGE_DIR and SUITE_BUILD_TREE are set by the build"
#endif
constexpr std::string_view kInterpreter = "hostcmd";

bool interpreter_in(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(dir) / kInterpreter, ec);
}

// Found once from the running program's own place (choose_programs_dir),
// so that an installed suite works wherever it was installed and a program
// of the build tree runs the build's programs, whatever is installed.
std::string find_programs_dir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // The build tree as the kernel names the executable: its links resolved.
    fs::path build = fs::weakly_canonical(SUITE_BUILD_TREE, ec);
    if (ec) build = SUITE_BUILD_TREE;
    const ProgramsPlaces places{build.string(),
                                SUITE_PROGRAMS_DIR,
                                SUITE_PROGRAMS_FROM_BIN,
                                {SUITE_PROGRAMS_INSTALL_DIR, SUITE_PROGRAMS_PACKAGE_DIR}};
    return choose_programs_dir(self.empty() ? std::string() : self.string(), places,
                               interpreter_in);
}

const std::string& programs_directory() {
    static const std::string dir = find_programs_dir();
    return dir;
}

std::string_view name_of(std::string_view setting) {
    return setting.substr(0, setting.find('='));
}

} // namespace

std::vector<std::string>::iterator Environment::find(std::string_view name) {
    return std::find_if(settings_.begin(), settings_.end(),
                        [&](const std::string& s) { return name_of(s) == name; });
}

// NAME=value in place of NAME's setting ("NAME=" removes it), unbounded.
void Environment::replace(std::string_view setting, std::size_t eq) {
    const auto it = find(setting.substr(0, eq));
    const bool remove = eq + 1 == setting.size();
    if (it != settings_.end()) {
        if (remove)
            settings_.erase(it);
        else
            *it = std::string(setting);
    } else if (!remove) {
        settings_.emplace_back(setting);
    }
}

void Environment::build() {
    settings_.clear();
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).find('=') != std::string_view::npos) settings_.emplace_back(*e);
    built_ = true;
    const char* comspec = lookup("COMSPEC");
    // What the platform itself sets is set whatever the host's environment
    // holds already.
    if (!comspec || !*comspec) {
        const std::string s = "COMSPEC=" + programs_directory() + "/" + std::string(kInterpreter);
        replace(s, s.find('='));
    }
    const char* path = lookup("PATH");
    const std::string s = "PATH=" + dos_path_from_host(path ? path : "");
    replace(s, s.find('='));
}

std::string
choose_programs_dir(const std::string& self, const ProgramsPlaces& places,
                    const std::function<bool(const std::string& dir)>& has_interpreter) {
    namespace fs = std::filesystem;
    std::vector<std::string> dirs;
    if (!self.empty() && self.front() == '/') {
        const fs::path exe = fs::path(self).lexically_normal();
        const fs::path in_tree = exe.lexically_relative(fs::path(places.build_tree));
        if (!places.build_tree.empty() && !in_tree.empty() && *in_tree.begin() != "..")
            dirs.push_back(places.built);
        const fs::path own = exe.parent_path();
        dirs.push_back(own.string());
        dirs.push_back((own / places.from_bin).lexically_normal().string());
    }
    dirs.insert(dirs.end(), places.installed.begin(), places.installed.end());
    for (const std::string& dir : dirs)
        if (has_interpreter(dir)) return dir;
    return places.built;
}

std::string_view programs_dir() {
    return programs_directory();
}

std::vector<std::string>& Environment::settings() {
    if (!built_) build();
    return settings_;
}

void Environment::reset() {
    build();
}

const char* Environment::lookup(std::string_view name) {
    settings();
    const auto it = find(name);
    return it == settings_.end() ? nullptr : it->c_str() + name.size() + 1;
}

bool Environment::put(std::string_view setting) {
    const auto eq = setting.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    settings();
    const auto it = find(setting.substr(0, eq));
    const std::size_t before = it == settings_.end() ? 0 : it->size() + 1;
    const std::size_t after = eq + 1 == setting.size() ? 0 : setting.size() + 1;
    if (after > before && size() - before + after > kMaxEnvironment) return false;
    replace(setting, eq);
    return true;
}

std::size_t Environment::size() {
    std::size_t n = 1; // the zero after the last setting
    for (const std::string& s : settings())
        n += s.size() + 1;
    return n;
}

std::vector<std::string> Environment::path_entries() {
    std::vector<std::string> out;
    const char* path = lookup("PATH");
    if (!path) return out;
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto semi = rest.find(';');
        const std::string_view entry = rest.substr(0, semi);
        if (!entry.empty()) out.emplace_back(entry);
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return out;
}

std::string dos_path_from_host(std::string_view host) {
    std::string dos(host);
    // A PATH that is already in DOS form (a child of a suite program) keeps
    // its separators; a host PATH trades ':' for ';'.
    const bool is_dos = dos.find(';') != std::string::npos || dos.find('\\') != std::string::npos;
    if (!is_dos) std::replace(dos.begin(), dos.end(), ':', ';');
    const std::string& programs = programs_directory();
    std::string_view rest = dos;
    while (!rest.empty()) {
        const auto semi = rest.find(';');
        if (rest.substr(0, semi) == programs) return dos;
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    if (!dos.empty() && dos.back() != ';') dos += ';';
    dos += programs;
    return dos;
}

} // namespace hostpc::dosenv
