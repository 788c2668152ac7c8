// The screen as the front ends are given it, with no machine booted: the
// capture made from a memory image and a DAC; the picture the renderer
// makes of a capture; the terminal front end writing a capture into a
// pseudo-terminal and handing back the keys typed there; the one gate
// that decides when a frame is due.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "front/display.h"
#include "front/front.h"
#include "front/render.h"
#include "front/screen.h"
#include "hardware/vga.h"
#include "hardware/vga_dac.h"
#include "memory/memory.h"
#include "memory/memory_map.h"
#include "pty_text.h"
#include "settings/config.h"

namespace {

using namespace hostpc;
using namespace hostpc::memory_map;

// ---- The capture ----

class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        *memory.at(kBdaSeg, kBdaVideoMode) = 0x03;
        memory.write16(kBdaSeg, kBdaPageSize, 0x1000);
        ASSERT_TRUE(capture_screen(memory, dac, screen));
    }
    // Captures again: whether anything changed, and the serial moved on with it.
    bool changed() {
        const std::uint64_t before = screen.serial;
        const bool c = capture_screen(memory, dac, screen);
        EXPECT_EQ(c, screen.serial != before);
        return c;
    }
    Memory memory;
    VgaDac dac;
    ScreenCapture screen;
};

TEST_F(Capture, TakesTheActivePagesCellsAndItsCursor) {
    memory.at(kTextSeg, 0x1000)[0] = 'P'; // page 1's first cell
    memory.at(kTextSeg, 0x1000)[1] = 0x4F;
    *memory.at(kBdaSeg, kBdaCursorPos + 2) = 9; // page 1's cursor: column, row
    *memory.at(kBdaSeg, kBdaCursorPos + 3) = 4;
    *memory.at(kBdaSeg, kBdaCursorShape + 1) = 0x06;   // start line
    *memory.at(kBdaSeg, kBdaCursorShape) = 0x07;       // end line
    EXPECT_TRUE(changed());                            // the shape
    EXPECT_NE(screen.cells[0], (TextCell{'P', 0x4F})); // page 0 is shown still
    *memory.at(kBdaSeg, kBdaActivePage) = 1;
    EXPECT_TRUE(changed());
    EXPECT_EQ(screen.cells[0], (TextCell{'P', 0x4F}));
    EXPECT_EQ(screen.cursor_col, 9);
    EXPECT_EQ(screen.cursor_row, 4);
    EXPECT_EQ(screen.cursor_start, 6);
    EXPECT_EQ(screen.cursor_end, 7);
    EXPECT_TRUE(screen.cursor_visible);
    *memory.at(kBdaSeg, kBdaCursorShape + 1) = 0x26; // bit 5: hidden
    EXPECT_TRUE(changed());
    EXPECT_FALSE(screen.cursor_visible);
}

TEST_F(Capture, ANewSerialOnlyWhenSomethingShownChanged) {
    EXPECT_FALSE(changed());
    memory.at(kTextSeg, 0x2000)[0] = '2'; // on a page not shown: no change
    EXPECT_FALSE(changed());
    // Each of these is a new screen; put back, it is new again.
    struct Case {
        const char* what;
        std::uint8_t* byte;
        std::uint8_t value;
    };
    const Case cases[] = {
        {"a character", memory.at(kTextSeg, 2 * (80 * 24 + 79)), 'z'},
        {"an attribute", memory.at(kTextSeg, 1), 0x70},
        {"the cursor's column", memory.at(kBdaSeg, kBdaCursorPos), 3},
        {"the blink bit", memory.at(kBdaSeg, kBdaModeControl), 0x20},
        {"the active page", memory.at(kBdaSeg, kBdaActivePage), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint8_t old = *c.byte;
        *c.byte = c.value;
        EXPECT_TRUE(changed());
        EXPECT_FALSE(changed());
        *c.byte = old;
        EXPECT_TRUE(changed());
    }
    // Nor is the frame of mode 13h, in text mode.
    *memory.at(kVgaSeg, 100) = 9;
    EXPECT_FALSE(changed());
    // A DAC entry set to what it holds changes nothing shown.
    dac.set_entry(3, dac.entry(3));
    EXPECT_FALSE(changed());
    dac.set_entry(3, {63, 0, 0});
    EXPECT_TRUE(changed());
    EXPECT_EQ(screen.dac[3], 0xFFFF0000u);
}

TEST_F(Capture, Mode13hTakesTheFrameAndTheDac) {
    *memory.at(kBdaSeg, kBdaVideoMode) = 0x13;
    EXPECT_TRUE(changed());
    EXPECT_TRUE(screen.graphics);
    EXPECT_FALSE(changed());
    *memory.at(kVgaSeg, 320 * 199 + 319) = 7; // the last pixel
    EXPECT_TRUE(changed());
    EXPECT_EQ(screen.pixels[320 * 199 + 319], 7);
    dac.set_entry(7, {0, 63, 0});
    EXPECT_TRUE(changed());
    EXPECT_EQ(screen.dac[7], 0xFF00FF00u);
    memory.at(kTextSeg, 0)[0] = 'T'; // the text memory is not shown in mode 13h
    EXPECT_FALSE(changed());
}

// ---- The renderer ----

TEST(Renderer, TextCellsInTheirColoursAndTheCursorAsItsLinesSay) {
    ScreenCapture screen;
    for (int i = 0; i < 256; ++i)
        screen.dac[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i);
    screen.cells[80 + 1] = {0xDB, 0x9C}; // a full block, light red on blue, bit 7 set
    screen.cursor_row = 1;
    screen.cursor_col = 1;
    screen.cursor_visible = false;
    struct Case {
        const char* what;
        std::uint8_t start, end;
        int first_line, last_line; // where the cursor shows; none when first > last
    };
    const Case cases[] = {
        {"an underline of an 8-line shape", 6, 7, 12, 15},
        {"a block of an 8-line shape", 0, 7, 0, 15},
        {"a 16-line shape as it is", 13, 14, 13, 14},
        {"hidden by bit 5", 0x26, 7, 1, 0},
        {"start after end: none", 7, 2, 1, 0},
    };
    {
        // A full block is its foreground on every line: light red (0Ch, DAC 60).
        Frame f;
        render_screen(screen, f);
        ASSERT_EQ(f.width, 640);
        ASSERT_EQ(f.height, 400);
        for (int y = 0; y < 16; ++y)
            EXPECT_EQ(f.argb[static_cast<std::size_t>(16 + y) * 640 + 8], 0xFF00003Cu) << y;
    }
    // The cursor over a blank cell, in its foreground (grey, DAC 7).
    screen.cursor_col = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen.cursor_start = c.start;
        screen.cursor_end = c.end;
        screen.cursor_visible = !(c.start & 0x20);
        Frame f;
        render_screen(screen, f);
        for (int y = 0; y < 16; ++y) {
            const bool cursor = y >= c.first_line && y <= c.last_line;
            EXPECT_EQ(f.argb[static_cast<std::size_t>(16 + y) * 640 + 5 * 8 + 3],
                      cursor ? 0xFF000007u : 0xFF000000u)
                << y;
        }
    }
    // Bit 7 of a blank's attribute: a bright background, or blinking (the background dark).
    screen.cells[80 + 1] = {' ', 0x9C};
    for (const bool blink : {false, true}) {
        screen.blink = blink;
        Frame f;
        render_screen(screen, f);
        EXPECT_EQ(f.argb[16 * 640 + 8], blink ? 0xFF000001u : 0xFF000039u); // DAC 1, 57
    }
}

TEST(Renderer, Mode13hIsItsPixelsThroughTheDac) {
    ScreenCapture screen;
    screen.graphics = true;
    screen.mode = 0x13;
    screen.pixels[320 * 5 + 3] = 200;
    screen.dac[200] = 0xFF123456;
    screen.dac[0] = 0xFF000000;
    Frame f;
    render_screen(screen, f);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(f.argb[320 * 5 + 3], 0xFF123456u);
    EXPECT_EQ(f.argb[320 * 5 + 4], 0xFF000000u);
}

// ---- The terminal, in a pseudo-terminal ----

// A pseudo-terminal of 25 x 80 cells of 8 x 16 pixels: the front end
// writes to its terminal side and reads keys from it; the test reads what
// it shows and types on the other side.
class TerminalInPty : public ::testing::Test {
  protected:
    void SetUp() override {
        master_ = open_pty(terminal_, 25, 80);
        ASSERT_GE(master_, 0);
        config.terminal_graphics = TerminalGraphicsKind::sixel;
    }
    void TearDown() override {
        front.reset();
        if (terminal_ >= 0) ::close(terminal_);
        if (master_ >= 0) ::close(master_);
    }
    // What the terminal was sent from now until a mark written after it
    // (for what the front end writes whole: text).
    std::string shown() { return shown_until_mark(terminal_, master_); }
    // What has come to the terminal so far.
    std::string drain() {
        std::string got;
        char buf[4096];
        for (pollfd p{master_, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // What came to the terminal while it was handed screen again and again,
    // until a picture with want in it has come whole: a picture goes as the
    // terminal takes it, and within its share of the processor.
    std::string picture_with(const ScreenCapture& screen, const std::string& want) {
        std::string got;
        const auto whole = [&] {
            const std::size_t at = got.find(want);
            return at != std::string::npos && got.find("\x1b\\", at) != std::string::npos;
        };
        for (int tries = 0; tries < 10000 && !whole(); ++tries) {
            front->present(screen);
            got += drain();
            front->wait_event(vga::kFrameUs);
            got += drain();
        }
        return got;
    }
    Config config = Config::for_tests();
    int master_ = -1, terminal_ = -1;
    std::unique_ptr<Front> front;
};

TEST_F(TerminalInPty, ShowsTheTextAndItsCursorWhereTheCaptureHasThem) {
    ScreenCapture screen;
    front = terminal_front(config, screen, terminal_, -1);
    EXPECT_EQ(shown(), ""); // nothing until the program shows a screen
    screen.cells[2 * 80 + 5] = {'H', 0x1F};
    screen.cells[2 * 80 + 6] = {'I', 0x1F};
    screen.cursor_row = 3;
    screen.cursor_col = 10;
    screen.cursor_start = 6;
    screen.cursor_end = 7;
    screen.serial = 1;
    front->present(screen);
    const std::string first = shown();
    EXPECT_TRUE(first.starts_with("\x1b[0m\x1b[H\x1b[2J")) << "the screen is cleared first";
    EXPECT_NE(first.find("HI"), std::string::npos);
    // The cursor last, at row 4, column 11 (counted from 1), an underline, shown.
    EXPECT_TRUE(first.ends_with("\x1b[4;11H\x1b[3 q\x1b[?25h")) << first.substr(first.size() - 40);
    // Only what changed is sent again: a cell, and the cursor hidden.
    screen.cells[2 * 80 + 6] = {'O', 0x1F};
    screen.cursor_start = 0x26;
    screen.cursor_visible = false;
    screen.serial = 2;
    front->present(screen);
    const std::string second = shown();
    const std::size_t at = second.find("\x1b[3;7H");
    ASSERT_NE(at, std::string::npos) << second;
    EXPECT_EQ(second.find('O', at), second.find_last_of('O')); // the one character drawn
    EXPECT_EQ(second.find("HI"), std::string::npos);
    EXPECT_LT(second.size(), 100u);
    EXPECT_NE(second.find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(second.find("\x1b[?25h"), std::string::npos);
}

TEST_F(TerminalInPty, ShowsMode13hInTheColoursOfTheDac) {
    ScreenCapture screen;
    front = terminal_front(config, screen, terminal_, -1);
    screen.mode = 0x13;
    screen.graphics = true;
    screen.dac[0] = 0xFF000000;
    screen.dac[1] = 0xFFFF0000;
    for (int x = 0; x < 320; ++x)
        screen.pixels[static_cast<std::size_t>(320 * 100 + x)] = 1;
    screen.serial = 1;
    // The mode's first frame: the screen cleared, then the picture.
    front->present(screen);
    EXPECT_NE(shown().find("\x1b[2J"), std::string::npos);
    const std::string red = picture_with(screen, "#1;2;100;0;0");
    EXPECT_NE(red.find("\x1bP"), std::string::npos) << "a sixel picture";
    // The DAC changes: the same pixels in the new colour.
    screen.dac[1] = 0xFF00FF00;
    screen.serial = 2;
    const std::string green = picture_with(screen, "#1;2;0;100;0");
    EXPECT_NE(green.find("#1;2;0;100;0"), std::string::npos);
    EXPECT_EQ(green.find("#1;2;100;0;0"), std::string::npos);
}

TEST_F(TerminalInPty, HandsBackAResizeOnceAndRedrawsWholeWhenTold) {
    ScreenCapture screen;
    front = terminal_front(config, screen, terminal_, -1);
    screen.cells[2 * 80 + 5] = {'H', 0x1F};
    screen.cells[2 * 80 + 6] = {'I', 0x1F};
    screen.serial = 1;
    front->present(screen);
    EXPECT_NE(shown().find("HI"), std::string::npos);
    // After each frame, the next look for keys reads the size again.
    InputEvents events;
    front->pump(events);
    EXPECT_EQ(events, InputEvents{}); // the same size
    front->present(screen);
    ASSERT_TRUE(set_pty_size(master_, 30, 100));
    front->pump(events);
    EXPECT_EQ(events, (InputEvents{{InputEvent::Kind::resize, 0}}));
    front->pump(events);
    EXPECT_EQ(events.size(), 1u); // once
    // Told to redraw (the size new or not), the same capture goes whole.
    for (const char* why : {"resized", "uncovered"}) {
        SCOPED_TRACE(why);
        front->redraw();
        front->present(screen);
        const std::string again = shown();
        EXPECT_TRUE(again.starts_with("\x1b[0m\x1b[2J")) << again;
        EXPECT_NE(again.find("HI"), std::string::npos);
        front->present(screen);
        EXPECT_EQ(shown().find("HI"), std::string::npos); // once
    }
}

TEST_F(TerminalInPty, RedrawsAPictureWholeWhenTold) {
    ScreenCapture screen;
    front = terminal_front(config, screen, terminal_, -1);
    screen.mode = 0x13;
    screen.graphics = true;
    screen.dac[1] = 0xFFFF0000;
    screen.pixels[320 * 100] = 1;
    screen.serial = 1;
    front->present(screen);
    ASSERT_NE(picture_with(screen, "#1;2;100;0;0"), "");
    front->present(screen);
    EXPECT_EQ(drain().find("\x1bP"), std::string::npos); // nothing new: no picture
    front->redraw();
    const std::string again = picture_with(screen, "#1;2;100;0;0");
    EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << "cleared first";
    EXPECT_NE(again.find("#1;2;100;0;0"), std::string::npos);
}

TEST_F(TerminalInPty, HandsBackTheKeysTypedAsEvents) {
    ScreenCapture screen;
    front = terminal_front(config, screen, terminal_, terminal_);
    ASSERT_TRUE(front->delivers_keys());
    // a, Up, e acute (82h in code page 437), Ctrl+C.
    static constexpr char kTyped[] = "a\x1b[A\xc3\xa9\x03";
    ASSERT_EQ(::write(master_, kTyped, sizeof kTyped - 1), static_cast<ssize_t>(sizeof kTyped - 1));
    InputEvents events;
    for (int tries = 0; tries < 1000 && events.size() < 4; ++tries) {
        front->wait_event(1'000'000);
        front->pump(events);
    }
    const InputEvents want = {{InputEvent::Kind::key, 0x1E61},
                              {InputEvent::Kind::key, 0x4800},
                              {InputEvent::Kind::key, 0x0082},
                              {InputEvent::Kind::key, 0x2E03}};
    EXPECT_EQ(events, want);
}

// ---- The frame gate ----

TEST(FrameGate, OneFrameEachFramePeriodOfTheVgaAndAtOnceWhenForced) {
    FrameGate gate;
    const std::int64_t t = 5'000'000;
    EXPECT_TRUE(gate.take(t, false)); // the first frame is due at once
    EXPECT_FALSE(gate.take(t + 1, false));
    EXPECT_FALSE(gate.take(t + vga::kFrameUs - 1, false));
    EXPECT_TRUE(gate.take(t + vga::kFrameUs, false));
    EXPECT_TRUE(gate.take(t + vga::kFrameUs + 1, true));   // forced
    EXPECT_FALSE(gate.take(t + vga::kFrameUs + 2, false)); // counted from the forced one
    gate.open();
    EXPECT_TRUE(gate.take(t + vga::kFrameUs + 3, false));
    EXPECT_EQ(vga::kFrameUs, 1'000'000 / 70);
}

} // namespace
