// The state file (HOSTPC_STATE) on any bytes: read at a program's start,
// written at its end. What is written is a JSON object; bytes that are no
// state (no JSON object) are left as they were. The drive holds
// directories for the file to name, one of them beyond ASCII.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_machine.h"
#include "runtime/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static hostpc::Machine& m = []() -> hostpc::Machine& {
        hostpc::Machine& booted = fuzz::machine();
        std::filesystem::create_directories(fuzz::drive_root() + "/SUB/\xc3\xa9t\xc3\xa9");
        return booted;
    }();
    const std::string path = fuzz::drive_root() + "/STATE.JSN";
    fuzz::write_file("STATE.JSN", data, size);
    m.config.state_file = path;
    m.files.current = 2;
    m.files.set_cwd(2, "\\");
    hostpc::load_state(m);
    hostpc::save_state(m);
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    if (m.config.state_file.empty()) { // no state file: never written
        if (written != std::string(reinterpret_cast<const char*>(data), size))
            fuzz::fail("a file that is no state file was written");
        return 0;
    }
    const auto doc = nlohmann::json::parse(written, nullptr, false);
    if (!doc.is_object() || !doc.contains("current_drive"))
        fuzz::fail("the state written is no state");
    return 0;
}
