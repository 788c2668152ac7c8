// The PC keyboard as the BIOS reports it: key words (scan code in the high
// byte, character in the low byte) for each key and modifier combination,
// and the names by which scripts and front ends refer to keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hostpc::keys {

enum Modifier : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };

// Scan codes of the keys that front ends need by name.
enum Scan : std::uint8_t {
    kEsc = 0x01,
    kBackspace = 0x0E,
    kTab = 0x0F,
    kEnter = 0x1C,
    kSpace = 0x39,
    kF1 = 0x3B,
    kF10 = 0x44,
    kF11 = 0x57,
    kF12 = 0x58,
    kHome = 0x47,
    kUp = 0x48,
    kPgUp = 0x49,
    kLeft = 0x4B,
    kRight = 0x4D,
    kEnd = 0x4F,
    kDown = 0x50,
    kPgDn = 0x51,
    kIns = 0x52,
    kDel = 0x53,
};

// The BIOS key word of the key with scan code `scan` pressed with the
// modifiers `mods` (a combination of Modifier), or nothing when the BIOS
// gives that combination no code.
std::optional<std::uint16_t> word_for_scan(std::uint8_t scan, unsigned mods);

// The key word that typing the code-page-437 character c produces
// (control characters 01h-1Ah as Ctrl plus a letter, 1Bh as Esc, 0Dh as
// Enter, 08h as Backspace, 09h as Tab). Characters 80h-FFh, which no key
// of a US keyboard gives, come with scan code 0 as Alt+keypad entry does.
std::uint16_t word_for_char(std::uint8_t c);

// A key by its script name: a printable character, or a name such as
// Enter, Esc, Tab, Backspace, Space, F1-F12, Up, Down, Left, Right, Home,
// End, PgUp, PgDn, Ins, Del, with modifiers joined by '+' (Ctrl+C, Alt+X,
// Shift+F1). Names compare without regard to case.
std::optional<std::uint16_t> word_for_name(std::string_view name);

} // namespace hostpc::keys
