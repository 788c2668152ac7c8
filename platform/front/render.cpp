#include "front/render.h"

#include "bios/bios.h"
#include "bios/rom_fonts.h"
#include "front/screen.h"

namespace hostpc {

void render_mode13(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette,
                   std::uint32_t* out) {
    for (int i = 0; i < 320 * 200; ++i)
        out[i] = palette[vram[i]];
}

namespace {

void render_text(const ScreenCapture& s, Frame& out) {
    out.width = 640;
    out.height = 400;
    out.argb.assign(static_cast<std::size_t>(out.width) * out.height, 0xFF000000u);
    const auto& dac = s.dac;
    for (int row = 0; row < ScreenCapture::kRows; ++row)
        for (int col = 0; col < ScreenCapture::kColumns; ++col) {
            const TextCell cell = s.cells[static_cast<std::size_t>(row * 80 + col)];
            const std::uint8_t ch = cell.ch, attr = cell.attr;
            // Blinking characters are shown in their visible phase.
            const std::uint32_t fg = dac[bios::text_colour_dac_index(attr & 15)];
            const std::uint32_t bg =
                dac[bios::text_colour_dac_index(s.blink ? (attr >> 4) & 7 : attr >> 4)];
            for (int y = 0; y < 16; ++y) {
                std::uint8_t bits = rom::kFont8x16[ch * 16 + y];
                std::uint32_t* px =
                    &out.argb[static_cast<std::size_t>(row * 16 + y) * 640 + col * 8];
                for (int x = 0; x < 8; ++x)
                    px[x] = (bits & (0x80 >> x)) ? fg : bg;
            }
        }
    // The cursor, in the colour of the character under it. Shapes are kept
    // in 8-line terms by most programs and scaled to the 16-line cell.
    const int cur_row = s.cursor_row, cur_col = s.cursor_col;
    if (s.cursor_visible && cur_row < 25 && cur_col < 80) {
        int start = s.cursor_start & 0x1F, end = s.cursor_end & 0x1F;
        if (end < 8 && start < 8) {
            start *= 2;
            end = end * 2 + 1;
        }
        const std::uint8_t attr = s.cells[static_cast<std::size_t>(cur_row * 80 + cur_col)].attr;
        const std::uint32_t fg = dac[bios::text_colour_dac_index(attr & 15)];
        for (int y = start; y <= end && y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                out.argb[static_cast<std::size_t>(cur_row * 16 + y) * 640 + cur_col * 8 + x] = fg;
    }
}

} // namespace

void render_screen(const ScreenCapture& screen, Frame& out) {
    if (screen.graphics) {
        out.width = ScreenCapture::kWidth;
        out.height = ScreenCapture::kHeight;
        out.argb.resize(screen.pixels.size());
        render_mode13(screen.pixels.data(), screen.dac, out.argb.data());
        return;
    }
    render_text(screen, out);
}

} // namespace hostpc
