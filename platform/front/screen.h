// The screen as the front ends show it: one capture, made once a frame
// from the memory image (the BIOS data area, the text page or the frame of
// mode 13h) and the DAC, and handed to every front end: the window, the
// terminal, the screenshots. This is the one place that decodes the BIOS
// data area for them; they never read the memory image or the DAC.
#pragma once

#include <array>
#include <cstdint>

namespace hostpc {

class Memory;
class VgaDac;

// One character cell of the text screen: code and attribute, as they lie
// in the VGA's memory.
struct TextCell {
    std::uint8_t ch = ' ', attr = 0x07;
    bool operator==(const TextCell&) const = default;
};

struct ScreenCapture {
    static constexpr int kColumns = 80, kRows = 25;
    static constexpr int kWidth = 320, kHeight = 200; // mode 13h

    std::uint8_t mode = 0x03;
    bool graphics = false; // mode 13h: pixels hold the frame; else cells the text
    // The active text page.
    std::array<TextCell, kColumns * kRows> cells{};
    // Mode 13h: one DAC index a pixel, row by row.
    std::array<std::uint8_t, kWidth * kHeight> pixels{};
    // The DAC as shown: 0xAARRGGBB for each index (VgaDac::to_argb).
    std::array<std::uint32_t, 256> dac{};
    // The cursor on the active page, its scan lines (start, end), and
    // whether it shows (bit 5 of the start line clear).
    std::uint8_t cursor_col = 0, cursor_row = 0;
    std::uint8_t cursor_start = 0, cursor_end = 0;
    bool cursor_visible = true;
    // Attribute bit 7 blinks, rather than brightening the background.
    bool blink = false;
    // New whenever anything above changed: a front end that showed this
    // serial has nothing new to show. 0 before the first capture.
    std::uint64_t serial = 0;
    // The DAC's generation the colours were taken at.
    std::uint32_t dac_generation = 0;
};

// Brings the capture to the screen as the memory image and the DAC hold it
// now, copying only what changed (the pixels or the cells of the mode, the
// DAC when its generation moved on); true, with a new serial, when anything
// did.
bool capture_screen(const Memory& memory, const VgaDac& dac, ScreenCapture& out);

} // namespace hostpc
