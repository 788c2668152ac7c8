// The palettes the VGA BIOS loads into the DAC on a mode set.
#include <array>

#include "bios/bios.h"
#include "hardware/vga_dac.h"

namespace hostpc::bios {
namespace {

// The 16 colours of the EGA/CGA set, as entries 0-15 of mode 13h.
constexpr std::array<VgaDac::Entry, 16> kCgaColours = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

constexpr std::array<std::uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                 28, 32, 36, 40, 45, 50, 56, 63};

// Entries 32-247: three intensities, each at three saturations, each a
// wheel of 24 hues (blue, magenta, red, yellow, green, cyan, back to blue).
// Each row gives the five component levels from weakest to strongest.
constexpr std::uint8_t kWheelLevels[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

// Level index (0-4) of one component on the hue wheel: each component
// rises over 4 hues, stays full for 8, falls over 4 and is off for 8. Red
// starts rising at hue 0, green at hue 8, blue at hue 16.
constexpr int wheel_level(int hue, int rise_start) {
    const int p = ((hue - rise_start) % 24 + 24) % 24;
    return p <= 4 ? p : p <= 12 ? 4 : p <= 16 ? 16 - p : 0;
}

} // namespace

void load_default_palette_256(VgaDac& dac) {
    for (int i = 0; i < 16; ++i)
        dac.set_entry(i, kCgaColours[i]);
    for (int i = 0; i < 16; ++i)
        dac.set_entry(16 + i, {kGreys[i], kGreys[i], kGreys[i]});
    for (int block = 0; block < 9; ++block)
        for (int hue = 0; hue < 24; ++hue) {
            const auto& lv = kWheelLevels[block];
            const std::uint8_t r = lv[wheel_level(hue, 0)];
            const std::uint8_t g = lv[wheel_level(hue, 8)];
            const std::uint8_t b = lv[wheel_level(hue, 16)];
            dac.set_entry(32 + block * 24 + hue, {r, g, b});
        }
    for (int i = 248; i < 256; ++i)
        dac.set_entry(i, {0, 0, 0});
}

void load_default_palette_text(VgaDac& dac) {
    // The EGA's 64 colours: bits 0-2 the primary blue, green, red (2/3
    // intensity), bits 3-5 the secondary ones (1/3).
    for (int i = 0; i < 64; ++i) {
        auto level = [i](int primary, int secondary) {
            return static_cast<std::uint8_t>(((i >> primary) & 1) * 42 +
                                             ((i >> secondary) & 1) * 21);
        };
        dac.set_entry(i, {level(2, 5), level(1, 4), level(0, 3)});
    }
    for (int i = 64; i < 256; ++i)
        dac.set_entry(i, {0, 0, 0});
}

std::uint8_t text_colour_dac_index(int c) {
    static constexpr std::uint8_t kMap[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                              56, 57, 58, 59, 60, 61, 62, 63};
    return kMap[c & 15];
}

} // namespace hostpc::bios
