// The machine that every input of a fuzz target runs on, built once per
// process: no front end, the virtual clock, and drive C: over a private
// host directory (in memory where /dev/shm is there), removed when the
// process ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "runtime/machine.h"

namespace fuzz {

inline const std::string& drive_root() {
    static const std::string root = [] {
        std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
        std::string tmpl = base + "/fuzzdrive-XXXXXX";
        if (!::mkdtemp(tmpl.data())) std::abort();
        static std::string removed;
        removed = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removed, ec);
        });
        return tmpl;
    }();
    return root;
}

inline hostpc::Machine& machine() {
    static hostpc::Machine& m = [&]() -> hostpc::Machine& {
        hostpc::Config c = hostpc::Config::for_tests();
        c.drive_paths[2] = drive_root();
        hostpc::Machine& booted = hostpc::boot(std::move(c));
        booted.files.current = 2;
        return booted;
    }();
    return m;
}

// The host file name (in the drive's root) holding exactly these bytes.
inline void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = drive_root() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// Stop the run with a message: libFuzzer reports the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace fuzz
