// Mode 13h in the terminal: the terminal's answers, the choice of
// pictures, the placement at 4:3, sixels and the symbol cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "front/term_chafa.h"
#include "front/term_geometry.h"
#include "front/term_graphics.h"
#include "front/term_info.h"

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

TEST(TermColours, DirectColourIsFoundBeforeFallingBackTo256Or16) {
    AnswerReader direct, direct_colon, indexed, unknown, silent;
    direct.feed("\x1bP1$r0;48;2;1;2;3m\x1b\\\x1b[?62;22c");
    direct_colon.feed("\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?62;22c");
    indexed.feed("\x1bP1$r0;48;5;16m\x1b\\\x1b[?62;22c");
    unknown.feed("\x1bP0$r\x1b\\\x1b[?62;22c");
    silent.feed("\x1b[?62;22c");
    for (const AnswerReader* r : {&direct, &direct_colon, &indexed, &unknown, &silent}) {
        EXPECT_TRUE(r->complete());
        EXPECT_EQ(const_cast<AnswerReader*>(r)->take_keys(), "");
    }
    // An answer that comes a byte at a time, between keys; Alt+Shift+P
    // (ESC P) stays a key.
    AnswerReader split;
    std::string keys;
    for (const char c : std::string("a\x1bP1$r0;48:2::1:2:3m\x1b\\b\x1bPq\x1b[?62c")) {
        split.feed(std::string(1, c));
        keys += split.take_keys();
    }
    EXPECT_TRUE(split.complete());
    EXPECT_TRUE(split.direct_colour);
    EXPECT_EQ(keys, "ab\x1bPq");
    const auto T = SymbolColours::truecolour, I256 = SymbolColours::indexed256,
               I16 = SymbolColours::indexed16;
    struct Case {
        const char* term;
        const char* colorterm;
        long terminfo_colours;
        bool terminfo_direct;
        const AnswerReader* probe;
        SymbolColours want;
    } const cases[] = {
        // Plain xterm, which takes 24-bit colour: its answer tells.
        {"xterm", "", 8, false, &direct, T},
        {"xterm", "", 8, false, &direct_colon, T},
        {"xterm", "", 8, false, &indexed, I16},
        {"xterm", "", 8, false, &unknown, I16},
        {"xterm", "", 8, false, &silent, I16},
        {"xterm", "", 8, false, nullptr, I16},
        {"xterm", "truecolor", 8, false, nullptr, T},
        {"xterm", "24bit", 8, false, &silent, T},
        {"xterm", "yes", 8, false, &silent, I16},
        {"xterm-256color", "", 256, false, &silent, I256},
        {"xterm-256color", "", 256, false, &direct, T},
        // terminfo's RGB or Tc, or 2^24 colours.
        {"xterm-kitty", "", 256, true, nullptr, T},
        {"tmux-256color", "", 256, true, &silent, T},
        {"xterm-direct", "", 1L << 24, true, nullptr, T},
        {"mlterm-direct", "", 0, false, nullptr, T},
        {"wide", "", 1L << 24, false, nullptr, T},
        // 256 colours by terminfo alone, or by name alone.
        {"rxvt-unicode-256color", "", 0, false, nullptr, I256},
        {"foot", "", 256, false, &silent, I256},
        {"linux", "", 8, false, &silent, I16},
        {"vt100", "", 0, false, nullptr, I16},
    };
    for (const Case& c : cases) {
        TermEnvironment env;
        env.term = c.term;
        env.colorterm = c.colorterm;
        env.terminfo_colours = c.terminfo_colours;
        env.terminfo_direct = c.terminfo_direct;
        EXPECT_EQ(terminal_colours(env, c.probe), c.want)
            << c.term << " COLORTERM=" << c.colorterm << ' ' << c.terminfo_colours;
        EXPECT_EQ(choose_graphics(TerminalGraphicsKind::automatic, c.probe, env).colours, c.want)
            << c.term;
    }
}

// Terminfo entries compiled by tic (ncurses-bin) into folders of the
// test's own, found as every ncurses program finds them: the colours a
// terminal gets from its entry alone.
class TermInfoEntries : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("tic -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs tic (ncurses-bin)";
        char tmpl[] = "/tmp/terminfo-XXXXXX";
        root_ = mkdtemp(tmpl);
        for (const char* n : kVariables)
            if (const char* v = std::getenv(n)) saved_[n] = v;
        for (const char* n : kVariables)
            unsetenv(n);
        // No user's own entries (~/.terminfo) come in.
        std::filesystem::create_directories(root_ / "home");
        setenv("HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        for (const char* n : kVariables)
            unsetenv(n);
        for (const auto& [n, v] : saved_)
            setenv(n.c_str(), v.c_str(), 1);
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    // The entries of source compiled into dir below the test's folder.
    std::filesystem::path compile(const std::string& dir, const std::string& source) {
        const std::filesystem::path out = root_ / dir, src = root_ / (dir + ".src");
        std::filesystem::create_directories(out);
        std::ofstream(src) << source;
        const std::string cmd =
            "tic -x -o " + out.string() + " " + src.string() + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << source;
        return out;
    }
    // The terminal's environment with TERM=term, as the front end reads it.
    static TermEnvironment environment(const std::string& term) {
        setenv("TERM", term.c_str(), 1);
        return TermEnvironment::from_process();
    }

    static constexpr const char* kVariables[] = {"TERM",          "COLORTERM", "TERMINFO",
                                                 "TERMINFO_DIRS", "HOME",      "TERMCAP"};
    std::filesystem::path root_;
    std::map<std::string, std::string> saved_;
};

// An entry that inherits the rest from a plain one of 8 colours.
constexpr const char* kEntries = R"(fixture-base|a plain terminal,
	am, cols#80, lines#24, colors#8, bel=^G, clear=\E[H\E[2J,
fixture-tc|tmux's flag,
	Tc, colors#256, use=fixture-base,
fixture-other|other extended capabilities,
	AX, XT, U8#1, colors#256, Ss=\E[%p1%d q, Se=\E[2 q, use=fixture-base,
fixture-rgb|the flag and 2^24 colours,
	RGB, colors#16777216, use=fixture-base,
fixture-rgb-bits|RGB as bits per colour,
	RGB#8, use=fixture-base,
fixture-rgb-each|RGB as the bits of each colour,
	RGB=8/8/8, use=fixture-base,
fixture-rgb-off|RGB cancelled,
	RGB@, use=fixture-rgb-bits,
fixture-wide|2^24 colours alone,
	colors#16777216, use=fixture-base,
)";

TEST_F(TermInfoEntries, RgbOrTcOrTwoTo24ColoursGive24BitColourAndTheNumberTheRest) {
    setenv("TERMINFO", compile("terminfo", kEntries).c_str(), 1);
    // Longer than ncurses takes a name (which it would say on standard
    // error without a place for its error).
    const std::string kLongName = "fixture-tc" + std::string(600, 'x');
    const auto T = SymbolColours::truecolour, I256 = SymbolColours::indexed256,
               I16 = SymbolColours::indexed16;
    struct Case {
        const char* term;
        long colours;
        bool direct;
        SymbolColours want;
    } const cases[] = {
        {"fixture-base", 8, false, I16},
        {"fixture-tc", 256, true, T},
        {"fixture-other", 256, false, I256},
        {"fixture-rgb", 1L << 24, true, T},
        {"fixture-rgb-bits", 8, true, T},
        {"fixture-rgb-each", 8, true, T},
        {"fixture-rgb-off", 8, false, I16},
        {"fixture-wide", 1L << 24, false, T},
        // No such entry anywhere, and names that are no entry's.
        {"fixture-missing", 0, false, I16},
        {"", 0, false, I16},
        {"../terminfo/f/fixture-tc", 0, false, I16},
        {".", 0, false, I16},
        {kLongName.c_str(), 0, false, I16},
    };
    std::vector<TermEnvironment> got;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Case& c : cases)
        got.push_back(environment(c.term));
    // Nothing is printed, not for the names without an entry either.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(got[i].terminfo_colours, c.colours) << c.term;
        EXPECT_EQ(got[i].terminfo_direct, c.direct) << c.term;
        EXPECT_EQ(terminal_colours(got[i], nullptr), c.want) << c.term;
    }
    // COLORTERM decides before the entry.
    setenv("COLORTERM", "truecolor", 1);
    EXPECT_EQ(terminal_colours(environment("fixture-base"), nullptr), T);
}

TEST_F(TermInfoEntries, FoundWhereNcursesLooksAndNothingFromADamagedEntryOrWithoutTheLibrary) {
    // TERMINFO before the system's folders: an xterm-256color of its own
    // that takes 24-bit colour.
    const std::filesystem::path own =
        compile("own", "xterm-256color|our own, colors#256, Tc, bel=^G,\n");
    setenv("TERMINFO", own.c_str(), 1);
    EXPECT_EQ(terminal_colours(environment("xterm-256color"), nullptr), SymbolColours::truecolour);
    // ~/.terminfo, and TERMINFO_DIRS (an empty item is the system's folder).
    unsetenv("TERMINFO");
    compile("home/.terminfo", "fixture-home|in the home, colors#256, Tc, bel=^G,\n");
    EXPECT_TRUE(environment("fixture-home").terminfo_direct);
    const std::filesystem::path dirs =
        compile("dirs", "fixture-dirs|in a listed folder, colors#256, bel=^G,\n");
    setenv("TERMINFO_DIRS", ((root_ / "none").string() + "::" + dirs.string()).c_str(), 1);
    EXPECT_EQ(environment("fixture-dirs").terminfo_colours, 256);
    // Damaged entries in TERMINFO say nothing: bytes that are no entry,
    // and an entry cut short at every length.
    setenv("TERMINFO", own.c_str(), 1);
    std::filesystem::create_directories(own / "f");
    std::ofstream(own / "f" / "fixture-junk") << "not an entry at all";
    std::ifstream whole_in(own / "x" / "xterm-256color", std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(whole_in), {}};
    ASSERT_GT(whole.size(), 12u);
    testing::internal::CaptureStderr();
    const TermEnvironment junk = environment("fixture-junk");
    std::vector<TermEnvironment> cut;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        std::ofstream(own / "f" / "fixture-cut", std::ios::binary) << whole.substr(0, n);
        cut.push_back(environment("fixture-cut"));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(junk.terminfo_colours, 0);
    EXPECT_FALSE(junk.terminfo_direct);
    // A cut entry is refused, or read as far as it is whole.
    for (std::size_t n = 0; n < cut.size(); ++n)
        EXPECT_TRUE(cut[n].terminfo_colours == 0 || cut[n].terminfo_colours == 256) << n;
    // Without the library, no entry says anything.
    EXPECT_TRUE(terminfo_colours_of("xterm-256color").direct);
    const TermInfoColours none = terminfo_colours_of("xterm-256color", "libtinfo-absent.so.6");
    EXPECT_EQ(none.colours, 0);
    EXPECT_FALSE(none.direct);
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
            if (g == Graphics::sixel) {
                // Centred by its pixels, to the nearest cell.
                EXPECT_LE(std::abs(2 * p.col * cw + p.width - cols * cw), cw) << p.col;
            } else {
                EXPECT_LE(std::abs((cols - p.cols) - 2 * p.col), 1);
            }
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

TEST(TermPlacement, WholeCellsNearest4To3) {
    struct Case {
        Graphics g;
        int rows, cols, cw, ch;
        int want_cols, want_rows;
    } const cases[] = {
        // 410 x 307 at 4:3: 41 x 15 cells would be 2.5 % wide; 40 x 15 is exact.
        {Graphics::kitty, 16, 41, 10, 20, 40, 15},
        {Graphics::symbols, 16, 41, 10, 20, 40, 15},
        {Graphics::kitty, 30, 100, 10, 20, 80, 30},
        {Graphics::symbols, 24, 80, 8, 16, 64, 24},
    };
    for (const Case& c : cases) {
        const Placement p = place(c.g, c.rows, c.cols, c.cw, c.ch);
        EXPECT_EQ(p.cols, c.want_cols) << c.rows << 'x' << c.cols;
        EXPECT_EQ(p.rows, c.want_rows) << c.rows << 'x' << c.cols;
    }
    // Over windows of every size from 20 x 40 cells, none is more than 2 %
    // off 4:3 (rounding each way alone gave up to 2.9 %; a narrow window's
    // cells allow no better within a cell of its largest area).
    double worst = 0;
    for (const auto& [cw, ch] :
         {std::pair{8, 16}, std::pair{10, 20}, std::pair{9, 17}, std::pair{7, 15}})
        for (int rows = 20; rows <= 70; ++rows)
            for (int cols = 40; cols <= 220; ++cols) {
                const Placement p = place(Graphics::symbols, rows, cols, cw, ch);
                worst = std::max(worst, std::abs(p.width * 3.0 / (p.height * 4.0) - 1));
            }
    EXPECT_LE(worst, 0.0201);
    // A sixel picture of 768 pixels in 100 cells of 10: 116 pixels each side
    // would be centred; from column 12 (120 pixels), not 11 (110).
    EXPECT_EQ(place(Graphics::sixel, 30, 100, 10, 20).col, 12);
}

// A small sixel decoder: the colour registers and the pixels they paint.
std::vector<std::uint32_t>
decode_sixels(const std::string& s, int& width, int& height,
              std::map<std::uint32_t, std::uint32_t>* percent = nullptr) {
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
                std::uint32_t rgb = 0, pct = 0;
                for (int k = 0; k < 3; ++k) {
                    ++i;
                    const int v = number();
                    rgb = rgb << 8 | static_cast<std::uint32_t>((v * 255 + 50) / 100);
                    pct = pct << 8 | static_cast<std::uint32_t>(v);
                }
                regs[colour] = rgb;
                if (percent) (*percent)[rgb] = pct;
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

// The test program's picture: diagonal bands in all 256 colours, whose
// palette repeats every 64 entries.
void diagonal_bands(std::vector<std::uint8_t>& vram, std::array<std::uint32_t, 256>& pal) {
    vram.resize(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            vram[y * 320 + x] = static_cast<std::uint8_t>(x / 2 + y);
    auto six_to_8 = [](int v) { return static_cast<std::uint32_t>((v * 255 + 31) / 63); };
    for (int i = 0; i < 256; ++i)
        pal[i] = six_to_8(i & 63) << 16 | six_to_8((i * 3) & 63) << 8 | six_to_8(63 - (i & 63));
}

TEST(TermSixels, EveryPixelHasItsColourAtTheScaleAsked) {
    std::vector<std::uint8_t> noise(64000), bands;
    for (int i = 0; i < 64000; ++i)
        noise[i] = static_cast<std::uint8_t>((i * 7919) >> 3);
    std::array<std::uint32_t, 256> noise_pal, bands_pal;
    for (int i = 0; i < 256; ++i)
        noise_pal[i] = static_cast<std::uint32_t>((i * 4) << 16 | (255 - i) << 8 | (i * 37 & 255));
    diagonal_bands(bands, bands_pal);
    struct Case {
        const std::vector<std::uint8_t>& vram;
        const std::array<std::uint32_t, 256>& pal;
        int w, h;
    } const cases[] = {{noise, noise_pal, 320, 198},
                       {noise, noise_pal, 640, 396},
                       {noise, noise_pal, 777, 582},
                       {bands, bands_pal, 768, 576},
                       {bands, bands_pal, 100, 60}};
    auto pct = [](std::uint32_t v) { return ((v & 255) * 100 + 127) / 255; };
    for (const Case& c : cases) {
        int dw = 0, dh = 0;
        std::map<std::uint32_t, std::uint32_t> percent;
        const std::vector<std::uint32_t> px =
            decode_sixels(sixels(c.vram.data(), c.pal, c.w, c.h), dw, dh, &percent);
        ASSERT_EQ(dw, c.w);
        ASSERT_EQ(dh, c.h);
        int worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const std::uint32_t want = c.pal[c.vram[(y * 200 / c.h) * 320 + x * 320 / c.w]];
                const std::uint32_t got = px[static_cast<std::size_t>(y) * c.w + x];
                ASSERT_NE(got, 0xDEADu) << x << ',' << y;
                // The register's colour is the entry's, to the percent.
                ASSERT_EQ(percent[got], pct(want >> 16) << 16 | pct(want >> 8) << 8 | pct(want))
                    << c.w << ": " << x << ',' << y;
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(static_cast<int>((want >> shift) & 255) -
                                                     static_cast<int>((got >> shift) & 255)));
            }
        // Percent steps are 2.55 of the 8-bit scale: rounded, within 1.3.
        EXPECT_LE(worst, 1) << c.w;
    }
}

TEST(TermSixels, ABandOfManyColoursTakesFewSweepsAndEachColourOneRegister) {
    std::vector<std::uint8_t> vram;
    std::array<std::uint32_t, 256> pal;
    diagonal_bands(vram, pal);
    // 768 x 576: a 100 x 30 window of 10 x 20 cells. img2sixel (libsixel
    // 1.10) writes 168,139 bytes for the same picture at the same size.
    const std::string s = sixels(vram.data(), pal, 768, 576);
    EXPECT_LE(s.size(), 168139u) << s.size();
    // 64 distinct colours: 64 registers defined, and only those used.
    const std::regex define("#(\\d+);2;");
    std::set<int> defined;
    for (std::sregex_iterator it(s.begin(), s.end(), define), end; it != end; ++it)
        defined.insert(std::stoi((*it)[1]));
    EXPECT_EQ(defined.size(), 64u);
    const std::regex select("#(\\d+)(?!;)");
    for (std::sregex_iterator it(s.begin(), s.end(), select), end; it != end; ++it)
        ASSERT_TRUE(defined.count(std::stoi((*it)[1]))) << (*it)[0];
    // Colours are chained in a sweep: far fewer carriage returns than
    // colours in a band (each band holds about 70 here).
    const auto returns = std::count(s.begin(), s.end(), '$');
    EXPECT_LE(returns, 96 * 12) << returns;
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

TEST(TermSymbols, AWindowSmallerThanTheFrameShowsItsThinLinesAndItsFlatColours) {
    const char* error = "";
    const HostpcChafaApi* chafa = chafa_api("", &error);
    ASSERT_NE(chafa, nullptr) << error;
    std::array<std::uint32_t, 256> pal{};
    pal[1] = 0xFFFF0000u;
    pal[2] = 0xFFFFFFFFu;
    // Red, and one white row between the rows a nearest pixel would take.
    std::vector<std::uint8_t> vram(64000, 1);
    std::memset(&vram[100 * 320], 2, 320);
    GraphicsChoice choice;
    choice.graphics = Graphics::symbols;
    PictureWriter w(choice, chafa);
    const std::string out = w.update(vram.data(), pal, 10, 20, 8, 16);
    EXPECT_NE(out.find(";2;255;0;0m"), std::string::npos);
    std::set<std::string> colours;
    const std::regex rgb(";[34]8;2;(\\d+;\\d+;\\d+)");
    for (std::sregex_iterator it(out.begin(), out.end(), rgb), end; it != end; ++it)
        colours.insert((*it)[1]);
    colours.erase("255;0;0");
    EXPECT_FALSE(colours.empty()) << "the white row is lost";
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

namespace {

// libchafa, counting the cells it converts.
const HostpcChafaApi* real_chafa = nullptr;
long cells_converted = 0;
void counting_draw(HostpcChafaCanvas* c, const std::uint32_t* argb, int width, int height) {
    cells_converted += static_cast<long>(width / kChafaCellPixels) * (height / kChafaCellPixels);
    real_chafa->draw(c, argb, width, height);
}

// What a terminal shows after the sequences: each cell's glyph and colours.
using Shown = std::map<std::pair<int, int>, std::string>;
void show(Shown& screen, const std::string& out) {
    int row = 0, col = 0;
    std::string sgr;
    for (std::size_t i = 0; i < out.size();) {
        if (out[i] == '\x1b') {
            const std::size_t end = out.find_first_of("Hm", i);
            const std::string seq = out.substr(i + 2, end - i - 2);
            if (out[end] == 'H') {
                row = std::stoi(seq);
                col = std::stoi(seq.substr(seq.find(';') + 1));
            } else {
                sgr = seq;
            }
            i = end + 1;
            continue;
        }
        std::size_t len = 1;
        while (i + len < out.size() && (static_cast<unsigned char>(out[i + len]) & 0xC0) == 0x80)
            ++len;
        screen[{row, col++}] = out.substr(i, len) + '|' + sgr;
        i += len;
    }
}

TEST(TermSymbols, OnlyTheCellsWhosePixelsChangedAreConvertedAndTheyShowAsAWholeFrame) {
    const char* error = "";
    real_chafa = chafa_api("", &error);
    ASSERT_NE(real_chafa, nullptr) << error;
    HostpcChafaApi counting = *real_chafa;
    counting.draw = counting_draw;
    // A still background of bands and a ball that moves over it.
    std::array<std::uint32_t, 256> pal;
    for (int i = 0; i < 256; ++i)
        pal[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010307);
    std::vector<std::uint8_t> background(64000);
    for (int i = 0; i < 64000; ++i)
        background[i] = static_cast<std::uint8_t>(16 + (i / 320) / 4 + (i % 320) / 40);
    auto frame = [&](int bx, int by) {
        std::vector<std::uint8_t> v = background;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((x - 8) * (x - 8) + (y - 8) * (y - 8) < 56) v[(by + y) * 320 + bx + x] = 250;
        return v;
    };
    for (const SymbolColours colours :
         {SymbolColours::truecolour, SymbolColours::indexed256, SymbolColours::indexed16}) {
        SCOPED_TRACE(static_cast<int>(colours));
        GraphicsChoice choice;
        choice.graphics = Graphics::symbols;
        choice.colours = colours;
        PictureWriter moving(choice, &counting);
        const Placement at = place(Graphics::symbols, 30, 100, 10, 20);
        Shown screen;
        cells_converted = 0;
        show(screen, moving.update(frame(100, 50).data(), pal, 30, 100, 10, 20));
        EXPECT_EQ(cells_converted, at.rows * at.cols);
        // The ball moves 4 pixels: only cells it covers or left are
        // converted (it spans at most 5 x 3 cells of 4 x 6.9 pixels).
        cells_converted = 0;
        show(screen, moving.update(frame(104, 53).data(), pal, 30, 100, 10, 20));
        EXPECT_GT(cells_converted, 0);
        EXPECT_LE(cells_converted, 2 * 6 * 4);
        // Nothing changed: nothing converted, nothing sent.
        cells_converted = 0;
        EXPECT_EQ(moving.update(frame(104, 53).data(), pal, 30, 100, 10, 20), "");
        EXPECT_EQ(cells_converted, 0);
        // What the terminal shows is the frame converted whole.
        PictureWriter whole(choice, real_chafa);
        Shown fresh;
        show(fresh, whole.update(frame(104, 53).data(), pal, 30, 100, 10, 20));
        EXPECT_EQ(screen, fresh);
        // A palette change converts the cells of the colours changed.
        pal[250] = 0xFFFFFFFFu;
        cells_converted = 0;
        moving.update(frame(104, 53).data(), pal, 30, 100, 10, 20);
        EXPECT_GT(cells_converted, 0);
        EXPECT_LE(cells_converted, 6 * 4);
        pal[250] = 0xFF000000u | 250u * 0x010307u;
    }
}

} // namespace
