/*
 * Changes a Picture in place: colours go through set_colour into its palette bytes, and text is
 * plotted pixel by pixel from the ROM font.
 */
#include "drawing.h"

#include <algorithm>
#include <cstdint>

#include "bios/rom_fonts.h"

namespace assets {

void set_colour(Picture& p, int i, double r, double g, double b) {
    // Clamping comes first because casting an out-of-range double to a byte is undefined;
    // fractions are dropped, so 169.9 gives 169.
    auto c = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
    p.palette[i * 3] = c(r);
    p.palette[i * 3 + 1] = c(g);
    p.palette[i * 3 + 2] = c(b);
}

void set_cga_colours(Picture& p) {
    static const int cga[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i)
        set_colour(p, i, cga[i][0], cga[i][1], cga[i][2]);
}

void draw_text(Picture& p, int x0, int y0, std::string_view s, int colour) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Keeps the glyph index within 0-127: byte 0xC1 draws as 0x41.
        const auto ch = static_cast<unsigned char>(s[i]) & 0x7F;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int px = x0 + static_cast<int>(i) * 8 + x, py = y0 + y;
                // Bit 7 is the leftmost pixel. Clear bits leave the background showing, and at()
                // does no bounds check itself.
                if ((hostpc::rom::kFont8x8[ch * 8 + y] & (0x80 >> x)) && px >= 0 && px < p.width &&
                    py >= 0 && py < p.height)
                    p.at(px, py) = static_cast<std::uint8_t>(colour);
            }
    }
}

} // namespace assets
