// Mode 13h screen and palette registers, and the DAC behind them.
#include "TESSERA.h"
#include "bios/bios.h"
#include "machine_test.h"
#include "memory/memory_map.h"

using namespace tessera;

namespace {

class Graphics : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        SetVideoMode(19);
    }
    std::uint8_t pixel(int offset) {
        return *m->memory.at(0xA000, static_cast<std::uint16_t>(offset));
    }
    int count_set(std::uint8_t colour) {
        int n = 0;
        for (int i = 0; i < 0x10000; ++i)
            n += pixel(i) == colour;
        return n;
    }
};

TEST_F(Graphics, ModeSetClearsTheScreenAndLoadsTheVgaPalette) {
    Plot_pixelfast(10, 10, 5);
    SetVideoMode(19);
    EXPECT_EQ(count_set(0), 0x10000);
    EXPECT_EQ(hostpc::bios::video_mode(*m), 0x13);
    // A few well-known entries of the VGA's default 256-colour palette.
    struct Want {
        int index, r, g, b;
    } const cases[] = {{0, 0, 0, 0},      {1, 0, 0, 42},    {6, 42, 21, 0},  {15, 63, 63, 63},
                       {16, 0, 0, 0},     {31, 63, 63, 63}, {32, 0, 0, 63},  {40, 63, 0, 0},
                       {56, 31, 31, 63},  {80, 45, 45, 63}, {104, 0, 0, 28}, {176, 0, 0, 16},
                       {247, 11, 12, 16}, {248, 0, 0, 0}};
    for (const Want& w : cases) {
        RGB_color_typ c{};
        GetPaletteRegister(static_cast<std::int16_t>(w.index), &c);
        EXPECT_EQ((std::array{int(c.red), int(c.green), int(c.blue)}), (std::array{w.r, w.g, w.b}))
            << w.index;
    }
}

TEST_F(Graphics, PixelsAndLinesLandAt320YPlusX) {
    Plot_pixelfast(319, 199, 7);
    EXPECT_EQ(pixel(199 * 320 + 319), 7);
    put_pixel(3, 2, 9);
    EXPECT_EQ(pixel(2 * 320 + 3), 9);
    // Both pixel routines write the same byte; only the low byte of a colour counts.
    Plot_pixelfast(100, 50, 256 + 4);
    EXPECT_EQ(pixel(50 * 320 + 100), 4);
    put_pixel(100, 50, 256 + 5);
    EXPECT_EQ(pixel(50 * 320 + 100), 5);

    SetVideoMode(19);
    Hor_line(5, 5, 7, 11);
    ver_line(9, 9, 200 - 1, 12);
    EXPECT_EQ(count_set(11), 1);
    EXPECT_EQ(count_set(12), 1);
    Hor_line(0, 319, 0, 13);
    EXPECT_EQ(count_set(13), 320);
    ver_line(0, 199, 319, 14);
    EXPECT_EQ(count_set(14), 200);
    EXPECT_EQ(pixel(199 * 320 + 319), 14);
    // Ends given the wrong way round draw nothing.
    Hor_line(20, 10, 5, 15);
    ver_line(20, 10, 5, 15);
    EXPECT_EQ(count_set(15), 0);
}

TEST_F(Graphics, OffsetsWrapInsideTheScreenSegment) {
    // Row 205 is past the 64 KiB of the segment: the offset wraps to its start.
    Plot_pixelfast(0, 205, 3);
    EXPECT_EQ(pixel(static_cast<std::uint16_t>(205 * 320)), 3);
    Hor_line(0, 319, 204, 6); // crosses offset 65535
    EXPECT_EQ(count_set(6), 320);
}

TEST_F(Graphics, ScreenFillSetsEveryPixel) {
    screen_fill(0x1FE);
    EXPECT_EQ(count_set(0xFE), 64000);
}

TEST_F(Graphics, PaletteRegistersRoundTripThroughTheDacPorts) {
    for (int i = 0; i < 256; ++i) {
        RGB_color_typ in{static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>((i * 7) & 63),
                         static_cast<std::uint8_t>(63 - (i & 63))};
        SetPaletteRegister(static_cast<std::int16_t>(i), &in);
        RGB_color_typ out{};
        GetPaletteRegister(static_cast<std::int16_t>(i), &out);
        ASSERT_EQ(in.red, out.red);
        ASSERT_EQ(in.green, out.green);
        ASSERT_EQ(in.blue, out.blue);
    }
    // Only the low 8 bits of the index reach the DAC, and only 6 bits of a component.
    RGB_color_typ c{0x7F, 0x40, 0x3F};
    SetPaletteRegister(0x105, &c);
    const auto& e = m->dac.entry(5);
    EXPECT_EQ(e.r, 0x3F);
    EXPECT_EQ(e.g, 0x00);
    EXPECT_EQ(e.b, 0x3F);
}

TEST_F(Graphics, DacAutoIncrementsAndReportsItsState) {
    dos::outportb(0x3C8, 250);
    for (int i = 0; i < 9; ++i)
        dos::outportb(0x3C9, static_cast<std::uint8_t>(i));
    EXPECT_EQ(m->dac.entry(252).b, 8);
    EXPECT_EQ(dos::inportb(0x3C7), 0);   // write mode
    EXPECT_EQ(dos::inportb(0x3C8), 253); // next write index
    dos::outportb(0x3C7, 251);
    EXPECT_EQ(dos::inportb(0x3C7), 3);
    EXPECT_EQ(dos::inportb(0x3C9), 3);
    EXPECT_EQ(dos::inportb(0x3C9), 4);
    EXPECT_EQ(dos::inportb(0x3C9), 5);
    EXPECT_EQ(dos::inportb(0x3C9), 6); // entry 252
}

TEST(DacColours, SixBitValuesScaleToEightBits) {
    EXPECT_EQ(hostpc::dac_to_8bit(0), 0);
    EXPECT_EQ(hostpc::dac_to_8bit(63), 255);
    EXPECT_EQ(hostpc::dac_to_8bit(42), 170);
    EXPECT_EQ(hostpc::dac_to_8bit(21), 85);
    EXPECT_EQ(hostpc::dac_to_8bit(1), 4);
}

} // namespace
