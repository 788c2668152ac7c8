// Text on the mode 13h screen from the BIOS's 8 x 8 character patterns.
#include "TESSERA.h"

namespace tessera {

using namespace dos;

far_ptr<std::uint8_t> rom_char_set = MK_FP(0xF000, 0xFA6E);
far_ptr<std::uint8_t> RomCharSet = MK_FP(0xF000, 0xFA6E);

namespace {
// The pattern table holds characters 0 to 127 only.
constexpr unsigned kCharsInTable = 128;
} // namespace

void Blit_char(std::int16_t xc, std::int16_t yc, char c, std::int16_t color,
               std::int16_t trans_flag) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code >= kCharsInTable) return; // nothing to draw, and nothing read past the table
    const far_ptr<std::uint8_t> pattern = rom_char_set + code * 8;
    const auto ink = static_cast<std::uint8_t>(color);
    auto offset = static_cast<std::uint16_t>(yc * 320 + xc);
    for (int row = 0; row < 8; ++row) {
        const std::uint8_t bits = pattern[static_cast<std::uint16_t>(row)];
        std::uint8_t bit_mask = 0x80;
        for (int column = 0; column < 8; ++column) {
            const auto at = static_cast<std::uint16_t>(offset + column);
            if (bits & bit_mask)
                VideoBuffer[at] = ink;
            else if (!trans_flag)
                VideoBuffer[at] = 0;
            bit_mask = static_cast<std::uint8_t>(bit_mask >> 1);
        }
        offset = static_cast<std::uint16_t>(offset + 320);
    }
}

void Blit_string(std::int16_t x, std::int16_t y, std::int16_t color, const char* string,
                 std::int16_t trans_flag) {
    for (int index = 0; string[index] != 0; ++index)
        Blit_char(static_cast<std::int16_t>(x + 8 * index), y, string[index], color, trans_flag);
}

} // namespace tessera
