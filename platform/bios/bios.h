// The BIOS of the virtual PC: power-on state and the interrupt services.
#pragma once

#include <cstdint>

#include "dos/dos.h"

namespace hostpc {
class BiosHost;
class Cmos;
class KeyboardBuffer;
class Memory;
class VgaDac;

// What the video services work on: the memory (BIOS data area, video
// memory, character ROM), the DAC, the key buffer, and the host they tell
// of a mode set.
struct BiosParts {
    Memory& memory;
    VgaDac& dac;
    KeyboardBuffer& keyboard;
    BiosHost& host;
};

} // namespace hostpc

namespace hostpc::bios {

// The state after power-on: BIOS data area, character ROM, keyboard
// buffer, and text mode 3 with its palette.
void power_on(BiosParts& m);

// Register-level services; each gets the registers in and leaves the result
// in r. False when the BIOS has no such function (AH, or AL of a function
// with subfunctions): the caller sets the carry and tells the user.
bool int10_video(BiosParts& m, dos::REGS& r);
void int11_equipment(const Memory& memory, dos::REGS& r);
void int12_memory_size(const Memory& memory, dos::REGS& r);
bool int15_system(BiosHost& host, dos::REGS& r);
bool int16_keyboard(BiosHost& host, KeyboardBuffer& keyboard, dos::REGS& r);
bool int1a_clock(BiosHost& host, Memory& memory, const Cmos& cmos, dos::REGS& r);

// The equipment word of this PC (INT 11h, 0040:0010): a maths coprocessor
// and an 80 x 25 colour display at start; no floppy, serial or parallel
// port (drives are the DOS drives of the host).
inline constexpr std::uint16_t kEquipment = 0x0022;
// Conventional memory in KiB (INT 12h, 0040:0013).
inline constexpr std::uint16_t kConventionalKb = 640;

// INT 10h 0Eh: write a character as a teletype (CR, LF, BS, BEL; wrap; scroll).
// With text_attr (0-255) the character's cell takes that attribute and a
// line scrolled in is filled with it, as the console runtime writes.
void teletype(BiosParts& m, std::uint8_t ch, int page, std::uint8_t graphics_colour,
              int text_attr = -1);

// INT 10h 00h.
void set_video_mode(BiosParts& m, std::uint8_t mode);
std::uint8_t video_mode(const Memory& memory);
// The same, of a whole machine (anything with a memory).
template <class WithMemory>
requires requires(WithMemory& m) {
    m.memory;
}
std::uint8_t video_mode(WithMemory& m) {
    return video_mode(m.memory);
}

// The standard VGA palettes loaded by a mode set.
void load_default_palette_256(VgaDac& dac);
void load_default_palette_text(VgaDac& dac);
// The DAC index that the attribute controller gives text colour c (0-15) after a mode set.
std::uint8_t text_colour_dac_index(int c);

} // namespace hostpc::bios
