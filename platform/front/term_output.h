// What the terminal front end writes: the text screen as VT sequences.
// Pure functions over the screen's cells, so that they can be checked
// without a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "front/screen.h"

namespace hostpc::term {

inline constexpr int kColumns = ScreenCapture::kColumns, kRows = ScreenCapture::kRows;

// SGR for a text attribute: foreground bits 0-3, background bits 4-6, and
// bit 7 as blink (SGR 5) when blink is on, otherwise as the bright half of
// the background. Colours are the DAC's (0xAARRGGBB for each DAC index, as
// VgaDac::to_argb gives them) through the attribute controller's mapping:
// as 24-bit colour, or as the nearest of the 256-colour palette. Intensity
// is a colour, never bold.
std::string sgr(std::uint8_t attr, bool blink, const std::array<std::uint32_t, 256>& dac,
                bool truecolour);

// The index (16-255: the 6 x 6 x 6 cube and the grey ramp, whose colours
// are fixed, unlike 0-15) of the 256-colour palette nearest to 0xRRGGBB.
int nearest_256(std::uint32_t rgb);

// The cursor as a terminal can show it, from the BIOS cursor registers
// (start line with bit 5 for "off", end line). Lines 0-7 are read against
// an 8-line cell, larger values against a 16-line cell.
struct CursorLook {
    bool visible;
    int decscusr;   // CSI n SP q: 1 block, 3 underline, 5 bar (all blinking, as the VGA's)
    int linux_size; // CSI ? n c of the Linux console: 2 underline ... 6 full block
};
CursorLook cursor_look(std::uint8_t start, std::uint8_t end);

// One character cell: code and attribute; the text screen as captured.
using Cell = TextCell;
using Screen = decltype(ScreenCapture::cells);

// The terminal's view of the text screen: what it shows now, and the
// sequences that bring it to a new screen. The screen's top-left cell is
// the terminal's; a terminal smaller than 80 x 25 shows the part that fits.
class ScreenWriter {
  public:
    struct Options {
        bool truecolour = false;
        bool linux_console = false;
    };
    // start_shape: the cursor registers (start << 8 | end) when the program
    // starts, taken to be the shape the terminal shows.
    ScreenWriter(Options o, std::uint16_t start_shape) : options_(o), shape_(start_shape) {}

    // Forget what the terminal shows (after a clear or a palette change):
    // the next update draws every cell.
    void invalidate() {
        valid_ = false;
        term_row_ = term_col_ = -1;
    }
    // The terminal takes 24-bit colour after all (it answered so): every
    // cell is drawn anew in it.
    void set_truecolour() {
        if (!options_.truecolour) invalidate();
        options_.truecolour = true;
    }
    // Sequences that draw the cells that changed, then place and shape the cursor.
    std::string update(const Screen& screen, bool blink, const std::array<std::uint32_t, 256>& dac,
                       int cursor_row, int cursor_col, std::uint8_t cursor_start,
                       std::uint8_t cursor_end, int term_rows, int term_cols);
    // The cursor look last sent (nothing sent yet: the terminal's own).
    bool shape_sent() const { return shape_sent_; }

  private:
    Options options_;
    Screen shown_{};
    bool valid_ = false;
    int term_row_ = -1, term_col_ = -1; // the terminal's cursor, when known
    int sgr_attr_ = -1;
    bool cursor_visible_ = true;
    bool shape_sent_ = false;
    std::uint16_t shape_; // start << 8 | end as last sent or as at the start
};

// UTF-8 of a screen character through code page 437 (00h shows as a blank).
void append_glyph(std::string& out, std::uint8_t ch);

} // namespace hostpc::term
