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
    !defined(SUITE_PROGRAMS_PACKAGE_DIR)
#error "SUITE_PROGRAMS_FROM_BIN, _INSTALL_DIR and _PACKAGE_DIR are set by the build"
#endif
constexpr std::string_view kInterpreter = "hostcmd";

// Where the suite's own programs are, found once from the running program's
// own place so that an installed suite works wherever it was installed: the
// program's own directory when the interpreter is there (the build tree, or
// the helpers themselves), else the helpers' directory beside an installed
// program's bin/ (<prefix>/libexec/tessera); for a program of someone
// else's built against the installed library, the configured install
// prefix's or the Debian package's; else the build tree's.
std::string find_programs_dir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path own = self.parent_path();
        for (const fs::path& dir : {own, (own / SUITE_PROGRAMS_FROM_BIN).lexically_normal()})
            if (fs::is_regular_file(dir / kInterpreter, ec)) return dir.string();
    }
    for (const fs::path dir : {SUITE_PROGRAMS_INSTALL_DIR, SUITE_PROGRAMS_PACKAGE_DIR})
        if (fs::is_regular_file(dir / kInterpreter, ec)) return dir.string();
    return SUITE_PROGRAMS_DIR;
}

const std::string& programs_directory() {
    static const std::string dir = find_programs_dir();
    return dir;
}

std::vector<std::string> g_settings;
bool g_built = false;

std::string_view name_of(std::string_view setting) {
    return setting.substr(0, setting.find('='));
}

std::vector<std::string>::iterator find(std::string_view name) {
    return std::find_if(g_settings.begin(), g_settings.end(),
                        [&](const std::string& s) { return name_of(s) == name; });
}

// NAME=value in place of NAME's setting ("NAME=" removes it), unbounded.
void replace(std::string_view setting, std::size_t eq) {
    const auto it = find(setting.substr(0, eq));
    const bool remove = eq + 1 == setting.size();
    if (it != g_settings.end()) {
        if (remove)
            g_settings.erase(it);
        else
            *it = std::string(setting);
    } else if (!remove) {
        g_settings.emplace_back(setting);
    }
}

void build() {
    g_settings.clear();
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).find('=') != std::string_view::npos) g_settings.emplace_back(*e);
    g_built = true;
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

} // namespace

std::string_view programs_dir() {
    return programs_directory();
}

std::vector<std::string>& settings() {
    if (!g_built) build();
    return g_settings;
}

void reset() {
    build();
}

const char* lookup(std::string_view name) {
    settings();
    const auto it = find(name);
    return it == g_settings.end() ? nullptr : it->c_str() + name.size() + 1;
}

bool put(std::string_view setting) {
    const auto eq = setting.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    settings();
    const auto it = find(setting.substr(0, eq));
    const std::size_t before = it == g_settings.end() ? 0 : it->size() + 1;
    const std::size_t after = eq + 1 == setting.size() ? 0 : setting.size() + 1;
    if (after > before && size() - before + after > kMaxEnvironment) return false;
    replace(setting, eq);
    return true;
}

std::size_t size() {
    std::size_t n = 1; // the zero after the last setting
    for (const std::string& s : settings())
        n += s.size() + 1;
    return n;
}

std::vector<std::string> path_entries() {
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
