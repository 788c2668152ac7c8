// Screen and palette: the video mode, the DAC's colour registers, pixels,
// lines and fills in mode 13h.
#include "TESSERA.h"
#include "dos/dos.h"
#include "dos/mem.h"

namespace tessera {

using namespace dos;

// Sets the video mode through the BIOS, loads colours through the VGA's ports and draws by writing
// straight to screen memory at segment A000. The drawing functions all go through this one
// pointer, one byte per pixel and 320 to a row, so mode 13h has to be set before them. Nothing is
// clipped: x = 320 on row 0 lands at column 0 of row 1.
far_ptr<std::uint8_t> VideoBuffer = MK_FP(0xA000, 0x0000);

void SetVideoMode(std::int16_t mode) {
    REGS inregs{}, outregs{};
    inregs.h.ah = 0x00;
    inregs.h.al = static_cast<std::uint8_t>(mode);
    int86(0x10, &inregs, &outregs);
}

void SetPaletteRegister(std::int16_t index, RGB_color_typ* color) {
    outportb(0x3C6, 0xFF);
    // The index is sent once; the DAC then takes red, green and blue in that order, each 0 to 63.
    outportb(0x3C8, static_cast<std::uint8_t>(index));
    outportb(0x3C9, color->red);
    outportb(0x3C9, color->green);
    outportb(0x3C9, color->blue);
}

void GetPaletteRegister(std::int16_t index, RGB_color_typ* color) {
    outportb(0x3C6, 0xFF);
    outportb(0x3C7, static_cast<std::uint8_t>(index));
    color->red = inportb(0x3C9);
    color->green = inportb(0x3C9);
    color->blue = inportb(0x3C9);
}

// Row offsets as 256y + 64y, in 16 bits.
static std::uint16_t row_offset(std::uint16_t y) {
    // Row 199 gives 50944 + 12736 = 63680; from row 205 the sum wraps past 65535.
    return static_cast<std::uint16_t>((y << 8) + (y << 6));
}

void Plot_pixelfast(std::uint16_t x, std::uint16_t y, std::uint16_t color) {
    VideoBuffer[static_cast<std::uint16_t>(row_offset(y) + x)] = static_cast<std::uint8_t>(color);
}

void put_pixel(std::int16_t x, std::int16_t y, std::int16_t color) {
    VideoBuffer[static_cast<std::uint16_t>(y * 320 + x)] = static_cast<std::uint8_t>(color);
}

void screen_fill(std::int16_t color) {
    _fmemset(VideoBuffer, color, 64000);
}

// A line whose ends are given the wrong way round draws nothing.
void Hor_line(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint16_t color) {
    if (x1 > x2) return;
    _fmemset(VideoBuffer + static_cast<std::uint16_t>(row_offset(y) + x1), color,
             static_cast<std::uint16_t>(x2 - x1 + 1));
}

void ver_line(std::uint16_t y1, std::uint16_t y2, std::uint16_t x, std::uint16_t color) {
    if (y1 > y2) return;
    std::uint16_t offset = static_cast<std::uint16_t>(row_offset(y1) + x);
    // The 32-bit counter lets the loop end when y2 is 65535, which a 16-bit one could never
    // exceed.
    for (std::uint32_t y = y1; y <= y2; ++y) {
        VideoBuffer[offset] = static_cast<std::uint8_t>(color);
        offset = static_cast<std::uint16_t>(offset + 320);
    }
}

} // namespace tessera
