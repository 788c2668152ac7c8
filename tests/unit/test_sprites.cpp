// Sprites: the record, frames cut from a picture's grid, background save
// and restore, see-through drawing and the collision test.
#include <algorithm>
#include <vector>

#include "gfx_test.h"

using namespace tessera;

namespace {

class Sprites : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        InitPCX(&picture);
        // Every pixel of the picture tells where it came from.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                picture.buffer[static_cast<std::uint16_t>(y * 320 + x)] = source(x, y);
    }
    void TearDown() override {
        DeletePCX(&picture);
        GfxTest::TearDown();
    }
    static std::uint8_t source(int x, int y) {
        return static_cast<std::uint8_t>((x * 7 + y * 13) % 251 + 1);
    }

    std::vector<std::uint8_t> copy(dos::far_ptr<std::uint8_t> p, int n) {
        std::vector<std::uint8_t> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = p[static_cast<std::uint16_t>(i)];
        return v;
    }

    pcx_picture_typ picture{};
};

TEST_F(Sprites, InitFillsTheRecord) {
    sprite_typ s;
    std::fill_n(reinterpret_cast<unsigned char*>(&s), sizeof s, 0xEE);
    const std::uint32_t free_before = dos::farcoreleft();
    Sprite_Init(&s, 10, 20, 1, 2, 3, 4);
    EXPECT_EQ((std::array{s.x, s.y, s.prev_x, s.prev_y}),
              (std::array<std::int16_t, 4>{10, 20, 10, 20}));
    EXPECT_EQ(s.width, 16);
    EXPECT_EQ(s.height, 16);
    // The seventh argument goes to user_3, the sixth to user_4.
    EXPECT_EQ((std::array{s.user_1, s.user_2, s.user_3, s.user_4}),
              (std::array<std::int16_t, 4>{1, 2, 4, 3}));
    EXPECT_EQ((std::array{s.current_frame, s.frame_count, s.state}),
              (std::array<std::int16_t, 3>{0, 0, 0}));
    for (const auto& frame : s.frames)
        EXPECT_FALSE(frame);
    EXPECT_TRUE(s.background);
    EXPECT_EQ(free_before - dos::farcoreleft(), 272u); // 257 bytes, in whole paragraphs

    PCX_Grap_Bitmap(&picture, &s, 0, 0, 0);
    PCX_Grap_Bitmap(&picture, &s, 0, 0, 0); // a cut into a full index allocates anew, and counts
    PCX_Grap_Bitmap(&picture, &s, 23, 1, 1);
    EXPECT_EQ(s.frame_count, 3);
    Sprite_Delete(&s);
    EXPECT_FALSE(s.background);
    for (const auto& frame : s.frames)
        EXPECT_FALSE(frame);
    Sprite_Delete(&s); // released pointers are null: a second delete does nothing
}

TEST_F(Sprites, FramesAreCutFromTheGrid) {
    struct Case {
        std::uint16_t w, h;
        std::int16_t i, j;
        int column, row; // top left pixel of the cell in the picture
    } const cases[] = {{16, 16, 0, 0, 1, 1},
                       {16, 16, 1, 2, 18, 35},
                       {16, 16, 17, 10, 290, 171},
                       {8, 12, 3, 1, 28, 14},
                       {24, 8, 0, 5, 1, 46}};
    for (const Case& c : cases) {
        sprite_width = c.w;
        sprite_height = c.h;
        sprite_typ s;
        Sprite_Init(&s, 0, 0, 0, 0, 0, 0);
        PCX_Grap_Bitmap(&picture, &s, 5, c.i, c.j);
        ASSERT_TRUE(s.frames[5]);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(s.frames[5][static_cast<std::uint16_t>(y * c.w + x)],
                          source(c.column + x, c.row + y))
                    << c.i << "," << c.j << " at " << x << "," << y;
        Sprite_Delete(&s);
    }
}

// Save, draw and erase leave the buffer as it was; see-through pixels keep
// the background; a frame of colour 0 draws nothing. Both on the double
// buffer and on the screen.
TEST_F(Sprites, SaveDrawEraseRestoresTheBuffer) {
    ASSERT_EQ(Init_Double_Buffer(200), 1);
    for (const bool on_screen : {false, true}) {
        const dos::far_ptr<std::uint8_t> buffer = on_screen ? VideoBuffer : double_buffer;
        for (int i = 0; i < 64000; ++i)
            buffer[static_cast<std::uint16_t>(i)] = static_cast<std::uint8_t>(i * 31 % 255 + 1);
        const std::vector<std::uint8_t> before = copy(buffer, 64000);

        sprite_typ s;
        Sprite_Init(&s, 300, 180, 0, 0, 0, 0); // the last place inside the screen
        PCX_Grap_Bitmap(&picture, &s, 0, 0, 0);
        PCX_Grap_Bitmap(&picture, &s, 1, 0, 0);
        for (int k = 0; k < 256; k += 3)
            s.frames[0][static_cast<std::uint16_t>(k)] = 0; // holes
        for (int k = 0; k < 256; ++k)
            s.frames[1][static_cast<std::uint16_t>(k)] = 0;

        auto behind = on_screen ? Behind_Sprite_VB : Behind_Sprite;
        auto draw = on_screen ? Draw_Sprite_VB : Draw_Sprite;
        auto erase = on_screen ? Erase_Sprite_VB : Erase_Sprite;
        behind(&s);
        draw(&s);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int at = (180 + y) * 320 + 300 + x, k = y * 16 + x;
                ASSERT_EQ(buffer[static_cast<std::uint16_t>(at)],
                          k % 3 == 0 ? before[at] : source(1 + x, 1 + y));
            }
        erase(&s);
        EXPECT_EQ(copy(buffer, 64000), before) << on_screen;

        s.current_frame = 1;
        draw(&s);
        EXPECT_EQ(copy(buffer, 64000), before) << on_screen;
        Sprite_Delete(&s);
    }
    // The screen routines leave the double buffer alone and the other way round.
    Delete_doublebuffer();
}

TEST_F(Sprites, CollisionTable) {
    struct Case {
        std::uint16_t size;
        std::int16_t x1, y1, x2, y2;
        std::int16_t want;
    } const cases[] = {
        {16, 5, 5, 5, 5, 1},
        {16, 0, 0, 13, 0, 1},
        {16, 0, 0, 14, 0, 0},
        {16, 14, 0, 0, 0, 0},
        {16, 0, 0, 0, 13, 1},
        {16, 0, 13, 0, 0, 1},
        {16, 0, 0, 13, 14, 0},
        {16, 0, 0, 13, 13, 1},
        {8, 0, 0, 6, 6, 1},
        {8, 0, 0, 7, 0, 0},
        {24, 0, 0, 20, 0, 1},
        {24, 0, 0, 21, 0, 0},
        // 16-bit differences: 16384 - (-16384) is -32768, whose abs stays -32768: far as unsigned.
        {16, 16384, 0, -16384, 0, 0},
        // 32767 - (-32767) wraps to -2: near.
        {16, 32767, 0, -32767, 0, 1},
    };
    for (const Case& c : cases) {
        sprite_width = sprite_height = c.size;
        sprite_typ a{}, b{};
        a.x = c.x1, a.y = c.y1, b.x = c.x2, b.y = c.y2;
        EXPECT_EQ(Sprite_collision(&a, &b), c.want)
            << c.size << ": " << c.x1 << "," << c.y1 << " / " << c.x2 << "," << c.y2;
    }
}

// Without memory the pointers stay null and nothing is written through them.
TEST_F(Sprites, AllocationFailuresAndFramesOutsideTheRecord) {
    ASSERT_EQ(Init_Double_Buffer(200), 1);
    Fill_doublebuffer(9);
    sprite_typ s;
    Sprite_Init(&s, 10, 10, 0, 0, 0, 0);
    PCX_Grap_Bitmap(&picture, &s, 24, 0, 0); // no room in the record: nothing cut
    PCX_Grap_Bitmap(&picture, &s, -1, 0, 0);
    EXPECT_EQ(s.frame_count, 0);
    s.current_frame = 24;
    Draw_Sprite(&s);
    Sprite_Delete(&s);

    exhaust_heap();
    const std::vector<std::uint8_t> vectors(m->memory.at(0, 0), m->memory.at(0, 0) + 1024);
    Sprite_Init(&s, 10, 10, 0, 0, 0, 0);
    EXPECT_FALSE(s.background);
    PCX_Grap_Bitmap(&picture, &s, 0, 0, 0);
    EXPECT_FALSE(s.frames[0]);
    EXPECT_EQ(s.frame_count, 0);
    Behind_Sprite(&s);
    Draw_Sprite(&s);
    Erase_Sprite(&s);
    Behind_Sprite_VB(&s);
    Erase_Sprite_VB(&s);
    EXPECT_TRUE(std::equal(vectors.begin(), vectors.end(), m->memory.at(0, 0)));
    EXPECT_EQ(copy(double_buffer, 64000), std::vector<std::uint8_t>(64000, 9));
    Sprite_Delete(&s);
    release_heap();
    Delete_doublebuffer();
}

} // namespace
