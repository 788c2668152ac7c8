// Mode 13h in the terminal: the terminal's answers, the choice of
// pictures, the placement at 4:3, sixels and the symbol cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "front/term_chafa.h"
#include "front/term_geometry.h"
#include "front/term_graphics.h"

namespace {

using namespace hostpc;
using namespace hostpc::term;

TEST(TermAnswers, AnswersAreTakenOutAndKeysKeptInOrder) {
    struct Case {
        std::vector<std::string> reads; // as they arrive
        bool kitty, sixel, complete;
        int cell_w, cell_h;
        std::string keys;
    } const cases[] = {
        {{"\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;4;22c"}, true, true, true, 10, 20, ""},
        // Split anywhere, with keys typed before, between and after.
        {{"a\x1b_Gi=3", "1;OK\x1b", "\\b\x1b[?6", "2;22c", "c"}, true, false, true, 0, 0, "abc"},
        {{"\x1b_Gi=31;ENOENT:no\x1b\\\x1b[?1;2c"}, false, false, true, 0, 0, ""},
        // 4 as a part of another number is not sixel.
        {{"\x1b[?64;44;14c"}, false, false, true, 0, 0, ""},
        // A cell size of too many digits is taken out, and no size.
        {{"\x1b[6;99999999999;10t"}, false, false, false, 10, 0, ""},
        // Keys that look like the start of an answer stay keys.
        {{"\x1b[6;2~\x1b[A\x1bx"}, false, false, false, 0, 0, "\x1b[6;2~\x1b[A\x1bx"},
        // Nothing answered: an ESC held back is a key once no more comes.
        {{"q\x1b"}, false, false, false, 0, 0, "q\x1b"},
    };
    for (const Case& c : cases) {
        AnswerReader r;
        std::string keys;
        for (const std::string& s : c.reads) {
            r.feed(s);
            keys += r.take_keys();
        }
        EXPECT_EQ(r.complete(), c.complete) << c.reads[0];
        r.finish();
        keys += r.take_keys();
        EXPECT_EQ(keys, c.keys) << c.reads[0];
        EXPECT_EQ(r.kitty, c.kitty) << c.reads[0];
        EXPECT_EQ(r.sixel, c.sixel) << c.reads[0];
        EXPECT_EQ(r.cell_w, c.cell_w) << c.reads[0];
        EXPECT_EQ(r.cell_h, c.cell_h) << c.reads[0];
    }
}

TEST(TermChoice, WhatTheTerminalAnswersAndTheEnvironmentChoose) {
    AnswerReader kitty, sixel, plain;
    kitty.feed("\x1b_Gi=31;OK\x1b\\\x1b[?62c");
    sixel.feed("\x1b[?63;4c");
    plain.feed("\x1b[?1;2c");
    TermEnvironment xterm{"xterm-256color", "", "", "", false, false};
    TermEnvironment iterm{"xterm-256color", "iTerm.app", "", "truecolor", false, false};
    TermEnvironment tmux{"tmux-256color", "tmux", "iTerm2", "", true, false};
    TermEnvironment kitty_env{"xterm-kitty", "", "", "", false, true};
    TermEnvironment dumb{"dumb", "", "", "", false, false};
    TermEnvironment linux_console{"linux", "", "", "", false, false};
    const auto A = TerminalGraphicsKind::automatic;
    struct Case {
        TerminalGraphicsKind setting;
        const AnswerReader* probe;
        const TermEnvironment& env;
        Graphics graphics;
        SymbolColours colours;
    } const cases[] = {
        {A, &kitty, xterm, Graphics::kitty, SymbolColours::indexed256},
        {A, &sixel, xterm, Graphics::sixel, SymbolColours::indexed256},
        {A, &plain, xterm, Graphics::symbols, SymbolColours::indexed256},
        {A, &sixel, iterm, Graphics::iterm, SymbolColours::truecolour},
        // Under tmux the outer terminal's name counts for nothing.
        {A, &plain, tmux, Graphics::symbols, SymbolColours::indexed256},
        {A, &sixel, tmux, Graphics::sixel, SymbolColours::indexed256},
        // Not asked (the program's keys come from elsewhere): the environment alone.
        {A, nullptr, kitty_env, Graphics::kitty, SymbolColours::truecolour},
        {A, nullptr, iterm, Graphics::iterm, SymbolColours::truecolour},
        {A, nullptr, tmux, Graphics::symbols, SymbolColours::indexed256},
        {A, nullptr, linux_console, Graphics::symbols, SymbolColours::indexed16},
        {A, &plain, dumb, Graphics::none, SymbolColours::indexed16},
        {TerminalGraphicsKind::sixel, &plain, xterm, Graphics::sixel, SymbolColours::indexed256},
        {TerminalGraphicsKind::kitty, nullptr, dumb, Graphics::kitty, SymbolColours::indexed16},
        {TerminalGraphicsKind::none, &kitty, kitty_env, Graphics::none, SymbolColours::truecolour},
    };
    for (const Case& c : cases) {
        const GraphicsChoice g = choose_graphics(c.setting, c.probe, c.env);
        EXPECT_EQ(g.graphics, c.graphics) << c.env.term << ' ' << graphics_name(c.graphics);
        EXPECT_EQ(g.colours, c.colours) << c.env.term;
        EXPECT_EQ(g.why_none.empty(), g.graphics != Graphics::none);
        EXPECT_EQ(g.halves_only, &c.env == &linux_console);
    }
}

TEST(TermGeometry, WhatTheTerminalReportsIsBoundedToAScreen) {
    struct Case {
        ReportedGeometry reported;
        Geometry bounded;
    } const cases[] = {
        // As reported: the window's pixels give the cell, else the answer.
        {{30, 100, 1000, 600, 9, 18}, {30, 100, 10, 20}},
        {{30, 100, 0, 0, 9, 18}, {30, 100, 9, 18}},
        {{1000, 1000, 8000, 8000, 0, 0}, {1000, 1000, 8, 8}},
        // Nothing told: the PC's 80 x 25 cells of 8 x 16.
        {{0, 0, 0, 0, 0, 0}, {25, 80, 8, 16}},
        // A pty of 65535 x 65535 cells is no answer, and its pixels with it.
        {{65535, 65535, 65535, 65535, 0, 0}, {25, 80, 8, 16}},
        {{1001, 80, 0, 0, 10, 20}, {25, 80, 10, 20}},
        // Cells of 4000 x 4000 or 2000 x 2000 pixels make no window of a screen.
        {{30, 100, 0, 0, 4000, 4000}, {30, 100, 8, 16}},
        {{25, 80, 0, 0, 2000, 2000}, {25, 80, 8, 16}},
        {{25, 80, 0, 0, 102, 16}, {25, 80, 102, 16}},
        {{25, 80, 0, 0, 103, 16}, {25, 80, 8, 16}},
        // Window pixels beyond a screen: the answer, if it fits.
        {{30, 100, 65535, 600, 9, 18}, {30, 100, 9, 18}},
        {{30, 100, 50, 600, 0, 0}, {30, 100, 8, 16}},
        {{30, 100, 1000, 600, -9, 18}, {30, 100, 10, 20}},
    };
    for (const Case& c : cases) {
        const ReportedGeometry& r = c.reported;
        SCOPED_TRACE(std::to_string(r.rows) + 'x' + std::to_string(r.cols) + ' ' +
                     std::to_string(r.width_px) + 'x' + std::to_string(r.height_px) + ' ' +
                     std::to_string(r.answer_cell_w) + 'x' + std::to_string(r.answer_cell_h));
        const Geometry g = bounded_geometry(r);
        EXPECT_EQ(g, c.bounded) << g.rows << 'x' << g.cols << ' ' << g.cell_w << 'x' << g.cell_h;
    }
}

TEST(TermPlacement, TheLargest4To3AreaCentredInWholeCells) {
    for (const Graphics g : {Graphics::kitty, Graphics::iterm, Graphics::sixel, Graphics::symbols})
        for (const auto [rows, cols, cw, ch] :
             {std::array{24, 80, 8, 16}, std::array{30, 100, 10, 20}, std::array{50, 80, 9, 18},
              std::array{3, 4, 8, 16}, std::array{200, 60, 7, 15}}) {
            const Placement p = place(g, rows, cols, cw, ch);
            const int free_rows = rows - (g == Graphics::sixel || g == Graphics::iterm ? 1 : 0);
            SCOPED_TRACE(std::string(graphics_name(g)) + ' ' + std::to_string(rows) + 'x' +
                         std::to_string(cols));
            EXPECT_GE(p.row, 0);
            EXPECT_GE(p.col, 0);
            EXPECT_LE(p.row + p.rows, free_rows);
            EXPECT_LE(p.col + p.cols, cols);
            EXPECT_LE(std::abs((free_rows - p.rows) - 2 * p.row), 1);
            EXPECT_LE(std::abs((cols - p.cols) - 2 * p.col), 1);
            if (g == Graphics::sixel) {
                EXPECT_EQ(p.height % 6, 0);
                EXPECT_LE(p.width, p.cols * cw);
                EXPECT_LE(p.height, p.rows * ch);
                EXPECT_NEAR(p.width * 3.0, p.height * 4.0, 4.0 * 6);
                // It fills the window's width or height, to a band of sixels.
                EXPECT_TRUE(cols * cw - p.width < 8 || free_rows * ch - p.height < 12);
            } else {
                EXPECT_NEAR(p.cols * cw * 3.0, p.rows * ch * 4.0, 3.0 * cw + 4.0 * ch);
                EXPECT_TRUE(cols - p.cols <= 1 || free_rows - p.rows <= 1);
            }
        }
}

// A small sixel decoder: the colour registers and the pixels they paint.
std::vector<std::uint32_t> decode_sixels(const std::string& s, int& width, int& height) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(s, m, std::regex("\x1bP0;1;0q\"1;1;(\\d+);(\\d+)")));
    width = std::stoi(m[1]);
    height = std::stoi(m[2]);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * height, 0xDEAD);
    std::map<int, std::uint32_t> regs;
    std::size_t i = static_cast<std::size_t>(m.position(0) + m.length(0));
    int x = 0, band = 0, colour = 0;
    auto number = [&] {
        int n = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            n = n * 10 + (s[i++] - '0');
        return n;
    };
    while (i < s.size() && s[i] != '\x1b') {
        const char c = s[i++];
        int repeat = 1;
        if (c == '#') {
            colour = number();
            if (s[i] == ';') {
                ++i;
                number(); // 2: RGB
                std::uint32_t rgb = 0;
                for (int k = 0; k < 3; ++k) {
                    ++i;
                    rgb = rgb << 8 | static_cast<std::uint32_t>((number() * 255 + 50) / 100);
                }
                regs[colour] = rgb;
            }
            continue;
        }
        if (c == '$') {
            x = 0;
            continue;
        }
        if (c == '-') {
            x = 0;
            band += 6;
            continue;
        }
        char six = c;
        if (c == '!') {
            repeat = number();
            six = s[i++];
        }
        for (int r = 0; r < repeat; ++r, ++x)
            for (int bit = 0; bit < 6; ++bit)
                if ((six - '?') & (1 << bit))
                    px[static_cast<std::size_t>(band + bit) * width + x] = regs[colour];
    }
    return px;
}

TEST(TermSixels, EveryPixelHasItsColourAtTheScaleAsked) {
    std::vector<std::uint8_t> vram(64000);
    for (int i = 0; i < 64000; ++i)
        vram[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    std::array<std::uint32_t, 256> pal;
    for (int i = 0; i < 256; ++i)
        pal[i] = static_cast<std::uint32_t>((i * 4) << 16 | (255 - i) << 8 | (i * 37 & 255));
    for (const auto [w, h] : {std::array{320, 198}, std::array{640, 396}, std::array{777, 582}}) {
        int dw = 0, dh = 0;
        const std::vector<std::uint32_t> px = decode_sixels(sixels(vram.data(), pal, w, h), dw, dh);
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t want = pal[vram[(y * 200 / h) * 320 + x * 320 / w]];
                const std::uint32_t got = px[static_cast<std::size_t>(y) * w + x];
                ASSERT_NE(got, 0xDEADu) << x << ',' << y;
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(static_cast<int>((want >> shift) & 255) -
                                                     static_cast<int>((got >> shift) & 255)));
            }
        // Percent steps are 2.55 of the 8-bit scale: rounded, within 1.3.
        EXPECT_LE(worst, 1) << w;
    }
}

TEST(TermSymbols, FlatAreasKeepTheirColoursAndOnlyChangedCellsAreSent) {
    const char* error = "";
    const HostpcChafaApi* chafa = chafa_api("", &error);
    ASSERT_NE(chafa, nullptr) << error;
    std::array<std::uint32_t, 256> pal{};
    pal[1] = 0xFFFF0000u;
    pal[2] = 0xFF0000FFu;
    pal[3] = 0xFF00FF00u;
    std::vector<std::uint8_t> vram(64000, 1);
    for (int y = 0; y < 200; ++y)
        std::memset(&vram[y * 320 + 160], 2, 160);
    GraphicsChoice choice;
    choice.graphics = Graphics::symbols;
    PictureWriter w(choice, chafa);
    const std::string first = w.update(vram.data(), pal, 24, 80, 10, 20);
    EXPECT_NE(first.find("48;2;255;0;0m"), std::string::npos);
    EXPECT_NE(first.find("48;2;0;0;255m"), std::string::npos);
    // Nothing changed: nothing is sent.
    EXPECT_EQ(w.update(vram.data(), pal, 24, 80, 10, 20), "");
    // A change of the left half's colour: only cells of the left half go out.
    pal[1] = 0xFF00FF00u;
    const std::string second = w.update(vram.data(), pal, 24, 80, 10, 20);
    EXPECT_NE(second.find("48;2;0;255;0m"), std::string::npos);
    // The cells sent: the left half's, and the column where the halves meet.
    const Placement at = place(Graphics::symbols, 24, 80, 10, 20);
    const std::string glyphs = std::regex_replace(second, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
    const auto cells = std::count_if(glyphs.begin(), glyphs.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    EXPECT_GE(cells, at.rows * (at.cols / 2));
    EXPECT_LE(cells, at.rows * (at.cols / 2 + 2));
    const std::regex cup("\x1b\\[(\\d+);(\\d+)H");
    for (std::sregex_iterator it(second.begin(), second.end(), cup), end; it != end; ++it)
        EXPECT_LE(std::stoi((*it)[2]) - 1, at.col + at.cols / 2);
    // A new window draws everything anew.
    EXPECT_NE(w.update(vram.data(), pal, 30, 100, 10, 20).find("\x1b[2J"), std::string::npos);
}

TEST(TermSymbols, IndexedColoursUseTheFixedPaletteOrTheSixteen) {
    const char* error = "";
    const HostpcChafaApi* chafa = chafa_api("", &error);
    ASSERT_NE(chafa, nullptr) << error;
    std::array<std::uint32_t, 256> pal{};
    pal[0] = 0xFFFF0000u;
    std::vector<std::uint8_t> vram(64000, 0);
    for (const auto& [colours, sgr] : {std::pair{SymbolColours::indexed256, "48;5;196m"},
                                       std::pair{SymbolColours::indexed16, ";101m"}}) {
        GraphicsChoice choice;
        choice.graphics = Graphics::symbols;
        choice.colours = colours;
        PictureWriter w(choice, chafa);
        const std::string out = w.update(vram.data(), pal, 24, 80, 8, 16);
        EXPECT_NE(out.find(sgr), std::string::npos) << out.substr(0, 200);
    }
}

} // namespace

namespace {

TEST(TermSymbols, TheLinuxConsoleGetsOnlyTheBlocksOfCodePage437) {
    const char* error = "";
    const HostpcChafaApi* chafa = chafa_api("", &error);
    ASSERT_NE(chafa, nullptr) << error;
    std::array<std::uint32_t, 256> pal{};
    pal[1] = 0xFFFFFFFFu;
    // A disc: edges at every angle, where eighths and quadrants would fit best.
    std::vector<std::uint8_t> vram(64000, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            vram[y * 320 + x] = (x - 160) * (x - 160) + (y - 100) * (y - 100) * 2 < 80 * 80;
    for (const bool halves : {false, true}) {
        GraphicsChoice choice;
        choice.graphics = Graphics::symbols;
        choice.colours = SymbolColours::indexed16;
        choice.halves_only = halves;
        PictureWriter w(choice, chafa);
        const std::string glyphs = std::regex_replace(w.update(vram.data(), pal, 25, 80, 8, 16),
                                                      std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
        std::set<std::string> used;
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            if (static_cast<unsigned char>(glyphs[i]) >= 0xE2) used.insert(glyphs.substr(i, 3));
        const std::set<std::string> cp437 = {"\u2580", "\u2584", "\u258C", "\u2590", "\u2588"};
        const bool only_cp437 = std::includes(cp437.begin(), cp437.end(), used.begin(), used.end());
        EXPECT_EQ(only_cp437, halves) << glyphs.substr(0, 300);
    }
}

} // namespace
