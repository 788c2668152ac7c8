// Build-time tool: draws the demo's sprite sheet, a 320 x 200 x 256 PCX
// whose 16 x 16 cells sit on a grid with a one-pixel line above and to the
// left of each cell (cell (i, j) starts at column 17i + 1, row 17j + 1).
//
//   make_spritesheet OUT.PCX
//
// Row j (0 to 3) is a ball of one hue: cells 0 to 3 are the frames of its
// roll, cell 4 its flash when it hits another. Colour 0 is see-through.
//
// Palette: 0 black, 1-15 the CGA colours, 16-79 a dusk sky from the top
// down, 80-143 four 16-shade ramps (red, green, blue, gold), 144-159 the
// flash ramp, 160-223 64 greys, 250 the grid line, 254 yellow, 255 white.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

#include "drawing.h"

namespace {

constexpr int kCell = 16;
constexpr int kBallKinds = 4, kRollFrames = 4;
constexpr int kSkyFirst = 16, kRampFirst = 80, kFlashFirst = 144, kGreyFirst = 160;
constexpr int kGrid = 250, kYellow = 254, kWhite = 255;

void make_palette(assets::Picture& p) {
    assets::set_cga_colours(p);
    // Dusk: navy at the top, through violet, to orange at the horizon.
    for (int i = 0; i < 64; ++i) {
        const double t = i / 63.0;
        const double r = t < 0.6 ? 10 + t / 0.6 * 110 : 120 + (t - 0.6) / 0.4 * 135;
        const double g = t < 0.6 ? 10 + t / 0.6 * 20 : 30 + (t - 0.6) / 0.4 * 110;
        const double b = t < 0.6 ? 60 + t / 0.6 * 90 : 150 - (t - 0.6) / 0.4 * 110;
        assets::set_colour(p, kSkyFirst + i, r, g, b);
    }
    static const double hues[kBallKinds][3] = {
        {230, 40, 40}, {40, 200, 60}, {50, 90, 240}, {240, 190, 30}};
    for (int h = 0; h < kBallKinds; ++h)
        for (int k = 0; k < 16; ++k) {
            const double t = k / 15.0, lit = 0.15 + 0.85 * std::min(t / 0.8, 1.0);
            const double white = t > 0.8 ? (t - 0.8) / 0.2 : 0.0; // the highlight
            assets::set_colour(p, kRampFirst + h * 16 + k,
                               hues[h][0] * lit * (1 - white) + 255 * white,
                               hues[h][1] * lit * (1 - white) + 255 * white,
                               hues[h][2] * lit * (1 - white) + 255 * white);
        }
    for (int k = 0; k < 16; ++k)
        assets::set_colour(p, kFlashFirst + k, 255, 120 + k * 9, k * 16);
    for (int i = 0; i < 64; ++i)
        assets::set_colour(p, kGreyFirst + i, i * 255 / 63, i * 255 / 63, i * 255 / 63);
    assets::set_colour(p, kGrid, 70, 70, 90);
    assets::set_colour(p, kYellow, 255, 255, 85);
    assets::set_colour(p, kWhite, 255, 255, 255);
}

// A shaded ball with stripes of longitude; frame f turns it by a quarter of
// the stripes' period, so four frames make a seamless roll.
void ball(assets::Picture& p, int x0, int y0, int kind, int frame, bool flash) {
    const double c = (kCell - 1) / 2.0, radius = 7.4;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            const double nx = (x - c) / radius, ny = (y - c) / radius, d2 = nx * nx + ny * ny;
            if (d2 > 1.0) continue;
            const double nz = std::sqrt(1.0 - d2);
            const double light = std::clamp(-0.45 * nx - 0.55 * ny + 0.7 * nz, 0.0, 1.0);
            int shade = static_cast<int>(light * 15.0 + 0.5);
            const double longitude = std::atan2(nx, nz) + frame * std::numbers::pi / 8;
            if (!flash && std::sin(4 * longitude) > 0.55) shade = std::max(shade - 5, 1);
            const int base = flash ? kFlashFirst : kRampFirst + kind * 16;
            p.at(x0 + x, y0 + y) = static_cast<std::uint8_t>(base + std::clamp(shade, 1, 15));
        }
    if (flash) // a burst of rays around the ball
        for (int k = 0; k < 8; ++k) {
            const double a = k * std::numbers::pi / 4;
            for (double r = 5.5; r < 8.0; r += 0.5) {
                const int x = static_cast<int>(c + r * std::cos(a) + 0.5),
                          y = static_cast<int>(c + r * std::sin(a) + 0.5);
                if (x >= 0 && x < kCell && y >= 0 && y < kCell) p.at(x0 + x, y0 + y) = kWhite;
            }
        }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_spritesheet OUT.PCX\n");
        return 2;
    }
    assets::Picture p;
    make_palette(p);
    // The grid: a line above and to the left of every cell.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (x % (kCell + 1) == 0 || y % (kCell + 1) == 0) p.at(x, y) = kGrid;
    for (int kind = 0; kind < kBallKinds; ++kind) {
        for (int frame = 0; frame < kRollFrames; ++frame)
            ball(p, (kCell + 1) * frame + 1, (kCell + 1) * kind + 1, kind, frame, false);
        ball(p, (kCell + 1) * kRollFrames + 1, (kCell + 1) * kind + 1, kind, 0, true);
    }
    for (int y = 170; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            p.at(x, y) = 0;
    assets::draw_text(p, 8, 176, "TESSERA DEMO SPRITE SHEET", kYellow);
    assets::draw_text(p, 8, 188, "CELLS 16 X 16 ON A 17 PIXEL GRID", kWhite);

    if (!assets::write_pcx(argv[1], p)) {
        std::fprintf(stderr, "make_spritesheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
