// Keyboard, speaker and timing services, on the virtual clock.
#include <cmath>

#include "TESSERA.h"
#include "conio/console.h"
#include "dos/bios.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/signal.h"
#include "dos/stdlib.h"
#include "dos/time.h"
#include "machine_test.h"

using namespace tessera;

namespace {

class Sound : public MachineTest {
  protected:
    const std::vector<hostpc::Speaker::Event>& events() { return m->speaker.events(); }
};

TEST_F(Sound, AlarmPlaysSevenGaplessNotesAndEndsSilent) {
    m->clock.advance_to(5000);
    soundalarm();
    const auto& ev = events();
    ASSERT_EQ(ev.size(), 8u);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ev[i].on);
        EXPECT_EQ(ev[i].t_us, 5000 + i * 90000);
        EXPECT_EQ(std::lround(ev[i].hz()), alarm_tune[i]);
        EXPECT_EQ(ev[i].divisor, 1193181 / alarm_tune[i]);
    }
    EXPECT_FALSE(ev[7].on);
    EXPECT_EQ(ev[7].t_us, 5000 + 7 * 90000 + 900); // the last note sounds 0.9 ms longer
    EXPECT_FALSE(m->speaker.sounding());
}

TEST_F(Sound, BeepSoundsForItsTimeAndLowFrequenciesAreSilent) {
    Event_PC_Beep(1000, 250);
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(std::lround(events()[0].hz()), 1000);
    EXPECT_EQ(events()[1].t_us - events()[0].t_us, 250000);
    Event_PC_Beep(10, 300); // 18 Hz or less is ignored, yet the time passes
    Event_PC_Beep(18, 100);
    EXPECT_EQ(events().size(), 2u);
    EXPECT_EQ(m->clock.now_us(), 650000);
    dos::sound(19);
    EXPECT_EQ(m->speaker.divisor(), 1193181 / 19);
    EXPECT_TRUE(m->speaker.sounding());
}

TEST_F(Sound, SoundReprogramsTheToneWithoutSwitchingOffAndNosoundStopsIt) {
    dos::sound(440);
    dos::sound(880);
    dos::nosound();
    dos::nosound();
    ASSERT_EQ(events().size(), 3u);
    EXPECT_TRUE(events()[1].on);
    EXPECT_EQ(events()[1].divisor, 1193181 / 880); // 880.6 Hz: the divisor is whole
    EXPECT_FALSE(events()[2].on);
    // The gate bits other than the speaker's are left alone.
    dos::outportb(0x61, 0x30);
    dos::sound(440);
    EXPECT_EQ(dos::inportb(0x61), 0x33);
    dos::nosound();
    EXPECT_EQ(dos::inportb(0x61), 0x30);
}

TEST_F(Sound, WaitAndSlowDownTakeExactlyTheirTime) {
    EXPECT_EQ(Wait(1000000), 0);
    EXPECT_EQ(m->clock.now_us(), 1000000);
    EXPECT_EQ(Wait(0x12345), 0); // the count spans both CX and DX
    EXPECT_EQ(m->clock.now_us(), 1000000 + 0x12345);
    Slow_Down(40);
    EXPECT_EQ(m->clock.now_us(), 1000000 + 0x12345 + 40000);
}

TEST_F(Sound, RandomNumbersAreReseededEachCall) {
    EXPECT_EQ(Event_DNA_Num(1), 0);
    const std::int16_t a = Event_DNA_Num(6), b = Event_DNA_Num(6);
    EXPECT_EQ(a, b); // same second, same seed
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 6);
    // The fifth draw after srand(time) modulo n.
    dos::srand(static_cast<std::uint16_t>(dos::time(nullptr)));
    int r = 0;
    for (int i = 0; i < 5; ++i)
        r = dos::rand() % 1000;
    EXPECT_EQ(Event_DNA_Num(1000), r);
}

class Keys : public MachineTest {
  protected:
    void type(std::initializer_list<std::uint16_t> words) {
        for (std::uint16_t w : words)
            ASSERT_TRUE(m->keyboard.push(w));
    }
};

TEST_F(Keys, AsciiAndScanCodeTakeTheKeyTheyReport) {
    struct Case {
        std::uint16_t word;
        std::uint8_t ascii;
        std::uint16_t scan;
    };
    const Case cases[] = {
        {0x1E61, 0x61, 0x1E}, // a
        {0x3B00, 0x00, 59},   // F1: no character
        {0x00E9, 0xE9, 0},    // typed as Alt + keypad digits: no scan code
        {0x4800, 0x00, 0x48}, // Up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        type({c.word});
        EXPECT_EQ(Get_asciikey(), c.ascii);
        EXPECT_TRUE(m->keyboard.empty());
        type({c.word});
        EXPECT_EQ(Get_scancode(), c.scan);
        EXPECT_TRUE(m->keyboard.empty());
    }
    // Nothing waiting: 0 at once, no time spent.
    EXPECT_EQ(Get_asciikey(), 0);
    EXPECT_EQ(Get_scancode(), 0);
    EXPECT_EQ(m->clock.now_us(), 0);
}

TEST_F(Keys, BiosKeyboardLooksTakesAndReportsShiftState) {
    EXPECT_EQ(dos::_bios_keybrd(1), 0u);
    type({0x1E61, 0x3B00});
    EXPECT_EQ(dos::_bios_keybrd(1), 0x1E61u);
    EXPECT_EQ(dos::_bios_keybrd(1), 0x1E61u); // a look leaves it waiting
    EXPECT_EQ(dos::_bios_keybrd(0), 0x1E61u);
    EXPECT_EQ(dos::_bios_keybrd(0), 0x3B00u);
    m->keyboard.set_shift_flags(0x6B);
    EXPECT_EQ(dos::_bios_keybrd(2), 0x6Bu);
    EXPECT_EQ(Get_controlkeys(0xFF), 0x6B);
    EXPECT_EQ(Get_controlkeys(0x04), 0x00);
    m->keyboard.set_shift_flags(0x04); // Ctrl held
    EXPECT_EQ(Get_controlkeys(0x04), 0x04);
    EXPECT_EQ(Get_controlkeys(0x03), 0x00);
}

TEST_F(Keys, TheBufferKeepsFifteenKeysAndDropsTheRest) {
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(m->keyboard.push(static_cast<std::uint16_t>(0x1E61 + i)));
    EXPECT_FALSE(m->keyboard.push(0x1F73));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(Get_asciikey(), 0x61 + i);
    EXPECT_EQ(Get_asciikey(), 0);
}

int handled = 0;
void count_once(int sig) {
    EXPECT_EQ(sig, 2);
    // The default is back while the handler runs.
    EXPECT_EQ(dos::signal(2, SIG_DFL), SIG_DFL);
    ++handled;
}

// With nothing to type a key (no front end, no scripted keys), a program
// that looks at the keyboard a few times and goes on runs on; one that
// does nothing but look ends as a key wait with no source does.
TEST_F(Keys, AFewLooksAtNoKeyGoOnAndOnlyEndlessAskingEnds) {
    const struct {
        const char* what;
        int looks;
    } go_on[] = {{"a = kbhit(); b = kbhit();", 2}, {"a loop of a hundred", 100}};
    for (const auto& c : go_on)
        EXPECT_EXIT(
            {
                int hits = 0;
                for (int i = 0; i < c.looks; ++i)
                    hits += dos::kbhit();
                std::_Exit(hits == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
    EXPECT_EXIT(
        {
            while (!dos::kbhit()) {
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "none can come");
}

TEST_F(Keys, BreakerSurvivesEveryCtrlCAndCtrlBreak) {
    dos::signal(2, breaker);
    type({0x2E03, 0x0000, 0x1E61}); // Ctrl-C, Ctrl-Break, a
    EXPECT_EQ(dos::kbhit(), 1);     // DOS takes the Ctrl-C, raises SIGINT, sees Ctrl-Break next...
    EXPECT_EQ(dos::kbhit(), 1);
    EXPECT_EQ(*m->keyboard.peek(), 0x1E61);      // ...and both breaks are gone, the a stays
    EXPECT_EQ(dos::signal(2, SIG_DFL), breaker); // breaker put itself back each time
}

TEST_F(Keys, TheDefaultComesBackBeforeTheHandlerRuns) {
    handled = 0;
    dos::signal(2, count_once);
    type({0x2E03});
    dos::kbhit();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(dos::signal(2, SIG_DFL), SIG_DFL);
    // A break under the default ends the program with exit code 1.
    EXPECT_EXIT(
        {
            m->keyboard.push(0x2E03);
            dos::kbhit();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    // SIG_IGN drops it.
    dos::signal(2, SIG_IGN);
    type({0x2E03});
    EXPECT_EQ(dos::kbhit(), 0);
    EXPECT_EQ(dos::signal(2, SIG_DFL), SIG_IGN);
    EXPECT_EQ(dos::signal(15, SIG_DFL), SIG_ERR);
}

TEST_F(Keys, CtrlCInALineRunsTheHandlerThere) {
    // As DOS's buffered input does, a Ctrl-C typed into a line runs the
    // handler at once, inside the read, and the line starts again; a break
    // later is one more.
    handled = 0;
    dos::signal(2, count_once);
    type({0x1E61, 0x2E03}); // a Ctrl-C
    std::uint8_t buf[16];
    // The key after the Ctrl-C is typed only once the handler has run.
    m->key_script = hostpc::KeyScript::parse("b Enter");
    const std::size_t n = hostpc::console::read_line(*m, buf);
    EXPECT_EQ(handled, 1); // no call in between could have run it
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "b\r\n");
    dos::signal(2, count_once);
    type({0x2E03});
    dos::kbhit();
    EXPECT_EQ(handled, 2);
    dos::signal(2, SIG_DFL);
}

} // namespace
