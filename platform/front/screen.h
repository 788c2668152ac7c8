// The screen as the BIOS data area describes it, decoded here once for
// every front end: the window's and the screenshots' renderer and the
// terminal read the mode, the active page, the cursor and the blink bit
// from this view, never from the data area themselves.
#pragma once

#include <cstdint>

namespace hostpc {

class Memory;

struct ScreenView {
    std::uint8_t mode = 0;
    bool graphics = false;                         // mode 13h: the frame at A000:0000
    std::uint8_t page = 0;                         // the active text page, 0 to 7
    std::uint16_t page_base = 0;                   // its offset at B800
    std::uint8_t cursor_col = 0, cursor_row = 0;   // on the active page
    std::uint8_t cursor_start = 0, cursor_end = 0; // scan lines; bit 5 of start hides it
    bool blink = false; // attribute bit 7 blinks, rather than brightening the background
    bool operator==(const ScreenView&) const = default;
};

ScreenView view_screen(const Memory& memory);

} // namespace hostpc
