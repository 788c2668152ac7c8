#include "front/render.h"

#include "bios/bios.h"
#include "bios/rom_fonts.h"
#include "front/screen.h"
#include "hardware/vga_dac.h"
#include "memory/memory.h"
#include "memory/memory_map.h"

namespace hostpc {

using namespace memory_map;

void render_mode13(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette,
                   std::uint32_t* out) {
    for (int i = 0; i < 320 * 200; ++i)
        out[i] = palette[vram[i]];
}

namespace {

void render_text(const Memory& memory, const std::array<std::uint32_t, 256>& dac, Frame& out) {
    out.width = 640;
    out.height = 400;
    out.argb.assign(static_cast<std::size_t>(out.width) * out.height, 0xFF000000u);
    const ScreenView v = view_screen(memory);
    const std::uint16_t base = v.page_base;
    const bool blink = v.blink;
    const std::uint8_t cur_col = v.cursor_col, cur_row = v.cursor_row;
    const std::uint8_t cur_start = v.cursor_start, cur_end = v.cursor_end;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            const std::uint8_t* cell =
                memory.at(kTextSeg, static_cast<std::uint16_t>(base + (row * 80 + col) * 2));
            const std::uint8_t ch = cell[0], attr = cell[1];
            // Blinking characters are shown in their visible phase.
            const std::uint32_t fg = dac[bios::text_colour_dac_index(attr & 15)];
            const std::uint32_t bg =
                dac[bios::text_colour_dac_index(blink ? (attr >> 4) & 7 : attr >> 4)];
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
    if (!(cur_start & 0x20) && cur_row < 25 && cur_col < 80) {
        int start = cur_start & 0x1F, end = cur_end & 0x1F;
        if (end < 8 && start < 8) {
            start *= 2;
            end = end * 2 + 1;
        }
        const std::uint8_t attr =
            memory.at(kTextSeg, static_cast<std::uint16_t>(base + (cur_row * 80 + cur_col) * 2))[1];
        const std::uint32_t fg = dac[bios::text_colour_dac_index(attr & 15)];
        for (int y = start; y <= end && y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                out.argb[static_cast<std::size_t>(cur_row * 16 + y) * 640 + cur_col * 8 + x] = fg;
    }
}

} // namespace

void render_screen(const Memory& memory, const VgaDac& dac, Frame& out) {
    std::array<std::uint32_t, 256> palette;
    dac.to_argb(palette);
    if (view_screen(memory).graphics) {
        out.width = 320;
        out.height = 200;
        out.argb.resize(320 * 200);
        render_mode13(memory.at(kVgaSeg, 0), palette, out.argb.data());
        return;
    }
    render_text(memory, palette, out);
}

} // namespace hostpc
