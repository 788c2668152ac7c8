#include "runtime/config.h"

#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace hostpc {
namespace {

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

template <class Enum, std::size_t N>
Enum choose(const char* var, const char* const (&names)[N], const Enum (&values)[N],
            Enum fallback) {
    const char* v = env(var);
    if (!*v) return fallback;
    for (std::size_t i = 0; i < N; ++i)
        if (std::strcmp(v, names[i]) == 0) return values[i];
    std::fprintf(::stderr, "hostpc: %s=%s is not understood; using the default\n", var, v);
    return fallback;
}

// HOSTPC_SPEED: "full" (or empty, or 0) for full speed, else a count of
// runtime calls per second.
std::uint32_t speed_setting(const char* v) {
    if (!*v || std::strcmp(v, "full") == 0) return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(v, &end, 10);
    if (*end || *v == '-' || n > 1'000'000'000ul) {
        std::fprintf(::stderr, "hostpc: HOSTPC_SPEED=%s is not understood; using full speed\n", v);
        return 0;
    }
    return static_cast<std::uint32_t>(n);
}

// The 78 settings of the drives, in one pass over the environment rather
// than a search of it for each (a child's environment holds a good many).
// As getenv, the first of a name counts.
void read_drive_settings(Config& c) {
    std::array<std::bitset<26>, 3> seen;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view s = *e;
        if (!s.starts_with("HOSTPC_")) continue;
        const auto eq = s.find('=');
        if (eq == std::string_view::npos || s[eq - 1] < 'A' || s[eq - 1] > 'Z') continue;
        const std::string_view family = s.substr(0, eq - 1);
        const auto d = static_cast<std::size_t>(s[eq - 1] - 'A');
        const char* v = *e + eq + 1;
        const int k = family == "HOSTPC_DRIVE_"     ? 0
                      : family == "HOSTPC_LABEL_"   ? 1
                      : family == "HOSTPC_DOS_DIR_" ? 2
                                                    : -1;
        if (k < 0 || seen[static_cast<std::size_t>(k)][d]) continue;
        seen[static_cast<std::size_t>(k)][d] = true;
        if (k == 0)
            c.drive_paths[d] = v;
        else if (k == 1)
            c.drive_labels[d] = v;
        else
            c.drive_dirs[d] = v;
    }
    const char* drive = env("HOSTPC_DOS_DRIVE");
    if (drive[0] && !drive[1] && ((drive[0] | 0x20) >= 'a' && (drive[0] | 0x20) <= 'z'))
        c.current_drive = (drive[0] | 0x20) - 'a';
    else if (drive[0])
        std::fprintf(::stderr, "hostpc: HOSTPC_DOS_DRIVE=%s is not understood; using the default\n",
                     drive);
    const char* brk = env("HOSTPC_DOS_BREAK");
    if (brk[0]) c.ctrl_break = std::strcmp(brk, "0") != 0;
}

} // namespace

Config Config::from_environment() {
    Config c;
    c.video = choose("HOSTPC_VIDEO", {"auto", "window", "terminal", "none"},
                     {VideoFrontKind::automatic, VideoFrontKind::window, VideoFrontKind::terminal,
                      VideoFrontKind::none},
                     VideoFrontKind::automatic);
    c.audio = choose("HOSTPC_AUDIO", {"auto", "sdl", "none"},
                     {AudioFrontKind::automatic, AudioFrontKind::sdl, AudioFrontKind::none},
                     AudioFrontKind::automatic);
    c.terminal_graphics = choose(
        "HOSTPC_TERMINAL_GRAPHICS", {"auto", "kitty", "iterm", "sixel", "symbols", "none"},
        {TerminalGraphicsKind::automatic, TerminalGraphicsKind::kitty, TerminalGraphicsKind::iterm,
         TerminalGraphicsKind::sixel, TerminalGraphicsKind::symbols, TerminalGraphicsKind::none},
        TerminalGraphicsKind::automatic);
    c.clock = choose("HOSTPC_CLOCK", {"real", "virtual"},
                     {Clock::Kind::real, Clock::Kind::virtual_time}, Clock::Kind::real);
    c.keys = env("HOSTPC_KEYS");
    c.screenshot = env("HOSTPC_SCREENSHOT");
    c.state_file = env("HOSTPC_STATE");
    c.cmos_file = env("HOSTPC_CMOS");
    c.speed = speed_setting(env("HOSTPC_SPEED"));
    if (c.cmos_file.empty()) {
        // The user's state directory (XDG), where a PC would keep its battery-backed memory.
        if (*env("XDG_STATE_HOME"))
            c.cmos_file = std::string(env("XDG_STATE_HOME")) + "/hostpc/cmos.bin";
        else if (*env("HOME"))
            c.cmos_file = std::string(env("HOME")) + "/.local/state/hostpc/cmos.bin";
    }
    read_drive_settings(c);
    return c;
}

Config Config::for_tests() {
    Config c;
    c.video = VideoFrontKind::none;
    c.audio = AudioFrontKind::none;
    c.clock = Clock::Kind::virtual_time;
    return c;
}

} // namespace hostpc
