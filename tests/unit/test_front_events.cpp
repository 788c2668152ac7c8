// The front ends take data and give events: the window front end over a
// table of functions standing in for the SDL plug-in, with no machine
// booted (a capture of the screen is all it is given); and the machine
// applying the events a front end gives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "front/front.h"
#include "front/screen.h"
#include "front/sdl_api.h"
#include "machine_test.h"
#include "memory/memory_map.h"
#include "pty_text.h"

namespace {

using namespace hostpc;
using Kind = InputEvent::Kind;

// The plug-in as the front end sees it: the events it is to report, and
// the frames it was given.
struct FakeSdl {
    static inline std::deque<HostpcSdlEvent> events;
    static inline std::vector<std::vector<std::uint32_t>> frames;
    static inline int width = 0, height = 0;
    static inline std::uint8_t shift = 0;
    static inline bool closed = false;

    static HostpcSdlWindow* window() { return reinterpret_cast<HostpcSdlWindow*>(&closed); }
    static const HostpcSdlApi& api() {
        static const HostpcSdlApi table{
            [](const HostpcSdlPlace*, char*, std::size_t) { return window(); },
            [](HostpcSdlWindow*) { closed = true; },
            [](HostpcSdlWindow*, HostpcSdlPlace* out) {
                *out = {1, 2, 640, 480, 0};
            },
            [](HostpcSdlWindow*, int) {},
            [](HostpcSdlWindow*, const std::uint32_t* argb, int w, int h) {
                frames.emplace_back(argb, argb + static_cast<std::size_t>(w) * h);
                width = w;
                height = h;
            },
            [](HostpcSdlWindow*, HostpcSdlEvent* out, int max) {
                int n = 0;
                for (; n < max && !events.empty(); ++n) {
                    out[n] = events.front();
                    events.pop_front();
                }
                return n;
            },
            [](HostpcSdlWindow*) { return shift; },
            [](HostpcSdlWindow*, int) {},
            [](int) { return static_cast<HostpcSdlTone*>(nullptr); },
            [](HostpcSdlTone*) {},
            [](HostpcSdlTone*, std::uint32_t) {},
        };
        return table;
    }
};

class WindowFrontEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeSdl::events.clear();
        FakeSdl::frames.clear();
        FakeSdl::closed = false;
        FakeSdl::shift = 0;
    }
    ScreenCapture screen;
};

TEST_F(WindowFrontEnd, GivesTheHostsKeysAndClosingAsEvents) {
    // a typed (as text: its key's own press gives nothing), Ctrl+C, F1,
    // a character the code page has (e acute) and one it has not, Ctrl-Break,
    // the window resized, the close, the display gone.
    FakeSdl::events = {{HOSTPC_SDL_KEY, 0x1E, 0, 0},
                       {HOSTPC_SDL_TEXT, 0, 0, 'a'},
                       {HOSTPC_SDL_KEY, 0x2E, HOSTPC_SDL_CTRL, 0},
                       {HOSTPC_SDL_KEY, 0x3B, 0, 0},
                       {HOSTPC_SDL_TEXT, 0, 0, 0xE9},
                       {HOSTPC_SDL_TEXT, 0, 0, 0x4E00},
                       {HOSTPC_SDL_CTRL_BREAK, 0, 0, 0},
                       {HOSTPC_SDL_EXPOSED, 0, 0, 0},
                       {HOSTPC_SDL_CLOSE, 0, 0, 0},
                       {HOSTPC_SDL_LOST, 0, 0, 0}};
    FakeSdl::shift = 0x06;
    {
        const std::unique_ptr<Front> front = window_front(FakeSdl::api(), FakeSdl::window());
        InputEvents events;
        front->pump(events);
        const InputEvents want = {
            {Kind::key, 0x1E61}, {Kind::key, 0x2E03},     {Kind::key, 0x3B00},
            {Kind::key, 0x0082}, {Kind::ctrl_break, 0},   {Kind::resize, 0},
            {Kind::close, 0},    {Kind::display_lost, 0}, {Kind::shift_state, 0x06}};
        EXPECT_EQ(events, want);
        EXPECT_FALSE(FakeSdl::closed); // the front end ends nothing itself
    }
    EXPECT_TRUE(FakeSdl::closed);
}

TEST_F(WindowFrontEnd, PresentsEachNewCaptureOnceInTheColoursOfItsDac) {
    screen.mode = 0x13;
    screen.graphics = true;
    screen.dac[5] = 0xFFFF0055;
    screen.pixels[320 * 10 + 7] = 5;
    screen.serial = 1;
    const std::unique_ptr<Front> front = window_front(FakeSdl::api(), FakeSdl::window());
    front->present(screen);
    ASSERT_EQ(FakeSdl::frames.size(), 1u);
    EXPECT_EQ(FakeSdl::width, 320);
    EXPECT_EQ(FakeSdl::height, 200);
    EXPECT_EQ(FakeSdl::frames[0][320 * 10 + 7], 0xFFFF0055u);
    EXPECT_EQ(FakeSdl::frames[0][0], screen.dac[0]);
    front->present(screen);
    EXPECT_EQ(FakeSdl::frames.size(), 1u); // the same capture: no frame
    // The DAC changed: the same pixels in the new colour.
    screen.dac[5] = 0xFF00FF00;
    screen.serial = 2;
    front->present(screen);
    ASSERT_EQ(FakeSdl::frames.size(), 2u);
    EXPECT_EQ(FakeSdl::frames[1][320 * 10 + 7], 0xFF00FF00u);
    // The host asks for it to be drawn again (shown, resized): that is an
    // event, and the window draws nothing itself; told to redraw, it shows
    // the same capture again, the frame it shows.
    FakeSdl::events = {{HOSTPC_SDL_EXPOSED, 0, 0, 0}};
    InputEvents events;
    front->pump(events);
    EXPECT_EQ(events, (InputEvents{{Kind::resize, 0}, {Kind::shift_state, 0}}));
    EXPECT_EQ(FakeSdl::frames.size(), 2u);
    front->redraw();
    front->present(screen);
    ASSERT_EQ(FakeSdl::frames.size(), 3u);
    EXPECT_EQ(FakeSdl::frames[2], FakeSdl::frames[1]);
    front->present(screen);
    EXPECT_EQ(FakeSdl::frames.size(), 3u); // once
    // Back from a child: the next capture shows whole, new or not.
    front->resume(screen);
    front->present(screen);
    EXPECT_EQ(FakeSdl::frames.size(), 4u);
}

TEST_F(WindowFrontEnd, ShowsTextWithItsCursor) {
    for (int i = 0; i < 16; ++i)
        screen.dac[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i);
    screen.cells[0] = {'A', 0x1E};
    screen.cursor_row = 1;
    screen.cursor_col = 2;
    screen.cursor_start = 6;
    screen.cursor_end = 7;
    screen.serial = 1;
    const std::unique_ptr<Front> front = window_front(FakeSdl::api(), FakeSdl::window());
    front->present(screen);
    ASSERT_EQ(FakeSdl::frames.size(), 1u);
    EXPECT_EQ(FakeSdl::width, 640);
    EXPECT_EQ(FakeSdl::height, 400);
    const auto& f = FakeSdl::frames[0];
    EXPECT_EQ(f[0], 0xFF000001u); // A's blue background at its top-left
    // The cursor: lines 12 to 15 of the cell (6 and 7 of an 8-line cell),
    // in the grey of the cell's attribute 07h.
    const std::size_t cell = 16 * 640 + 2 * 8;
    EXPECT_EQ(f[cell + 11 * 640], 0xFF000000u);
    EXPECT_EQ(f[cell + 12 * 640], 0xFF000007u);
    EXPECT_EQ(f[cell + 15 * 640 + 7], 0xFF000007u);
}

class MachineEvents : public MachineTest {};

TEST_F(MachineEvents, KeysBreakAndShiftStateAreApplied) {
    m->keyboard.set_shift_flags(0x80); // Insert on, the BIOS's own
    m->apply({{Kind::key, 0x1E61}, {Kind::shift_state, 0x04}, {Kind::key, 0x3062}});
    EXPECT_EQ(m->keyboard.shift_flags(), 0x84);
    EXPECT_EQ(m->next_key(true, true), 0x1E61);
    EXPECT_EQ(m->next_key(true, true), 0x3062);
    m->apply({{Kind::key, 0x2E63}, {Kind::ctrl_break, 0}});
    EXPECT_EQ(m->next_key(true, true), 0x0000); // the break's word, the key before it gone
}

TEST_F(MachineEvents, TheWindowClosedEndsTheProgramAsAnExitWould) {
    EXPECT_EXIT(m->apply({{Kind::close, 0}}), ::testing::ExitedWithCode(0), "");
    // Its display gone, as if it were closed, and the user is told why.
    EXPECT_EXIT(m->apply({{Kind::display_lost, 0}}), ::testing::ExitedWithCode(0),
                "^hostpc: the window's display has gone; the program ends as when its window "
                "is closed\n$");
}

// A machine whose standard output is a pseudo-terminal of 25 x 80 cells
// (its standard input none): its display shows the text screen there.
class MachineInTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        int terminal = -1;
        master_ = open_pty(terminal, 25, 80);
        ASSERT_GE(master_, 0);
        const int none = ::open("/dev/null", O_RDONLY);
        ASSERT_GE(none, 0);
        std::fflush(stdout);
        saved_out_ = ::dup(1);
        saved_in_ = ::dup(0);
        ::dup2(terminal, 1);
        ::dup2(none, 0);
        ::close(terminal);
        ::close(none);
        Config config = Config::for_tests();
        config.video = VideoFrontKind::terminal;
        m = &boot(config);
    }
    // The machine's front end closed, and the test's own standard output
    // and input back: before anything is checked, so that a failure shows.
    void end() {
        if (saved_out_ < 0) return;
        boot(Config::for_tests());
        ::dup2(saved_out_, 1);
        ::dup2(saved_in_, 0);
        ::close(saved_out_);
        ::close(saved_in_);
        saved_out_ = -1;
    }
    void TearDown() override {
        end();
        if (master_ >= 0) ::close(master_);
    }
    void resize(unsigned short rows, unsigned short cols) {
        ASSERT_TRUE(set_pty_size(master_, rows, cols));
    }
    // What the terminal was sent from now until a mark written after it.
    std::string shown() { return shown_until_mark(1, master_); }
    Machine* m = nullptr;
    int master_ = -1, saved_out_ = -1, saved_in_ = -1;
};

TEST_F(MachineInTerminal, AResizeRedrawsTheScreenAtOnceAtTheNewSize) {
    using namespace memory_map;
    m->memory.at(kTextSeg, 2 * (2 * 80 + 5))[0] = 'H';
    m->memory.at(kTextSeg, 2 * (2 * 80 + 6))[0] = 'I';
    m->display.present(*m, true);
    const std::string first = shown();
    // The terminal made larger: the very next platform call (the frame it
    // would give is not due yet) clears it and draws the whole screen again.
    resize(30, 100);
    m->poll();
    const std::string resized = shown();
    // Nothing new since: the next call sends nothing.
    m->poll();
    const std::string unchanged = shown();
    end();
    EXPECT_NE(first.find("HI"), std::string::npos) << first;
    EXPECT_TRUE(resized.starts_with("\x1b[0m\x1b[2J")) << resized;
    EXPECT_NE(resized.find("HI"), std::string::npos) << resized;
    EXPECT_EQ(unchanged, "");
}

} // namespace
