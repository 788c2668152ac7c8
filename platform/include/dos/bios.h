// BIOS services by the classic runtime's names.
#pragma once

#include <cstdint>

namespace dos {

inline constexpr unsigned _KEYBRD_READ = 0;
inline constexpr unsigned _KEYBRD_READY = 1;
inline constexpr unsigned _KEYBRD_SHIFTSTATUS = 2;

// INT 16h with AH = cmd. 0: wait for a key, take it, give its key word
// (scan code high, character low); 1: the next key word, left waiting, or
// 0 when none waits; 2: the shift-state byte in the low byte.
unsigned _bios_keybrd(unsigned cmd);

} // namespace dos
