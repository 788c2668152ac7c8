// The double buffer: sizes in 16 bits, clearing, fills and the copy to the screen.
#include <algorithm>

#include "gfx_test.h"

using namespace tessera;

namespace {

class DoubleBuffer : public GfxTest {
  protected:
    std::uint8_t at(std::uint16_t offset) { return double_buffer[offset]; }
};

TEST_F(DoubleBuffer, InitAllocatesASpareRowAndClearsTheRowsInUse) {
    // Leave junk where the buffer will be placed.
    const dos::far_ptr<std::uint8_t> junk = dos::malloc(64320);
    for (std::uint32_t i = 0; i < 64320; ++i)
        junk[static_cast<std::uint16_t>(i)] = 0xAA;
    dos::farfree(junk);
    const std::uint32_t free_before = dos::farcoreleft();

    ASSERT_EQ(Init_Double_Buffer(200), 1);
    EXPECT_EQ(double_buffer, junk);
    EXPECT_EQ(free_before - dos::farcoreleft(), 64320u);
    EXPECT_EQ(buffer_height, 200);
    EXPECT_EQ(buffer_size, 32000);
    for (std::uint32_t i = 0; i < 64000; ++i)
        ASSERT_EQ(at(static_cast<std::uint16_t>(i)), 0) << i;
    EXPECT_EQ(at(64000), 0xAA); // the spare row is left as it was
    EXPECT_EQ(at(64319), 0xAA);

    Fill_doublebuffer(256 + 4);
    Show_Double_Buffer(double_buffer);
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(screen(i), 4) << i;
    EXPECT_EQ(at(64000), 0xAA);
    Delete_doublebuffer();
    EXPECT_EQ(dos::farcoreleft(), free_before);
}

TEST_F(DoubleBuffer, FillCoversTheRowsInUseOnly) {
    ASSERT_EQ(Init_Double_Buffer(100), 1);
    EXPECT_EQ(buffer_height, 100);
    EXPECT_EQ(buffer_size, 16000);
    Fill_doublebuffer(5);
    EXPECT_EQ(at(31999), 5);
    EXPECT_NE(at(32000), 5);
}

// Counts whose size would not fit in 16 bits are refused, as a failed
// allocation is: 0, no buffer, the sizes unchanged.
TEST_F(DoubleBuffer, RowCountsOutsideZeroTo203AreRefused) {
    struct Case {
        std::int16_t rows;
        std::int16_t result;
        std::uint16_t size;
    } const cases[] = {{-1, 0, 32000},  {-32768, 0, 32000}, {204, 0, 32000}, {32767, 0, 32000},
                       {203, 1, 32480}, {0, 1, 0},          {1, 1, 160}};
    for (const Case& c : cases) {
        buffer_height = 200;
        buffer_size = 32000;
        EXPECT_EQ(Init_Double_Buffer(c.rows), c.result) << c.rows;
        EXPECT_EQ(buffer_size, c.size) << c.rows;
        EXPECT_EQ(buffer_height, c.result ? c.rows : 200) << c.rows;
        EXPECT_EQ(static_cast<bool>(double_buffer), c.result == 1) << c.rows;
        if (c.result) {
            Fill_doublebuffer(6); // stays inside the rows allocated
            Delete_doublebuffer();
        }
    }
}

TEST_F(DoubleBuffer, FailedAllocationAndDeleteWithoutBuffer) {
    const std::uint32_t free_before = dos::farcoreleft();
    Delete_doublebuffer(); // never made: nothing happens
    EXPECT_EQ(dos::farcoreleft(), free_before);

    exhaust_heap();
    EXPECT_EQ(Init_Double_Buffer(200), 0);
    EXPECT_FALSE(double_buffer);
    EXPECT_EQ(buffer_height, 200);
    const std::vector<std::uint8_t> vectors(m->memory.at(0, 0), m->memory.at(0, 0) + 1024);
    Fill_doublebuffer(3); // nothing is written through the null pointer
    EXPECT_TRUE(std::equal(vectors.begin(), vectors.end(), m->memory.at(0, 0)));
    release_heap();

    ASSERT_EQ(Init_Double_Buffer(200), 1);
    Delete_doublebuffer();
    EXPECT_FALSE(double_buffer);
    Delete_doublebuffer(); // a second delete does nothing
    EXPECT_EQ(dos::farcoreleft(), free_before);
}

} // namespace
