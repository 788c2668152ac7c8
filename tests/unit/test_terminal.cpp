// The terminal front end's tables: attributes to SGR, code page 437 to
// UTF-8, cursor shapes, and the key decoder.
#include <gtest/gtest.h>

#include "bios/keys.h"
#include "front/term_keys.h"
#include "front/term_output.h"
#include "machine_test.h"

namespace {

using namespace hostpc;

class TerminalTables : public MachineTest {
  protected:
    std::array<std::uint32_t, 256> dac() {
        std::array<std::uint32_t, 256> d;
        m->dac.to_argb(d);
        return d;
    }
};

TEST_F(TerminalTables, AttributesBecomeVgaColoursNeverBold) {
    struct Case {
        std::uint8_t attr;
        bool blink, truecolour;
        const char* sgr;
    } const cases[] = {
        {0x07, true, true, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
        {0x1E, true, true, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
        {0x06, true, true, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"}, // brown, not dark yellow
        {0x8F, true, true, "\x1b[0;38;2;255;255;255;48;2;0;0;0;5m"},
        {0xCF, false, true,
         "\x1b[0;38;2;255;255;255;48;2;255;85;85m"}, // blink off: bright background
        {0x07, true, false, "\x1b[0;38;5;248;48;5;16m"},
        {0x4E, true, false, "\x1b[0;38;5;227;48;5;124m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(term::sgr(c.attr, c.blink, dac(), c.truecolour), c.sgr) << int(c.attr);
    // The colours follow the DAC.
    m->dac.set_entry(1, {63, 0, 0});
    EXPECT_EQ(term::sgr(0x10, true, dac(), true), "\x1b[0;38;2;0;0;0;48;2;255;0;0m");
}

TEST(TerminalOutput, Nearest256SkipsTheTerminalsOwnSixteen) {
    struct Case {
        std::uint32_t rgb;
        int index;
    } const cases[] = {{0x000000, 16},  {0xFFFFFF, 231}, {0xAAAAAA, 248}, {0x0000AA, 19},
                       {0x555555, 240}, {0xFF5555, 203}, {0xAA5500, 130}};
    for (const Case& c : cases)
        EXPECT_EQ(term::nearest_256(c.rgb), c.index) << std::hex << c.rgb;
}

TEST(TerminalOutput, Cp437GlyphsIncludeTheControlRange) {
    struct Case {
        std::uint8_t ch;
        const char* utf8;
    } const cases[] = {{0x00, " "},      {0x01, "\u263A"}, {0x07, "\u2022"}, {0x0A, "\u25D9"},
                       {0x1B, "\u2190"}, {'A', "A"},       {0x7F, "\u2302"}, {0x80, "\u00C7"},
                       {0xB3, "\u2502"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFF, "\u00A0"}};
    for (const Case& c : cases) {
        std::string s;
        term::append_glyph(s, c.ch);
        EXPECT_EQ(s, c.utf8) << int(c.ch);
    }
}

TEST(TerminalOutput, CursorShapesFromScanLines) {
    struct Case {
        std::uint8_t start, end;
        bool visible;
        int decscusr, linux_size;
    } const cases[] = {
        {6, 7, true, 3, 2},     {0, 7, true, 1, 6},     {0, 0, true, 5, 2},  {0, 3, true, 5, 4},
        {0, 4, true, 1, 5},     {4, 7, true, 3, 4},     {3, 7, true, 1, 5},  {14, 15, true, 3, 2},
        {0x20, 0, false, 0, 1}, {0x26, 7, false, 0, 1}, {7, 6, false, 0, 1},
    };
    for (const Case& c : cases) {
        const auto look = term::cursor_look(c.start, c.end);
        EXPECT_EQ(look.visible, c.visible) << int(c.start) << '-' << int(c.end);
        if (c.visible) {
            EXPECT_EQ(look.decscusr, c.decscusr) << int(c.start) << '-' << int(c.end);
            EXPECT_EQ(look.linux_size, c.linux_size) << int(c.start) << '-' << int(c.end);
        }
    }
}

TEST_F(TerminalTables, ScreenWriterSendsOnlyChangedCellsAndTheCursor) {
    term::ScreenWriter w({true, false}, 0x0607);
    term::Screen s{};
    const auto d = dac();
    const std::string first = w.update(s, true, d, 0, 0, 6, 7, 25, 80);
    EXPECT_NE(first.find("\x1b[1;1H"), std::string::npos);
    EXPECT_EQ(w.update(s, true, d, 0, 0, 6, 7, 25, 80), ""); // nothing changed, nothing sent
    s[2 * 80 + 5] = {0x03, 0x0C};
    const std::string heart = w.update(s, true, d, 2, 6, 6, 7, 25, 80);
    EXPECT_EQ(heart, "\x1b[?25l\x1b[3;6H\x1b[0;38;2;255;85;85;48;2;0;0;0m\u2665\x1b[?25h");
    // A new shape is sent as DECSCUSR; hidden cursors with DECTCEM.
    EXPECT_EQ(w.update(s, true, d, 2, 6, 0, 7, 25, 80), "\x1b[1 q");
    EXPECT_TRUE(w.shape_sent());
    EXPECT_EQ(w.update(s, true, d, 2, 6, 0x20, 0, 25, 80), "\x1b[?25l");
    // A smaller terminal shows the part that fits; the cursor outside it is hidden.
    term::ScreenWriter small({false, true}, 0x0607);
    s[24 * 80 + 79] = {'X', 0x07};
    const std::string part = small.update(s, true, d, 24, 79, 6, 7, 10, 40);
    EXPECT_EQ(part.find('X'), std::string::npos);
    EXPECT_EQ(part.find("\x1b[11;"), std::string::npos);
    EXPECT_EQ(part.find(";41H"), std::string::npos);
    EXPECT_EQ(small.update(s, true, d, 1, 1, 0, 7, 10, 40), "\x1b[2;2H\x1b[?6c\x1b[?25h");
}

TEST(KeyDecoder, SequencesBecomeBiosKeyWords) {
    struct Case {
        const char* bytes;
        std::vector<std::uint16_t> words;
    } const cases[] = {
        {"a", {0x1E61}},
        {"A1 ", {0x1E41, 0x0231, 0x3920}},
        {"\r", {0x1C0D}},
        {"\x7f", {0x0E08}},
        {"\b", {0x0E08}},
        {"\t", {0x0F09}},
        {"\x03", {0x2E03}}, // Ctrl-C is a key
        {"\x1a", {0x2C1A}}, // so is Ctrl-Z
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        {"\x1bOA\x1bOH\x1bOF", {0x4800, 0x4700, 0x4F00}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {0x4700, 0x4F00, 0x4700, 0x4F00}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
        {"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {0x3F00, 0x4000, 0x4400, 0x8500, 0x8600}},
        {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}}, // Linux console F1, F5
        {"\x1b[1;2R", {0x5600}},              // Shift-F3, not a cursor position report
        {"\x1b[1;2P\x1b[1;5P\x1b[1;3P", {0x5400, 0x5E00, 0x6800}},
        {"\x1bO2Q", {0x5500}}, // old xterm Shift-F2
        {"\x1b[1;5A\x1b[1;3B\x1b[1;2C", {0x8D00, 0xA000, 0x4D00}},
        {"\x1b[3;5~\x1b[24;2~", {0x9300, 0x8800}},
        {"\x1b[Z", {0x0F00}},
        {"\x1bx"
         "\x1bX"
         "\x1b"
         "1",
         {0x2D00, 0x2D00, 0x7800}},         // Alt as an ESC prefix
        {"\x1b\x1b[A", {0x9800}},           // Alt+Up
        {"\x1b[?1;2c\x1b[200~q", {0x1071}}, // unknown sequences are dropped whole
        {"\xc3\xa9"
         "\xe2\x94\x82"
         "\xc2\xa3",
         {0x0082, 0x00B3, 0x009C}}, // UTF-8 to code page 437
        {"\xe2\x82\xac", {}},       // no such character in 437
    };
    for (const Case& c : cases) {
        term::KeyDecoder d;
        d.feed(c.bytes);
        std::vector<std::uint16_t> got;
        while (const auto w = d.next())
            got.push_back(*w);
        EXPECT_EQ(got, c.words) << testing::PrintToString(std::string(c.bytes));
        EXPECT_FALSE(d.waiting()) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(KeyDecoder, NumbersAndRunsOfAnyLengthStayBounded) {
    struct Case {
        std::string bytes;
        std::vector<std::uint16_t> words;
    } const cases[] = {
        {"\x1b[99999999999~a", {0x1E61}},                      // no such key, and no overflow
        {"\x1b[3;99999999999~", {0x5300}},                     // a modifier of no meaning: Del
        {"\x1b[" + std::string(100000, '1') + "~b", {0x3062}}, // far too long: dropped
        {std::string(100000, '\x1b') + "[A", {0x9800}},        // Alt+Esc pairs, then Alt+Up
        {"\x1bO" + std::string(1000, '5') + "Pc", {0x2E63}},
    };
    for (const Case& c : cases) {
        term::KeyDecoder d;
        d.feed(c.bytes);
        std::vector<std::uint16_t> got;
        while (const auto w = d.next())
            got.push_back(*w);
        d.expire();
        while (const auto w = d.next())
            got.push_back(*w);
        std::erase(got, std::uint16_t{0x0100}); // Alt+Esc, from the pairs of ESC
        EXPECT_EQ(got, c.words) << c.bytes.substr(0, 20);
        EXPECT_FALSE(d.waiting());
    }
}

TEST(KeyDecoder, LoneEscWaitsForItsTimeout) {
    term::KeyDecoder d;
    d.feed("\x1b");
    EXPECT_FALSE(d.next());
    EXPECT_TRUE(d.waiting());
    d.feed("[1;");
    EXPECT_FALSE(d.next()); // the rest of a sequence may still come
    d.feed("2R");
    EXPECT_EQ(d.next(), 0x5600);
    // Esc, then nothing within the timeout: the Esc key.
    d.feed("\x1b");
    EXPECT_FALSE(d.next());
    d.expire();
    EXPECT_EQ(d.next(), 0x011B);
    EXPECT_FALSE(d.waiting());
    // An ESC [ left alone: Esc, then '['.
    d.feed("\x1b[");
    EXPECT_FALSE(d.next());
    d.expire();
    EXPECT_EQ(d.next(), 0x011B);
    EXPECT_EQ(d.next(), 0x1A5B);
    // A UTF-8 character cut short is dropped when time is up.
    d.feed("\xe2\x94");
    EXPECT_FALSE(d.next());
    d.expire();
    EXPECT_FALSE(d.next());
    EXPECT_FALSE(d.waiting());
}

} // namespace
