// The machine's settings: the HOSTPC_* names, read from the settings files
// and the host environment.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hardware/clock.h"
#include "host/notes.h"

namespace hostpc {

enum class VideoFrontKind { automatic, window, terminal, none };
enum class AudioFrontKind { automatic, sdl, none };
// How the terminal shows mode 13h: what it answers it can show, or one way forced.
enum class TerminalGraphicsKind { automatic, kitty, iterm, sixel, symbols, none };

struct Config {
    VideoFrontKind video = VideoFrontKind::automatic;
    AudioFrontKind audio = AudioFrontKind::automatic;
    TerminalGraphicsKind terminal_graphics = TerminalGraphicsKind::automatic;
    Clock::Kind clock = Clock::Kind::real;
    std::string keys;         // HOSTPC_KEYS script
    std::string screenshot;   // HOSTPC_SCREENSHOT path
    std::string state_file;   // HOSTPC_STATE path
    std::string cmos_file;    // HOSTPC_CMOS path (empty: kept in memory only)
    std::string sdl_plugin;   // HOSTPC_SDL_PLUGIN path (empty: the suite's own)
    std::string chafa_plugin; // HOSTPC_CHAFA_PLUGIN path (empty: the suite's own)
    std::uint32_t speed = 0;  // HOSTPC_SPEED: paced runtime calls per second; 0 is full speed
    bool notes = true;        // HOSTPC_NOTES: host notes when a program fails on a name given it
    // HOSTPC_HOST_PROGRAMS: bare names are also looked for in the host
    // directories of PATH outside every drive.
    bool host_programs = false;
    // HOSTPC_STDOUT=console: standard output is the console whatever it is
    // connected to (auto: when it is a terminal).
    bool stdout_console = false;
    // HOSTPC_DRIVE_A..Z (unset keeps the default, empty unmaps) and
    // HOSTPC_LABEL_A..Z.
    std::array<std::optional<std::string>, 26> drive_paths;
    std::array<std::string, 26> drive_labels;
    // What a parent process hands its child (HOSTPC_DOS_DRIVE, HOSTPC_DOS_DIR_x,
    // HOSTPC_DOS_BREAK); unset keeps the state file's values or the defaults.
    std::optional<int> current_drive;
    std::array<std::optional<std::string>, 26> drive_dirs;
    std::optional<bool> ctrl_break;
    // HOSTPC_DOS_MACHINE: the file through which a parent hands its child
    // the machine it continues (keys to come, screen), and takes it back.
    std::string machine_file;
    // Started by a program of the machine (its environment names the
    // current drive): what the settings say was told to the user already,
    // and the names on its command line are the parent's, not the user's.
    bool started_by_program = false;

    // The settings files, then the HOSTPC_* variables of the environment
    // over them. A name that is no setting and a value that is not
    // understood are each reported once on standard error, where they
    // are (a child started by a program is not told again), and ignored.
    static Config from_environment();
    // The same from the given files (each over the ones before it; a
    // missing file is none) and environment (NAME=value entries, null
    // ended); reports go to notes.
    static Config from_sources(std::span<const std::string> files, char* const* environment,
                               notes::Notes& notes = notes::standard());
    // The settings files in the order they are read: the system-wide one
    // (/etc/tessera/hostpc.conf for every program), then the user's
    // ($XDG_CONFIG_HOME/tessera/hostpc.conf, or
    // ~/.config/tessera/hostpc.conf).
    static std::vector<std::string> settings_files();
    // Settings for in-process tests: no front end, virtual clock, nothing on disk.
    static Config for_tests();
};

// Whether a program with this environment was started by a program of the
// machine (a DOS child): its environment names the current drive.
bool started_by_program(char* const* environment);

// The settings a user meets first, each with a line about it (a program's
// --help shows them).
struct SettingSummary {
    std::string_view name;
    std::string_view summary;
};
std::vector<SettingSummary> main_settings();

} // namespace hostpc
