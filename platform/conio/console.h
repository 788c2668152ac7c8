// The console device (CON): what DOS writes to the screen when standard
// output is the console, as teletype output on the text screen.
#pragma once

#include <cstdint>
#include <span>

namespace hostpc {
class Machine;
}

namespace hostpc::console {
// Teletype the bytes on the active page (CR, LF, BS, BEL, wrap at the last
// column, scroll at the last row) and hand them to the console front end.
void write(Machine& m, std::span<const std::uint8_t> bytes);
// Clear the text screen with attribute attr and home the cursor.
void clear(Machine& m, std::uint8_t attr);
} // namespace hostpc::console
