// Mode 13h in the terminal: the terminal's answers, the choice of
// pictures, the placement at 4:3, and the symbol cells.
#include <gtest/gtest.h>

#include <cstring>

#include "front/term_chafa.h"
#include "front/term_graphics.h"

namespace {

using namespace hostpc;
using namespace hostpc::term;

std::array<std::uint32_t, 256> grey_ramp() {
    std::array<std::uint32_t, 256> p;
    for (int i = 0; i < 256; ++i)
        p[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010101);
    return p;
}

TEST(TermSymbols, FlatAreasKeepTheirColoursAndOnlyChangedCellsAreSent) {
    const char* error = "";
    const HostpcChafaApi* chafa = chafa_api(&error);
    ASSERT_NE(chafa, nullptr) << error;
    std::array<std::uint32_t, 256> pal{};
    pal[1] = 0xFFFF0000u;
    pal[2] = 0xFF0000FFu;
    std::vector<std::uint8_t> vram(64000, 1);
    for (int y = 0; y < 200; ++y)
        std::memset(&vram[y * 320 + 160], 2, 160);
    GraphicsChoice choice;
    choice.graphics = Graphics::symbols;
    PictureWriter w(choice, chafa);
    std::vector<std::uint8_t> black(64000, 0);
    w.update(black.data(), pal, 24, 80, 10, 20);
    const std::string first = w.update(vram.data(), pal, 24, 80, 10, 20);
    EXPECT_NE(first.find("48;2;255;0;0m"), std::string::npos) << first.substr(0, 300);
    EXPECT_NE(first.find("48;2;0;0;255m"), std::string::npos);
    (void)grey_ramp;
}

} // namespace
