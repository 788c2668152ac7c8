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

// INT 16h by the other runtime's name: 0 waits for a key and gives its
// word; 1 gives the waiting key's word (left waiting), 0 when none waits,
// or -1 for Ctrl-Break; 2 the shift state.
int bioskey(int cmd);
// INT 1Ah: cmd 0 gives the tick count since midnight (18.2 a second); cmd 1
// sets it to newtime and gives it.
long biostime(int cmd, long newtime);

} // namespace dos
