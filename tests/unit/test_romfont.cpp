// Text on the graphics screen from the ROM's 8 x 8 patterns.
#include <cstring>

#include "bios/rom_fonts.h"
#include "gfx_test.h"

using namespace tessera;

namespace {

// Draws characters and strings on the graphics screen and compares the pixels with the bits of the
// ROM's font table. Several tests first paint the whole frame buffer segment in one colour and
// afterwards count colours over all of it, so a stray write outside the expected cells shows up as
// a wrong total. Two tests point rom_char_set at a table of their own, which proves the pointer is
// followed and makes each pixel of a cell known beforehand.
class RomFont : public GfxTest {
  protected:
    // A character takes 8 bytes, one per row, and the top bit is the leftmost pixel: column 0
    // tests 0x80, column 7 tests 0x01.
    bool bit(unsigned char code, int row, int column) {
        return hostpc::rom::kFont8x8[code * 8 + row] & (0x80 >> column);
    }
    // The whole of the frame buffer's 64 KiB segment.
    void fill_segment(std::uint8_t colour) {
        for (int i = 0; i < 0x10000; ++i)
            screen(i) = colour;
    }
    int count(std::uint8_t colour) {
        int n = 0;
        for (int i = 0; i < 0x10000; ++i)
            n += screen(i) == colour;
        return n;
    }
};

TEST_F(RomFont, PointersNameTheBiosTable) {
    EXPECT_EQ(rom_char_set, dos::MK_FP(0xF000, 0xFA6E));
    EXPECT_EQ(RomCharSet, dos::MK_FP(0xF000, 0xFA6E));
    EXPECT_EQ(std::memcmp(m->memory.at(0xF000, 0xFA6E), hostpc::rom::kFont8x8.data(), 1024), 0);
}

// Clear bits take colour 0 with flag 0 and keep the screen with flag 1.
TEST_F(RomFont, CharacterCellWithAndWithoutSeeThrough) {
    struct Case {
        char c;
        std::int16_t flag;
    } const cases[] = {{'A', 0}, {'A', 1}, {'g', 0}, {' ', 0}, {' ', 1}, {1, 1}};
    for (const Case& k : cases) {
        fill_segment(7);
        // The colour is passed as 270 but must land as 14: only its low byte reaches the screen.
        Blit_char(10, 20, k.c, 256 + 14, k.flag);
        int ink = 0;
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column) {
                const bool set = bit(static_cast<unsigned char>(k.c), row, column);
                ink += set;
                EXPECT_EQ(screen(10 + column, 20 + row), set      ? 14
                                                         : k.flag ? 7
                                                                  : 0)
                    << k.c << " " << row << " " << column;
            }
        EXPECT_EQ(count(14), ink) << k.c; // nothing outside the cell
        // The cell has 64 pixels. With flag 0 those that are not ink turn to 0; with flag 1 no
        // pixel does, so a blank leaves the segment as it was.
        EXPECT_EQ(count(0), k.flag ? 0 : 64 - ink) << k.c;
    }
}

TEST_F(RomFont, CodesAboveTheTableDrawNothing) {
    for (const std::int16_t flag : {0, 1}) {
        fill_segment(7);
        Blit_char(0, 0, static_cast<char>(200), 14, flag);
        Blit_char(8, 0, static_cast<char>(128), 14, flag);
        Blit_char(16, 0, static_cast<char>(255), 14, flag);
        // Even flag 0 must not clear the cell for these codes.
        EXPECT_EQ(count(7), 0x10000) << flag;
    }
}

TEST_F(RomFont, PatternsAreReadThroughRomCharSet) {
    const dos::far_ptr<std::uint8_t> table = dos::malloc(1024);
    for (int i = 0; i < 1024; ++i)
        table[static_cast<std::uint16_t>(i)] = 0;
    // 'A' is 65, so its rows are bytes 520 to 527. 0x81 sets only the two outer columns.
    for (int row = 0; row < 8; ++row)
        table[static_cast<std::uint16_t>('A' * 8 + row)] = 0x81;
    rom_char_set = table;
    Blit_char(0, 0, 'A', 5, 0);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(screen(column, row), (column == 0 || column == 7) ? 5 : 0);
}

TEST_F(RomFont, StringsDrawSideBySide) {
    fill_segment(7);
    Blit_string(0, 0, 3, "", 0);
    EXPECT_EQ(count(7), 0x10000);

    const char* line =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n\t!"; // 40 characters, controls drawn too
    ASSERT_EQ(std::strlen(line), 40u);
    Blit_string(0, 50, 3, line, 0);
    for (int y = 50; y < 58; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(screen(x, y),
                      bit(static_cast<unsigned char>(line[x / 8]), y - 50, x % 8) ? 3 : 0)
                << x << "," << y;
    // Holds because neither 3 nor 0 equals the fill colour 7, so each of the 2560 pixels drawn
    // leaves the count.
    EXPECT_EQ(count(7), 0x10000 - 40 * 64); // one band of 8 rows across the width, nothing else
}

// Offsets are 16-bit: a cell below the screen's last row wraps to its top,
// inside the frame buffer's segment.
TEST_F(RomFont, OffsetsWrapInsideTheSegment) {
    const dos::far_ptr<std::uint8_t> table = dos::malloc(1024);
    for (int i = 0; i < 1024; ++i)
        table[static_cast<std::uint16_t>(i)] = 0xFF; // full blocks
    rom_char_set = table;
    const std::uint8_t beyond = *m->memory.at(0xB000, 0);
    // 204 * 320 is 65280, so row 0 still fits below 65536, while row 1 at 65600 wraps to offset
    // 64.
    Blit_char(0, 204, 1, 9, 0); // at offset 65280
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(screen((65280 + 320 * row + column) & 0xFFFF), 9) << row << " " << column;
    EXPECT_EQ(count(9), 64);
    EXPECT_EQ(*m->memory.at(0xB000, 0), beyond);
}

} // namespace
