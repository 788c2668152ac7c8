// The machine's settings, read from the host environment (HOSTPC_*).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hardware/clock.h"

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
    std::string keys;        // HOSTPC_KEYS script
    std::string screenshot;  // HOSTPC_SCREENSHOT path
    std::string state_file;  // HOSTPC_STATE path
    std::string cmos_file;   // HOSTPC_CMOS path (empty: kept in memory only)
    std::uint32_t speed = 0; // HOSTPC_SPEED: paced runtime calls per second; 0 is full speed
    // HOSTPC_DRIVE_A..Z (unset keeps the default, empty unmaps) and
    // HOSTPC_LABEL_A..Z.
    std::array<std::optional<std::string>, 26> drive_paths;
    std::array<std::string, 26> drive_labels;
    // What a parent process hands its child (HOSTPC_DOS_DRIVE, HOSTPC_DOS_DIR_x,
    // HOSTPC_DOS_BREAK); unset keeps the state file's values or the defaults.
    std::optional<int> current_drive;
    std::array<std::optional<std::string>, 26> drive_dirs;
    std::optional<bool> ctrl_break;

    // Reads the HOSTPC_* variables; a value that is not understood is
    // reported on standard error and the default is kept.
    static Config from_environment();
    // Settings for in-process tests: no front end, virtual clock, nothing on disk.
    static Config for_tests();
};

} // namespace hostpc
