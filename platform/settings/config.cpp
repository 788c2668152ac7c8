#include "settings/config.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "host/files.h"
#include "text/utf8.h"

extern char** environ;

namespace hostpc {
namespace {

#ifndef SUITE_SYSTEM_SETTINGS_FILE
#error "SUITE_SYSTEM_SETTINGS_FILE is set by the build"
#endif

// How a value is read into the settings: false when it is not understood
// (the setting then keeps what it had). An empty value is the default.
using Reader = bool (*)(Config&, std::size_t drive, std::string_view value);

struct Setting {
    // A name ending in '_' stands for 26 settings, one per drive letter A to Z.
    std::string_view name;
    Reader read;
    // The line about it that a program's --help shows, for the settings a
    // user meets first; empty for the others.
    std::string_view summary;
};

// One of the named values; the first is the default.
template <class T>
bool pick(std::string_view v, T& out,
          std::initializer_list<std::pair<std::string_view, T>> values) {
    if (v.empty()) {
        out = values.begin()->second;
        return true;
    }
    for (const auto& [name, value] : values)
        if (v == name) {
            out = value;
            return true;
        }
    return false;
}

template <auto Member> bool text(Config& c, std::size_t, std::string_view v) {
    c.*Member = v;
    return true;
}

// "full" (or empty, or 0) for full speed, else runtime calls per second.
bool speed(Config& c, std::size_t, std::string_view v) {
    if (v.empty() || v == "full") {
        c.speed = 0;
        return true;
    }
    if (v.size() > 10 || v.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const unsigned long long n = std::strtoull(std::string(v).c_str(), nullptr, 10);
    if (n > 1'000'000'000ull) return false;
    c.speed = static_cast<std::uint32_t>(n);
    return true;
}

// The table of settings: every HOSTPC_* name the machine knows, with its
// reader. The settings files and the environment both go through it.
constexpr Setting kSettings[] = {
    {"HOSTPC_VIDEO",
     [](Config& c, std::size_t, std::string_view v) {
         return pick(v, c.video,
                     {{"auto", VideoFrontKind::automatic},
                      {"window", VideoFrontKind::window},
                      {"terminal", VideoFrontKind::terminal},
                      {"none", VideoFrontKind::none}});
     },
     "auto, window, terminal or none: where the screen shows"},
    {"HOSTPC_AUDIO",
     [](Config& c, std::size_t, std::string_view v) {
         return pick(v, c.audio,
                     {{"auto", AudioFrontKind::automatic},
                      {"sdl", AudioFrontKind::sdl},
                      {"none", AudioFrontKind::none}});
     },
     ""},
    {"HOSTPC_TERMINAL_GRAPHICS",
     [](Config& c, std::size_t, std::string_view v) {
         return pick(v, c.terminal_graphics,
                     {{"auto", TerminalGraphicsKind::automatic},
                      {"kitty", TerminalGraphicsKind::kitty},
                      {"iterm", TerminalGraphicsKind::iterm},
                      {"sixel", TerminalGraphicsKind::sixel},
                      {"symbols", TerminalGraphicsKind::symbols},
                      {"none", TerminalGraphicsKind::none}});
     },
     "auto, kitty, iterm, sixel, symbols or none: mode 13h in a terminal"},
    {"HOSTPC_CLOCK",
     [](Config& c, std::size_t, std::string_view v) {
         return pick(v, c.clock,
                     {{"real", Clock::Kind::real}, {"virtual", Clock::Kind::virtual_time}});
     },
     ""},
    {"HOSTPC_DRIVE_",
     [](Config& c, std::size_t d, std::string_view v) {
         c.drive_paths[d] = std::string(v);
         return true;
     },
     "a host directory or disk image as DOS drive x:"},
    {"HOSTPC_LABEL_",
     [](Config& c, std::size_t d, std::string_view v) {
         c.drive_labels[d] = std::string(v);
         return true;
     },
     ""},
    {"HOSTPC_KEYS", text<&Config::keys>, "keys to type for the program: \"5 Enter\", Esc, 500ms"},
    {"HOSTPC_SCREENSHOT", text<&Config::screenshot>, "a PNG of the screen at each wait for a key"},
    {"HOSTPC_STATE", text<&Config::state_file>,
     "a JSON file keeping cursor shape, drive and directories"},
    {"HOSTPC_CMOS", text<&Config::cmos_file>, ""},
    {"HOSTPC_SDL_PLUGIN", text<&Config::sdl_plugin>, ""},
    {"HOSTPC_CHAFA_PLUGIN", text<&Config::chafa_plugin>, ""},
    {"HOSTPC_SPEED", speed, ""},
    {"HOSTPC_STDOUT",
     [](Config& c, std::size_t, std::string_view v) {
         return pick(v, c.stdout_console, {{"auto", false}, {"console", true}});
     },
     ""},
    {"HOSTPC_NOTES",
     [](Config& c, std::size_t, std::string_view v) {
         return pick(v, c.notes, {{"1", true}, {"0", false}});
     },
     "0: no notes when a name given is not found"},
    {"HOSTPC_HOST_PROGRAMS",
     [](Config& c, std::size_t, std::string_view v) {
         return pick(v, c.host_programs, {{"0", false}, {"1", true}});
     },
     ""},
    {"HOSTPC_DOS_DRIVE",
     [](Config& c, std::size_t, std::string_view v) {
         if (v.empty())
             c.current_drive.reset();
         else if (v.size() == 1 && (v[0] | 0x20) >= 'a' && (v[0] | 0x20) <= 'z')
             c.current_drive = (v[0] | 0x20) - 'a';
         else
             return false;
         return true;
     },
     ""},
    {"HOSTPC_DOS_DIR_",
     [](Config& c, std::size_t d, std::string_view v) {
         c.drive_dirs[d] = std::string(v);
         return true;
     },
     ""},
    {"HOSTPC_DOS_MACHINE", text<&Config::machine_file>, ""},
    {"HOSTPC_DOS_BREAK",
     [](Config& c, std::size_t, std::string_view v) {
         if (v.empty())
             c.ctrl_break.reset();
         else
             c.ctrl_break = v != "0";
         return true;
     },
     ""},
};

bool is_family(const Setting& s) {
    return s.name.ends_with('_');
}

// The setting a name stands for, and the drive of a family's name.
const Setting* find_setting(std::string_view name, std::size_t& drive) {
    for (const Setting& s : kSettings) {
        if (!is_family(s)) {
            if (name == s.name) return &s;
        } else if (name.size() == s.name.size() + 1 && name.starts_with(s.name) &&
                   name.back() >= 'A' && name.back() <= 'Z') {
            drive = static_cast<std::size_t>(name.back() - 'A');
            return &s;
        }
    }
    return nullptr;
}

// The family a mistyped drive setting (HOSTPC_DRIVE_1, HOSTPC_LABEL_d) was
// meant for.
const Setting* family_of(std::string_view name) {
    for (const Setting& s : kSettings)
        if (is_family(s) && name.starts_with(s.name)) return &s;
    return nullptr;
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class Reports {
  public:
    Reports(notes::Notes& notes, bool quiet) : notes_(quiet ? nullptr : &notes) {}
    // where is empty for the environment, else "file:line".
    void operator()(const std::string& where, const char* format, ...)
        __attribute__((format(printf, 3, 4))) {
        if (!notes_) return;
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        notes_->say(where.empty() ? std::string(text) : where + ": " + text);
    }
    // Where notes of another kind go: nowhere when these are not given.
    notes::Notes* out() const { return notes_; }

  private:
    notes::Notes* notes_;
};

void apply(Config& c, std::string_view name, std::string_view value, const std::string& where,
           Reports& report) {
    std::size_t drive = 0;
    const Setting* s = find_setting(name, drive);
    const std::string n(name), v(value);
    if (!s) {
        if (const Setting* f = family_of(name))
            report(where, "%s is no setting; it is ignored (one per drive: %.*sA to %.*sZ)",
                   n.c_str(), static_cast<int>(f->name.size()), f->name.data(),
                   static_cast<int>(f->name.size()), f->name.data());
        else
            report(where, "%s is no setting; it is ignored (see hostpc(7))", n.c_str());
        return;
    }
    if (!s->read(c, drive, value))
        report(where, "%s=%s is not understood; it is ignored", n.c_str(), v.c_str());
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A settings file: NAME=value lines; blank lines and lines beginning with
// '#' say nothing; blanks around the name and the value do not count, nor
// one pair of quotes around the value. A later line overrides an earlier.
// Read as every file a setting names is: never blocking, within a bound,
// and only when it is a regular file (anything else gets a note).
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

void read_file(Config& c, const std::string& path, Reports& report) {
    const auto text =
        host_files::read(path, kMaxSettingsFileBytes, "the settings file", nullptr, report.out());
    if (!text) return;
    // A byte-order mark, as some editors begin a UTF-8 file with, is no part of the first line.
    std::istringstream in(text->starts_with(utf8::kByteOrderMark)
                              ? text->substr(utf8::kByteOrderMark.size())
                              : *text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view l = trim(line);
        if (l.empty() || l[0] == '#') continue;
        const std::string where = path + ":" + std::to_string(number);
        const auto eq = l.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            report(where, "\"%.*s\" is no NAME=value setting; it is ignored",
                   static_cast<int>(l.size()), l.data());
            continue;
        }
        std::string_view value = trim(l.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        // A path beginning with ~/ is below the user's home, as in a shell.
        std::string home_value;
        if (value.starts_with("~/") && *env("HOME")) {
            home_value = std::string(env("HOME")) + std::string(value.substr(1));
            value = home_value;
        }
        apply(c, trim(l.substr(0, eq)), value, where, report);
    }
}

} // namespace

std::vector<std::string> Config::settings_files() {
    std::vector<std::string> files;
    files.emplace_back(SUITE_SYSTEM_SETTINGS_FILE);
    if (*env("XDG_CONFIG_HOME"))
        files.push_back(std::string(env("XDG_CONFIG_HOME")) + "/tessera/hostpc.conf");
    else if (*env("HOME"))
        files.push_back(std::string(env("HOME")) + "/.config/tessera/hostpc.conf");
    return files;
}

Config Config::from_sources(std::span<const std::string> files, char* const* environment,
                            notes::Notes& notes) {
    Config c;
    c.started_by_program = hostpc::started_by_program(environment);
    Reports report(notes, c.started_by_program);
    for (const std::string& f : files)
        read_file(c, f, report);
    // As getenv, the first of a name counts.
    std::vector<std::string_view> seen;
    for (char* const* e = environment; e && *e; ++e) {
        const std::string_view s = *e;
        const auto eq = s.find('=');
        if (!s.starts_with("HOSTPC_") || eq == std::string_view::npos) continue;
        const std::string_view name = s.substr(0, eq);
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        apply(c, name, s.substr(eq + 1), "", report);
    }
    if (c.cmos_file.empty()) {
        // The user's state directory (XDG), where a PC would keep its battery-backed memory.
        if (*env("XDG_STATE_HOME"))
            c.cmos_file = std::string(env("XDG_STATE_HOME")) + "/hostpc/cmos.bin";
        else if (*env("HOME"))
            c.cmos_file = std::string(env("HOME")) + "/.local/state/hostpc/cmos.bin";
    }
    return c;
}

Config Config::from_environment() {
    return from_sources(settings_files(), environ);
}

Config Config::for_tests() {
    Config c;
    c.video = VideoFrontKind::none;
    c.audio = AudioFrontKind::none;
    c.clock = Clock::Kind::virtual_time;
    c.notes = false;
    return c;
}

bool started_by_program(char* const* environment) {
    for (char* const* e = environment; e && *e; ++e)
        if (std::strncmp(*e, "HOSTPC_DOS_DRIVE=", 17) == 0) return true;
    return false;
}

std::vector<SettingSummary> main_settings() {
    std::vector<SettingSummary> out;
    for (const Setting& s : kSettings)
        if (!s.summary.empty()) out.push_back({s.name, s.summary});
    return out;
}

} // namespace hostpc
