// What the terminal's terminfo entry says of its colours: the number it
// has (max_colors) and whether it takes 24-bit colour (the RGB or Tc
// capability). Read from the compiled entry as ncurses writes it; an
// entry that cannot be read, or is not well formed, says nothing.
#pragma once

#include <string>
#include <string_view>

namespace hostpc::term {

struct TermInfoColours {
    long colours = 0;    // max_colors; 0 when not given
    bool direct = false; // RGB or Tc
};

// From the bytes of a compiled entry (at most kTermInfoMaxBytes are read).
TermInfoColours terminfo_colours(std::string_view entry);
inline constexpr std::size_t kTermInfoMaxBytes = 64 * 1024;

// The entry of the terminal named term, looked for where ncurses looks
// ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system's folders).
TermInfoColours terminfo_colours_of(const std::string& term);

} // namespace hostpc::term
