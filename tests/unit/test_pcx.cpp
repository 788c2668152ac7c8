// PCX pictures: decoding, palette, failure cases, and the bounds of the buffer.
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "TESSERA.h"
#include "dos/stdlib.h"
#include "machine_test.h"
#include "pcx_writer.h"

using namespace tessera;
namespace fs = std::filesystem;

namespace {

class Pcx : public MachineTest {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pcx-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        old_cwd_ = fs::current_path();
        fs::current_path(dir_); // drive C: is the working directory the machine starts in
        MachineTest::SetUp();
        InitPCX(&pic_);
    }
    void TearDown() override {
        DeletePCX(&pic_);
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
    }
    void write(const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // A 128-byte header followed by the given picture data and nothing else.
    static std::vector<std::uint8_t> raw(std::vector<std::uint8_t> data) {
        std::vector<std::uint8_t> f(128, 0xAB);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }
    std::uint8_t buf(int i) { return pic_.buffer[static_cast<std::uint16_t>(i)]; }

    pcx_picture_typ pic_{};
    fs::path dir_, old_cwd_;
};

assets::Picture noise_picture() {
    assets::Picture p;
    std::uint32_t s = 12345;
    for (auto& px : p.pixels)
        px = static_cast<std::uint8_t>((s = s * 1103515245 + 12345) >> 23);
    for (int i = 0; i < 768; ++i)
        p.palette[i] = static_cast<std::uint8_t>(i * 7 + 3);
    p.palette[0] = 255;
    p.palette[1] = 3;
    return p;
}

TEST_F(Pcx, WellFormedPictureDecodesWithItsPalette) {
    const assets::Picture p = noise_picture();
    write("PIC.PCX", assets::encode_pcx(p));
    RGB_color_typ before{};
    GetPaletteRegister(9, &before);
    ASSERT_NE(LoadPCX("c:\\pic.pcx", &pic_, 0), 1); // names match without regard to case
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(buf(i), p.pixels[i]) << i;
    EXPECT_EQ(buf(64000), 12); // the palette marker after the picture data
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(pic_.palette[i].red, p.palette[i * 3] >> 2);
        EXPECT_EQ(pic_.palette[i].green, p.palette[i * 3 + 1] >> 2);
        EXPECT_EQ(pic_.palette[i].blue, p.palette[i * 3 + 2] >> 2);
    }
    EXPECT_EQ(pic_.palette[0].red, 63);  // 255 / 4
    EXPECT_EQ(pic_.palette[0].green, 0); // 3 / 4
    // Palette flag 0: the DAC is not touched.
    RGB_color_typ after{};
    GetPaletteRegister(9, &after);
    EXPECT_EQ(before.red, after.red);
    EXPECT_EQ(before.blue, after.blue);
    // Flag set: all 256 entries.
    ASSERT_NE(LoadPCX("PIC.PCX", &pic_, 1), 1);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(m->dac.entry(i).g, p.palette[i * 3 + 1] >> 2);
    // The header's first 124 bytes are kept as read.
    EXPECT_EQ(pic_.header[0], 10);
    EXPECT_EQ(pic_.header[8], 319 & 0xFF);
}

TEST_F(Pcx, RunCodes) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> want; // first bytes of the buffer
    } const cases[] = {
        {{193, 7, 1}, {7, 1}},          // one 7
        {{192, 7, 1}, {1}},             // a run of nothing, its value still taken
        {{194, 200, 5}, {200, 200, 5}}, // a value of 192 or more only as a run
        {{0x3F, 0xBF}, {0x3F, 0xBF}},   // bytes below 192 stored as they are
    };
    for (const Case& c : cases) {
        write("RUN.PCX", raw(c.data));
        ASSERT_NE(LoadPCX("RUN.PCX", &pic_, 0), 1);
        for (std::size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(buf(static_cast<int>(i)), c.want[i]) << i;
    }
    write("RUN.PCX", raw({255, 7, 1}));
    ASSERT_NE(LoadPCX("RUN.PCX", &pic_, 0), 1);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(buf(i), 7);
    EXPECT_EQ(buf(63), 1);
}

TEST_F(Pcx, FileCutShortFillsTheRestWithColour255) {
    write("CUT.PCX", raw({1, 2, 3}));
    ASSERT_NE(LoadPCX("CUT.PCX", &pic_, 0), 1);
    EXPECT_EQ(buf(0), 1);
    EXPECT_EQ(buf(2), 3);
    for (int i = 3; i <= 64000; ++i)
        ASSERT_EQ(buf(i), 255) << i;
    // Shorter than its palette: reads past the end give 255, so every component is 63.
    EXPECT_EQ(pic_.palette[0].red, 63);
    EXPECT_EQ(pic_.palette[255].blue, 63);
}

TEST_F(Pcx, NothingIsStoredPastTheBuffer) {
    // The far heap places the next block right after the picture buffer.
    const dos::far_ptr<std::uint8_t> guard = dos::malloc(16);
    ASSERT_EQ(guard.seg, pic_.buffer.seg + (64001 + 15) / 16);
    for (int i = 0; i < 16; ++i)
        guard[static_cast<std::uint16_t>(i)] = 0x5A;
    // 63-byte runs throughout: the last run would carry the count past 64001.
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 1100; ++i)
        data.insert(data.end(), {255, 9});
    write("LONG.PCX", raw(data));
    ASSERT_NE(LoadPCX("LONG.PCX", &pic_, 0), 1);
    EXPECT_EQ(buf(64000), 9);
    // The padding after the 64001 bytes, up to the paragraph end, is never written either.
    for (std::uint16_t i = 64001; i < 64016; ++i)
        EXPECT_EQ(pic_.buffer[i], 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(guard[static_cast<std::uint16_t>(i)], 0x5A);
    dos::farfree(guard);
}

TEST_F(Pcx, FileLongerThanOneReadIsDecodedOnFromTheStream) {
    // 150000 bytes of empty runs (count 0) ahead of a whole picture's data:
    // the file is far larger than any picture, so it is not read in one go.
    const assets::Picture p = noise_picture();
    const std::vector<std::uint8_t> picture = assets::encode_pcx(p);
    std::vector<std::uint8_t> file(picture.begin(), picture.begin() + 128);
    file.insert(file.end(), 150000, 0xC0);
    file.insert(file.end(), picture.begin() + 128, picture.end());
    write("LONG.PCX", file);
    ASSERT_NE(LoadPCX("LONG.PCX", &pic_, 0), 1);
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(buf(i), p.pixels[i]) << i;
    EXPECT_EQ(buf(64000), 12);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(pic_.palette[i].blue, p.palette[i * 3 + 2] >> 2) << i;
    EXPECT_EQ(pic_.header[0], 10);
}

TEST_F(Pcx, FileShorterThanItsHeader) {
    write("TINY.PCX", {10, 5});
    ASSERT_NE(LoadPCX("TINY.PCX", &pic_, 0), 1);
    EXPECT_EQ(pic_.header[0], 10);
    EXPECT_EQ(pic_.header[1], 5);
    EXPECT_EQ(pic_.header[2], 255); // read past the end
    EXPECT_EQ(pic_.header[123], 255);
    for (int i = 0; i <= 64000; ++i)
        ASSERT_EQ(buf(i), 255) << i;
    EXPECT_EQ(pic_.palette[17].green, 63);
}

TEST_F(Pcx, MissingFileChangesNothing) {
    pic_.palette[3] = {1, 2, 3};
    pic_.buffer[10] = 77;
    RGB_color_typ before{};
    GetPaletteRegister(3, &before);
    EXPECT_EQ(LoadPCX("NOSUCH.PCX", &pic_, 1), 1);
    EXPECT_EQ(pic_.palette[3].green, 2);
    EXPECT_EQ(buf(10), 77);
    RGB_color_typ after{};
    GetPaletteRegister(3, &after);
    EXPECT_EQ(before.green, after.green);
}

TEST_F(Pcx, EventDrawPcxShowsTheUnfilledBufferForAMissingFile) {
    SetVideoMode(19);
    screen_fill(44);
    Event_DrawPCX("NOSUCH.PCX");
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(VideoBuffer[static_cast<std::uint16_t>(i)], 0) << i;
    // The buffer was released: the same block is handed out again.
    const dos::far_ptr<std::uint8_t> again = dos::malloc(64001);
    EXPECT_EQ(again.seg, pic_.buffer.seg + (64001 + 15) / 16);
    dos::farfree(again);
}

TEST_F(Pcx, ShowCopiesTheFirst64000Bytes) {
    const assets::Picture p = noise_picture();
    write("PIC.PCX", assets::encode_pcx(p));
    SetVideoMode(19);
    Event_DrawPCX("PIC.PCX");
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(VideoBuffer[static_cast<std::uint16_t>(i)], p.pixels[i]);
    EXPECT_EQ(VideoBuffer[64000], 0); // the 64001st byte is never shown
    EXPECT_EQ(m->dac.entry(1).r, p.palette[3] >> 2);
}

} // namespace
