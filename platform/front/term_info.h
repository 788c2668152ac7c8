// What the terminal's terminfo entry says of its colours: the number it
// has (max_colors) and whether it takes 24-bit colour (the RGB or Tc
// capability). The entry is read by ncurses' terminfo library (libtinfo),
// loaded the first time a terminal asks: no other start maps it, and
// where it cannot be loaded the entry says nothing.
#pragma once

#include <string>

namespace hostpc::term {

struct TermInfoColours {
    long colours = 0;    // max_colors; 0 when not given
    bool direct = false; // RGB or Tc
};

// The library, as Debian installs it (libtinfo6).
inline constexpr const char* kTermInfoLibrary = "libtinfo.so.6";

// The entry of the terminal named term, found and read as ncurses finds
// and reads it ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system's
// folders; an entry of at most 32 KB), by the library named: nothing is
// printed, and no entry, a damaged one or no library says nothing.
TermInfoColours terminfo_colours_of(const std::string& term,
                                    const char* library = kTermInfoLibrary);

} // namespace hostpc::term
