// The picture of the screen as the VGA would put it out: mode 13h as
// 320 x 200 pixels, text mode as 640 x 400 (80 x 25 cells of the 8 x 16
// font), colours from the DAC; made from the capture of the screen.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hostpc {

struct ScreenCapture;

struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb; // 0xAARRGGBB, row by row
};

void render_screen(const ScreenCapture& screen, Frame& out);
// Mode 13h only: 64000 palette look-ups into out (320 x 200).
void render_mode13(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette,
                   std::uint32_t* out);

} // namespace hostpc
