#include "runtime/door.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <png.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "dos/env.h"
#include "settings/config.h"

#ifndef SUITE_VERSION
#error "SUITE_VERSION is set by the build"
#endif

namespace hostpc {
namespace {

// What a program's --help and --version say of it. The DOS usage is the
// line its own help screen (/?) shows.
struct Card {
    std::string_view name;      // the build's name of the program
    std::string_view manual;    // its manual page, section 1
    std::string_view dos_name;  // the DOS program
    std::string_view what;      // what it does, one line
    std::string_view synopsis;  // its arguments, as a host user types them
    std::string_view dos_usage; // the usage line of /?, or why there is none
    std::string_view dos_version;
    bool takes_names; // whether its arguments are DOS file names
};

constexpr Card kCards[] = {
    {"vuepic", "vuepic", "VUEPIC",
     "Show a 320 x 200 x 256 PCX picture full screen until a key is pressed.", "FILE [/a]",
     "USAGE: VUEPIC {filename}", "", true},
    {"update", "tessera-update", "UPDATE",
     "Freshen a file in every matching ZIP archive of a drive (pkzip -u).", "PATTERN FILE [/x]",
     "USAGE: UPDATE {zipfile}.zip  {filename}", "Build 1.1", true},
    {"numhex", "numhex", "NUMHEX", "Convert a decimal number to hexadecimal.", "[NUMBER]",
     "USAGE: NUMHEX (decimal number[optional])", "Version 3.0", false},
    {"karet", "karet", "KARET",
     "Set the shape of the text cursor to one of eleven sizes, read at a prompt.", "",
     "KARET takes no arguments and has no help screen of its own", "V2.0", false},
    {"volspy", "volspy", "VOLSPY",
     "Report a drive's boot-sector OEM name, volume label and serial number.",
     "DRIVE:", "USAGE: VOLSPY [drive]:", "(LITE) Build 1.1.7", false},
};

const Card* card_named(std::string_view name) {
    for (const Card& c : kCards)
        if (c.name == name) return &c;
    return nullptr;
}

std::string_view base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void help(const Card& card, std::string_view self) {
    const auto name = static_cast<int>(self.size());
    const bool has_usage = card.dos_usage.starts_with("USAGE:");
    std::printf("Usage: %.*s%s%.*s\n", name, self.data(), card.synopsis.empty() ? "" : " ",
                static_cast<int>(card.synopsis.size()), card.synopsis.data());
    if (has_usage) std::printf("       %.*s /?\n", name, self.data());
    std::printf("%.*s\n\n", static_cast<int>(card.what.size()), card.what.data());
    std::printf("This is the DOS program %.*s on the TESSERA suite's virtual PC.\n",
                static_cast<int>(card.dos_name.size()), card.dos_name.data());
    if (has_usage)
        std::printf("Its own help screen (%.*s /?) gives its DOS usage:\n\n    %.*s\n\n", name,
                    self.data(), static_cast<int>(card.dos_usage.size()), card.dos_usage.data());
    else
        std::printf("%.*s.\n\n", static_cast<int>(card.dos_usage.size()), card.dos_usage.data());
    if (card.takes_names)
        std::printf("Names are DOS names on the virtual PC's drives: C: is the current\n"
                    "directory unless HOSTPC_DRIVE_C says otherwise, and a host name DOS\n"
                    "cannot hold has an alias such as MYLONG~1.PCX (DIR shows it).\n\n");
    std::printf("Settings: HOSTPC_* variables of the environment, over the settings files");
    for (const std::string& f : Config::settings_files())
        std::printf("\n  %s", f.c_str());
    std::printf("\nThe ones met first:\n");
    for (const SettingSummary& s : main_settings()) {
        const std::string shown = std::string(s.name) + (s.name.ends_with('_') ? "x" : "");
        std::printf("  %-19s %.*s\n", shown.c_str(), static_cast<int>(s.summary.size()),
                    s.summary.data());
    }
    std::printf("\n  --help     show this help and exit\n"
                "  --version  show the version and the libraries it runs on, and exit\n\n");
    std::printf("Manuals: man %.*s; the virtual PC: man 7 hostpc; the settings files:\n"
                "man 5 hostpc.conf.\n",
                static_cast<int>(card.manual.size()), card.manual.data());
}

void version(const Card& card, std::string_view self) {
    std::printf("%.*s (TESSERA suite) %s\n", static_cast<int>(self.size()), self.data(),
                SUITE_VERSION);
    std::printf("The DOS program %.*s", static_cast<int>(card.dos_name.size()),
                card.dos_name.data());
    if (!card.dos_version.empty())
        std::printf(", %.*s,", static_cast<int>(card.dos_version.size()), card.dos_version.data());
    std::printf(" on the suite's virtual PC.\n\nRuns on:\n");
    std::printf("  GNU C library %s\n", gnu_get_libc_version());
    const png_uint_32 png = png_access_version_number(); // 10639 for 1.6.39
    std::printf("  libpng %u.%u.%u (screenshots)", static_cast<unsigned>(png / 10000),
                static_cast<unsigned>(png / 100 % 100), static_cast<unsigned>(png % 100));
    // zlib comes with libpng; its version is asked of it only when it is there.
    using Version = const char* (*)();
    if (auto zlib = reinterpret_cast<Version>(dlsym(RTLD_DEFAULT, "zlibVersion")))
        std::printf(", zlib %s", zlib());
    std::printf("\n  SDL2 for the window and sound, through the plug-in\n"
                "    %.*s/hostpc-sdl.so,\n    loaded when the program first opens a window "
                "or sounds a tone\n",
                static_cast<int>(dosenv::programs_dir().size()), dosenv::programs_dir().data());
}

} // namespace

void open_door(int argc, char** argv, const char* card_name) {
    // A program started from the DOS prompt or by another program is past
    // the host's door: there every argument is the DOS program's.
    const Card* card = card_named(card_name);
    if (!card || argc < 1 || !argv || started_by_program(environ)) return;
    for (int i = 1; i < argc; ++i) {
        const bool asks_help = std::strcmp(argv[i], "--help") == 0;
        if (!asks_help && std::strcmp(argv[i], "--version") != 0) continue;
        const std::string_view self = base_name(argv[0]);
        if (asks_help)
            help(*card, self);
        else
            version(*card, self);
        std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
    }
}

} // namespace hostpc
