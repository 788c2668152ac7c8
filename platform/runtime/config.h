// The machine's settings, read from the host environment (HOSTPC_*).
#pragma once

#include <string>

#include "hardware/clock.h"

namespace hostpc {

enum class VideoFrontKind { automatic, window, terminal, none };
enum class AudioFrontKind { automatic, sdl, none };

struct Config {
    VideoFrontKind video = VideoFrontKind::automatic;
    AudioFrontKind audio = AudioFrontKind::automatic;
    Clock::Kind clock = Clock::Kind::real;
    std::string keys;        // HOSTPC_KEYS script
    std::string screenshot;  // HOSTPC_SCREENSHOT path
    std::string state_file;  // HOSTPC_STATE path
    std::string cmos_file;   // HOSTPC_CMOS path (empty: kept in memory only)

    // Reads the HOSTPC_* variables; a value that is not understood is
    // reported on standard error and the default is kept.
    static Config from_environment();
    // Settings for in-process tests: no front end, virtual clock, nothing on disk.
    static Config for_tests();
};

} // namespace hostpc
