// The front ends take data and give events: the window front end over a
// table of functions standing in for the SDL plug-in, with no machine
// booted (a memory image, a DAC and the settings are all it is given); and
// the machine applying the events a front end gives.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "front/front.h"
#include "front/sdl_api.h"
#include "hardware/vga_dac.h"
#include "machine_test.h"
#include "memory/memory.h"
#include "memory/memory_map.h"
#include "settings/config.h"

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
    Config config = Config::for_tests();
    Memory memory;
    VgaDac dac;
    FrontParts parts{config, memory, dac};
};

TEST_F(WindowFrontEnd, GivesTheHostsKeysAndClosingAsEvents) {
    // a typed (as text: its key's own press gives nothing), Ctrl+C, F1,
    // a character the code page has (e acute) and one it has not, Ctrl-Break, the close.
    FakeSdl::events = {{HOSTPC_SDL_KEY, 0x1E, 0, 0},
                       {HOSTPC_SDL_TEXT, 0, 0, 'a'},
                       {HOSTPC_SDL_KEY, 0x2E, HOSTPC_SDL_CTRL, 0},
                       {HOSTPC_SDL_KEY, 0x3B, 0, 0},
                       {HOSTPC_SDL_TEXT, 0, 0, 0xE9},
                       {HOSTPC_SDL_TEXT, 0, 0, 0x4E00},
                       {HOSTPC_SDL_CTRL_BREAK, 0, 0, 0},
                       {HOSTPC_SDL_CLOSE, 0, 0, 0}};
    FakeSdl::shift = 0x06;
    {
        const std::unique_ptr<Front> front = window_front(FakeSdl::api(), FakeSdl::window());
        InputEvents events;
        front->pump(parts, events);
        const InputEvents want = {{Kind::key, 0x1E61},      {Kind::key, 0x2E03},
                                  {Kind::key, 0x3B00},      {Kind::key, 0x0082},
                                  {Kind::ctrl_break, 0},    {Kind::close, 0},
                                  {Kind::shift_state, 0x06}};
        EXPECT_EQ(events, want);
        EXPECT_FALSE(FakeSdl::closed); // the front end ends nothing itself
    }
    EXPECT_TRUE(FakeSdl::closed);
}

TEST_F(WindowFrontEnd, PresentsTheScreenOnlyWhenItChanged) {
    *memory.at(memory_map::kBdaSeg, memory_map::kBdaVideoMode) = 0x13;
    dac.set_entry(5, {63, 0, 21});
    *memory.at(memory_map::kVgaSeg, 320 * 10 + 7) = 5;
    const std::unique_ptr<Front> front = window_front(FakeSdl::api(), FakeSdl::window());
    front->present(parts);
    ASSERT_EQ(FakeSdl::frames.size(), 1u);
    EXPECT_EQ(FakeSdl::width, 320);
    EXPECT_EQ(FakeSdl::height, 200);
    EXPECT_EQ(FakeSdl::frames[0][320 * 10 + 7] & 0xFFFFFF, 0xFF0055u); // (v * 255 + 31) / 63
    front->present(parts);
    EXPECT_EQ(FakeSdl::frames.size(), 1u); // nothing changed: no frame
    *memory.at(memory_map::kVgaSeg, 0) = 5;
    front->present(parts);
    EXPECT_EQ(FakeSdl::frames.size(), 2u);
    EXPECT_EQ(FakeSdl::frames[1][0] & 0xFFFFFF, 0xFF0055u);
}

TEST_F(WindowFrontEnd, AChangeOfTheBlinkBitOrThePageIsANewFrame) {
    // Text mode: a cell with a bright background on page 0, another on page 1.
    *memory.at(memory_map::kBdaSeg, memory_map::kBdaVideoMode) = 0x03;
    memory.write16(memory_map::kBdaSeg, memory_map::kBdaPageSize, 0x1000);
    *memory.at(memory_map::kBdaSeg, memory_map::kBdaModeControl) = 0x09; // blink off
    for (int i = 0; i < 256; ++i)
        dac.set_entry(i, {static_cast<std::uint8_t>(i & 63), 0, 0});
    memory.at(memory_map::kTextSeg, 0)[1] = 0xF0;
    const std::unique_ptr<Front> front = window_front(FakeSdl::api(), FakeSdl::window());
    front->present(parts);
    ASSERT_EQ(FakeSdl::frames.size(), 1u);
    EXPECT_EQ(FakeSdl::width, 640);
    const std::uint32_t bright = FakeSdl::frames[0][8 * 640]; // below the cursor
    EXPECT_EQ(bright & 0xFFFFFF, 0xFF0000u);
    *memory.at(memory_map::kBdaSeg, memory_map::kBdaModeControl) = 0x29; // blink on
    front->present(parts);
    ASSERT_EQ(FakeSdl::frames.size(), 2u);
    EXPECT_EQ(FakeSdl::frames[1][8 * 640] & 0xFFFFFF, 0x1C0000u); // the background not bright
    *memory.at(memory_map::kBdaSeg, memory_map::kBdaActivePage) = 1;
    front->present(parts);
    EXPECT_EQ(FakeSdl::frames.size(), 3u);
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
}

} // namespace
