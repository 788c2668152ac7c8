// Build-time tool: draws the suite's sample picture, a 320 x 200 x 256 test
// card, and writes it as a PCX file.
//
//   make_testcard OUT.PCX
//
// Palette: 0-15 the 16 CGA colours, 16-63 a red ramp, 64-111 green,
// 112-159 blue, 160-223 64 greys, 224-255 a wheel of hues. Every entry
// appears in the 16 x 16 swatch block; ramps, a grid, a circle and a
// caption in the ROM font fill the rest.

#include <cmath>
#include <cstdio>
#include <string_view>

#include "drawing.h"

namespace {

void make_palette(assets::Picture& p) {
    assets::set_cga_colours(p);
    for (int i = 0; i < 48; ++i) {
        const int v = (i * 255) / 47;
        assets::set_colour(p, 16 + i, v, 0, 0);
        assets::set_colour(p, 64 + i, 0, v, 0);
        assets::set_colour(p, 112 + i, 0, 0, v);
    }
    for (int i = 0; i < 64; ++i)
        assets::set_colour(p, 160 + i, i * 255 / 63, i * 255 / 63, i * 255 / 63);
    for (int i = 0; i < 32; ++i) {
        const double h = i / 32.0 * 6.0;
        const int sector = static_cast<int>(h);
        const double f = h - sector;
        const int up = static_cast<int>(f * 255), down = 255 - up;
        const int rgb[6][3] = {{255, up, 0},   {down, 255, 0}, {0, 255, up},
                               {0, down, 255}, {up, 0, 255},   {255, 0, down}};
        assets::set_colour(p, 224 + i, rgb[sector][0], rgb[sector][1], rgb[sector][2]);
    }
}

void fill(assets::Picture& p, int x0, int y0, int w, int h, int colour) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (x >= 0 && x < 320 && y >= 0 && y < 200)
                p.at(x, y) = static_cast<std::uint8_t>(colour);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_testcard OUT.PCX\n");
        return 2;
    }
    assets::Picture p;
    make_palette(p);
    fill(p, 0, 0, 320, 200, 160 + 10); // dark grey ground
    for (int x = 0; x < 320; x += 20)
        fill(p, x, 0, 1, 200, 160 + 24);
    for (int y = 0; y < 200; y += 20)
        fill(p, 0, y, 320, 1, 160 + 24);

    // All 256 palette entries, 16 x 16 swatches of 8 x 6 pixels.
    fill(p, 7, 7, 16 * 8 + 2, 16 * 6 + 2, 15);
    for (int i = 0; i < 256; ++i)
        fill(p, 8 + (i % 16) * 8, 8 + (i / 16) * 6, 8, 6, i);

    // Ramps: red, green, blue, grey, hues.
    const int ramp_x = 150, ramp_w = 160;
    for (int x = 0; x < ramp_w; ++x) {
        fill(p, ramp_x + x, 10, 1, 14, 16 + x * 48 / ramp_w);
        fill(p, ramp_x + x, 28, 1, 14, 64 + x * 48 / ramp_w);
        fill(p, ramp_x + x, 46, 1, 14, 112 + x * 48 / ramp_w);
        fill(p, ramp_x + x, 64, 1, 14, 160 + x * 64 / ramp_w);
        fill(p, ramp_x + x, 82, 1, 14, 224 + x * 32 / ramp_w);
    }
    // CGA colour bars.
    for (int i = 0; i < 16; ++i)
        fill(p, i * 20, 116, 20, 30, i);

    // A circle, to show the 4:3 aspect: round on a 4:3 screen.
    const double cx = 250, cy = 172, rx = 24, ry = rx * 200.0 / 240.0;
    for (int y = 140; y < 200; ++y)
        for (int x = 200; x < 300; ++x) {
            const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
            if (d <= 1.0 && d > 0.85) p.at(x, y) = 14;
        }
    assets::draw_text(p, 10, 156, "TESSERA TEST CARD", 15);
    assets::draw_text(p, 10, 170, "320 x 200 x 256", 11);
    assets::draw_text(p, 10, 184, "PRESS ANY KEY", 10);

    if (!assets::write_pcx(argv[1], p)) {
        std::fprintf(stderr, "make_testcard: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
