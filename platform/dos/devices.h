// The character devices DOS knows by name, in every directory and with any
// extension (NUL.TXT, C:\SUB\PRN), before any file of that name: NUL; CON,
// the console; PRN and LPT1 to LPT3, the printer; AUX and COM1 to COM4, the
// serial port. No printer or serial line is attached: what is written to
// them is dropped and reading them gives the end at once, as NUL does.
#pragma once

#include <string_view>

namespace hostpc::dosfs {

enum class Device { none, nul, con, prn };

inline Device device_of(std::string_view name) {
    const std::size_t slash = name.find_last_of("\\/:");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    name = name.substr(0, name.find('.'));
    // Every device's name has three or four letters.
    if (name.size() < 3 || name.size() > 4) return Device::none;
    const auto is = [name](std::string_view word) {
        if (name.size() != word.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c =
                name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 32) : name[i];
            if (c != word[i]) return false;
        }
        return true;
    };
    if (is("NUL")) return Device::nul;
    if (is("CON")) return Device::con;
    static constexpr std::string_view kPrinters[] = {"PRN",  "LPT1", "LPT2", "LPT3", "AUX",
                                                     "COM1", "COM2", "COM3", "COM4"};
    for (const std::string_view printer : kPrinters)
        if (is(printer)) return Device::prn;
    return Device::none;
}

} // namespace hostpc::dosfs
