// The settings-file routines on any file: ini_read and ini_mod find the
// same value for the same search, the value never runs past the buffer the
// routines promise is enough (99 - offset bytes), and ini_mod leaves the
// file's old bytes before its new text.
//
// Input: offset byte, search length byte, the search text, new-text length
// byte, the new text, and the rest is the file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "TESSERA.h"
#include "fuzz_machine.h"

namespace {

std::string take(const std::uint8_t*& data, std::size_t& size, std::size_t n) {
    n = std::min(n, size);
    std::string s(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return s.substr(0, s.find('\0'));
}

std::string slurp(const std::string& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::machine();
    if (size < 3) return 0;
    const auto offset = static_cast<std::int16_t>(static_cast<std::int8_t>(data[0]));
    const std::size_t search_len = data[1] % 16;
    data += 2;
    size -= 2;
    const std::string search = take(data, size, search_len);
    const std::size_t text_len = size ? data[0] % 64 : 0;
    take(data, size, 1);
    const std::string new_text = take(data, size, text_len);
    fuzz::write_file("SETUP.INI", data, size);
    const std::string before = slurp(fuzz::drive_root() + "/SETUP.INI");

    // Exactly the room the routines promise: ASan sees a byte past it.
    const std::size_t room = offset >= 0 && offset < 99 ? 99 - offset : 99;
    const auto read_value = std::make_unique<char[]>(room);
    const auto mod_value = std::make_unique<char[]>(room);
    read_value[0] = mod_value[0] = '\0';
    if (tessera::ini_read("SETUP.INI", search.c_str(), offset, read_value.get()) != 0)
        fuzz::fail("ini_read cannot open the file");
    if (tessera::ini_mod("SETUP.INI", search.c_str(), offset, mod_value.get(), new_text.c_str()) !=
        0)
        fuzz::fail("ini_mod cannot open the file");
    if (std::strcmp(read_value.get(), mod_value.get()) != 0)
        fuzz::fail("ini_read and ini_mod found different values");
    const std::string after = slurp(fuzz::drive_root() + "/SETUP.INI");
    // The new text goes where reading stopped: the end, or a Ctrl-Z that ends the text.
    const std::size_t end = std::min(before.find('\x1A'), before.size());
    if (after.compare(0, end, before, 0, end) != 0) fuzz::fail("ini_mod changed the old text");
    return 0;
}
