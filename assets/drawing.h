// Drawing helpers for the pictures the project makes at build time.
#pragma once

#include <string_view>

#include "pcx_writer.h"

namespace assets {

// Palette entry i from 8-bit components (clamped to 0-255).
void set_colour(Picture& p, int i, double r, double g, double b);
// Entries 0-15: the 16 colours of the CGA/EGA set.
void set_cga_colours(Picture& p);
// Text in the machine's 8x8 ROM font (characters 0-127), clipped to the picture.
void draw_text(Picture& p, int x0, int y0, std::string_view s, int colour);

} // namespace assets
