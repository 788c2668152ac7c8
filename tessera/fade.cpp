// Palette fades, the random-pixel dissolve and waits on the BIOS tick count.
#include "TESSERA.h"
#include "dos/stdlib.h"

namespace tessera {

using namespace dos;

namespace {
// The low word of the BIOS tick count at 0040:006Ch.
std::uint16_t tick_word() {
    return peek(0x40, 0x6C);
}

std::uint8_t darken(std::uint8_t component) {
    return component > 5 ? static_cast<std::uint8_t>(component - 3) : 0;
}
} // namespace

std::int16_t abs(std::int16_t value) {
    return value >= 0 ? value : static_cast<std::int16_t>(-static_cast<std::uint16_t>(value));
}

// A busy wait as on the PC; each read of the tick count lets the machine
// idle until the count moves. The difference of the low words is taken as
// it is, so a wait across midnight (when the count goes back to 0) can end early.
void Delay(std::int16_t clicks) {
    const std::uint16_t start = tick_word();
    while (abs(static_cast<std::int16_t>(tick_word() - start)) < clicks) {
    }
}

void fade_vga() {
    RGB_color_typ color;
    for (int pass = 0; pass < 30; ++pass) {
        for (std::int16_t index = 1; index <= 254; ++index) {
            GetPaletteRegister(index, &color);
            color.red = darken(color.red);
            color.green = darken(color.green);
            color.blue = darken(color.blue);
            SetPaletteRegister(index, &color);
        }
        Delay(2);
    }
}

void pixel_fade(std::int16_t color) {
    for (std::uint32_t index = 0; index < 300000; ++index) {
        const auto y = static_cast<std::uint16_t>(rand() % 200); // the row is drawn first
        const auto x = static_cast<std::uint16_t>(rand() % 320);
        Plot_pixelfast(x, y, static_cast<std::uint16_t>(color));
    }
}

} // namespace tessera
