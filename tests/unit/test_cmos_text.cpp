// The CMOS clock and BCD conversions, and the text-mode output and effects
// on the screen that console output draws.
#include <ctime>

#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "services_test.h"

using namespace tessera;
using namespace hostpc::memory_map;

namespace {

TEST(Bcd, ConversionsAsTheChipStoresDigits) {
    EXPECT_EQ(BCD_ASC(0x59), 0x3935);
    EXPECT_EQ(BCD_ASC(0x00), 0x3030);
    EXPECT_EQ(BCD_ASC(0xAF), 0x3F3A); // nibbles above 9 give ':' to '?'
    EXPECT_EQ(BCD_Bin(0x59), 59);
    EXPECT_EQ(BCD_Bin(0xFF), 165);
    EXPECT_EQ(ASC_BCD('4', '2'), 0x42);
    EXPECT_EQ(ASC_BCD('x', 'y'), 0x89); // only the low four bits count
    EXPECT_EQ(Bin_BCD(42), 0x42);
    EXPECT_EQ(Bin_BCD(99), 0x99);
    EXPECT_EQ(Bin_BCD(100), 0xA0);
    EXPECT_EQ(Bin_BCD(200), 0x140);
}

class Cmos : public ServicesTest {
  protected:
    void set_clock(std::uint8_t cc, std::uint8_t yy, std::uint8_t mm, std::uint8_t dd,
                   std::uint8_t h, std::uint8_t mi, std::uint8_t s) {
        PutCMOS(0x32, cc);
        PutCMOS(0x09, yy);
        PutCMOS(0x07, dd);
        PutCMOS(0x08, mm);
        PutCMOS(0x04, h);
        PutCMOS(0x02, mi);
        PutCMOS(0x00, s);
    }
};

TEST_F(Cmos, TimeRegistersReadTheHostsLocalTimeInBcd) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char expected[16];
    std::strftime(expected, sizeof expected, "%m-%d-%Y", &tm);
    EXPECT_STREQ(H_today_date(), expected);
    const std::string clock = H_Rtime();
    const int secs = std::stoi(clock.substr(0, 2)) * 3600 + std::stoi(clock.substr(3, 2)) * 60 +
                     std::stoi(clock.substr(6, 2));
    EXPECT_NEAR(secs, tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 2);
    EXPECT_EQ(GetCMOS(0x0B) & 0x06, 0x02); // BCD, 24-hour
}

TEST_F(Cmos, SettingTheTimeShiftsTheChipsClockWhichRunsOn) {
    set_clock(0x19, 0x97, 0x03, 0x15, 0x14, 0x05, 0x09);
    char* date = H_today_date();
    char* time = H_Rtime();
    EXPECT_STREQ(date, "03-15-1997");
    EXPECT_STREQ(time, "14:05:09");
    EXPECT_EQ(GetCMOS(0x06), 0x07); // a Saturday
    dos::delay(61000);
    EXPECT_EQ(H_today_date(), date); // the same buffers every call
    EXPECT_EQ(H_Rtime(), time);
    EXPECT_STREQ(time, "14:06:10");
    PutCMOS(0x04, 0x23);
    PutCMOS(0x02, 0x59);
    PutCMOS(0x00, 0x59);
    dos::delay(1000);
    EXPECT_STREQ(H_Rtime(), "00:00:00");
    EXPECT_STREQ(H_today_date(), "03-16-1997");
}

TEST_F(Cmos, OtherRegistersAreMemoryKeptInTheImage) {
    PutCMOS(0x40, 0xAB);
    EXPECT_EQ(GetCMOS(0x40), 0xAB);
    EXPECT_EQ(GetCMOS(0xC0), 0xAB); // bit 7 of the select port masks NMI
    PutCMOS(0x0D, 0x00);            // status D is read-only: the battery is good
    EXPECT_EQ(GetCMOS(0x0D), 0x80);

    hostpc::Config config = hostpc::Config::for_tests();
    config.cmos_file = (dir_ / "state" / "cmos.bin").string();
    m = &hostpc::boot(config);
    PutCMOS(0x40, 0x5A);
    PutCMOS(0x09, 0x97);
    EXPECT_EQ(std::filesystem::file_size(config.cmos_file), 128u);
    m = &hostpc::boot(config); // the next run
    EXPECT_EQ(GetCMOS(0x40), 0x5A);
    EXPECT_EQ(GetCMOS(0x09), 0x97); // the clock stays set
    // A run without the image knows nothing of it.
    m = &hostpc::boot(hostpc::Config::for_tests());
    EXPECT_EQ(GetCMOS(0x40), 0x00);
}

class TextScreen : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        hostpc::set_standard_output_console(true);
    }
    std::uint16_t cursor_shape() const { return m->memory.read16(kBdaSeg, kBdaCursorShape); }
    std::pair<int, int> bios_cursor() const {
        return {*m->memory.at(kBdaSeg, kBdaCursorPos + 1), *m->memory.at(kBdaSeg, kBdaCursorPos)};
    }
};

TEST_F(TextScreen, ResetCursorMapsItsKindsOntoTheRuntimes) {
    const std::pair<std::int16_t, int> cases[] = {{1, 0}, {3, 1}, {2, 2}, {0, 2}, {4, 2}, {-1, 2}};
    for (const auto& [kind, type] : cases) {
        dos::_setcursortype(type);
        const std::uint16_t want = cursor_shape();
        dos::_setcursortype(type == 1 ? 2 : 1);
        Event_Reset_cursor(kind);
        EXPECT_EQ(cursor_shape(), want) << kind;
    }
}

TEST_F(TextScreen, ClearWritesBlanksInLightGreyWhateverTheAttribute) {
    dos::textattr(0x1F);
    dos::gotoxy(30, 12);
    dos::cprintf("some text");
    Event_clear();
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            ASSERT_TRUE(ch(r, c) == 0x20 && attr(r, c) == 0x07) << r << "," << c;
    EXPECT_EQ(dos::wherex(), 1);
    EXPECT_EQ(dos::wherey(), 1);
    EXPECT_EQ(m->console_attr, 0x1F);
}

TEST_F(TextScreen, MessagesPlacedAndCentred) {
    dos::gotoxy(5, 3);
    Event_imessage("Hi", 10, 20, 0x4E);
    EXPECT_EQ(row_text(19, 9, 2), "Hi");
    EXPECT_EQ(dos::wherex(), 5);
    EXPECT_EQ(dos::wherey(), 3);
    EXPECT_EQ(m->console_attr, 0x4E); // stays the console's attribute

    Event_clear();
    dos::gotoxy(1, 5);
    EXPECT_EQ(Event_cmessage("HELLO", 12), 0);
    EXPECT_EQ(row_text(11, 36, 5), "HELLO");
    EXPECT_EQ(dos::wherex(), 42);
    const std::string ten = "0123456789";
    Event_cmessage(ten.c_str(), 14);
    EXPECT_EQ(row_text(13, 34, 10), ten); // column 35: one more blank on the right
    // 79 characters: column 0, which gotoxy ignores: the text follows the blanks.
    Event_clear();
    dos::gotoxy(1, 2);
    const std::string wide(79, 'w');
    Event_cmessage(wide.c_str(), 20);
    EXPECT_EQ(row_text(2, 0, 79), wide);
}

TEST_F(TextScreen, ColouredCharactersThroughTheBios) {
    Event_clear();
    write_string_color("AB", 14, 1, 0, 78);
    EXPECT_EQ(ch(0, 78), 'A');
    EXPECT_EQ(ch(0, 79), 'B');
    EXPECT_EQ(attr(0, 78), 0x1E);
    EXPECT_EQ(attr(0, 79), 0x1E);
    EXPECT_EQ(bios_cursor(), std::make_pair(0, 79));
    write_string_color("", 14, 1, 5, 5);
    EXPECT_EQ(bios_cursor(), std::make_pair(0, 79));
    write_string_color("\n\x07", 7, 0, 3, 0); // control codes are glyphs
    EXPECT_EQ(ch(3, 0), '\n');
    EXPECT_EQ(ch(3, 1), 0x07);
    put_cursor(10, 20);
    write_char('Z', 15, 8);
    EXPECT_EQ(attr(10, 20), 0x8F);
    EXPECT_EQ(bios_cursor(), std::make_pair(10, 20));
    write_char('Y', 0x1F, 0); // the foreground is not masked
    EXPECT_EQ(attr(10, 20), 0x1F);
}

TEST_F(TextScreen, FadesTakeTheirPausesAndEndOnAnEmptyWindow) {
    dos::textattr(0x1C);
    fader("Fading", 10, 5, 100, 500, 200);
    EXPECT_EQ(now_ms(), 1200);
    for (int c = 0; c < 80; ++c)
        ASSERT_EQ(ch(4, c), ' ');
    EXPECT_EQ(m->console_attr, 0x17); // foreground 7 on the background it had
    EXPECT_EQ(dos::wherex(), 1);
    EXPECT_EQ(dos::wherey(), 1);
    dos::_setcursortype(2);
    const std::uint16_t normal = cursor_shape();
    dos::_setcursortype(0);
    cntr_fader("twenty characters..", 1, 8, 10, 20, 30);
    EXPECT_EQ(now_ms(), 1200 + 5 * 10 + 20 + 30);
    EXPECT_EQ(cursor_shape(), normal);
}

TEST_F(TextScreen, TypewriterClicksOnEveryCharacterButBlanks) {
    dos::gotoxy(1, 1);
    Event_Write("ab c", 20, 0);
    EXPECT_EQ(now_ms(), 4 * 20 + 3 * 10);
    EXPECT_TRUE(m->speaker.events().empty());
    EXPECT_EQ(row_text(0, 0, 4), "ab c");
    EXPECT_EQ(dos::wherey(), 2);
    EXPECT_EQ(dos::wherex(), 1);
    Event_Write("xy", 5, 1000);
    const auto& ev = m->speaker.events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[1].t_us - ev[0].t_us, 10000);
    EXPECT_EQ(ev[0].t_us, (110 + 5) * 1000);
    // A hundred characters: one line feed after the 79th, then the final one.
    Event_clear();
    const std::string text(100, 'k');
    Event_Write(text.c_str(), 0, 0);
    EXPECT_EQ(row_text(0, 0, 79), std::string(79, 'k'));
    EXPECT_EQ(ch(0, 79), ' ');
    EXPECT_EQ(row_text(1, 0, 21), std::string(21, 'k'));
    EXPECT_EQ(dos::wherey(), 3);
    Event_clear();
    Event_Write("", 10, 0);
    EXPECT_EQ(dos::wherey(), 2);
}

TEST_F(TextScreen, BusyIndicatorRunsWholePassesUntilAKeyWaits) {
    // A key already waiting: back at once, nothing drawn, the key left.
    m->keyboard.push(0x1E61);
    dos::gotoxy(10, 10);
    Event_Cur_wait(10, 1);
    EXPECT_EQ(now_ms(), 0);
    EXPECT_EQ(ch(9, 9), ' ');
    EXPECT_EQ(m->keyboard.pop(), 0x1E61);

    struct Case {
        std::int16_t style;
        int pauses;
        std::uint8_t left; // the glyph the pass leaves under the cursor
        int end_x;
    };
    const Case cases[] = {{1, 15, 0x2F, 10}, {7, 15, 0x2F, 10}, {2, 8, 0x3E, 10},
                          {3, 24, 0xB1, 10}, {5, 12, 0xDC, 10}, {4, 14, 0xDB, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        hostpc::Config config = hostpc::Config::for_tests();
        config.keys = "25ms a"; // typed during the first pass
        m = &hostpc::boot(config);
        hostpc::set_standard_output_console(true);
        dos::gotoxy(10, 10);
        Event_Cur_wait(10, c.style);
        EXPECT_EQ(now_ms(), c.pauses * 10);
        EXPECT_EQ(ch(9, c.end_x - 1 + (c.style == 4 ? 1 : 0)), c.left);
        EXPECT_EQ(dos::wherex(), c.end_x);
        EXPECT_EQ(m->keyboard.pop(), 0x1E61);
    }
    // Style 4 creeps one column left per pass.
    hostpc::Config config = hostpc::Config::for_tests();
    config.keys = "300ms a";
    m = &hostpc::boot(config);
    hostpc::set_standard_output_console(true);
    dos::gotoxy(10, 10);
    Event_Cur_wait(10, 4);
    EXPECT_EQ(now_ms(), 3 * 140);
    EXPECT_EQ(dos::wherex(), 7);
    // Style 0 draws nothing and only waits for the key.
    config.keys = "100ms a";
    m = &hostpc::boot(config);
    hostpc::set_standard_output_console(true);
    dos::gotoxy(10, 10);
    const std::uint16_t shape = cursor_shape();
    Event_Cur_wait(10, 0);
    EXPECT_GE(now_ms(), 100);
    EXPECT_LE(now_ms(), 102);
    EXPECT_EQ(ch(9, 9), ' ');
    EXPECT_EQ(cursor_shape(), shape);
}

TEST_F(TextScreen, BarsGrowWithTheirPauses) {
    dos::gotoxy(3, 4);
    dos::textattr(0x1F);
    Event_ibar(5, 10, 0, "#", 0x2E);
    EXPECT_EQ(m->console_attr, 0x07);
    EXPECT_EQ(dos::wherex(), 3);
    EXPECT_EQ(now_ms(), 0);
    Event_ibar(5, 10, 3, "=>", 0x2E);
    EXPECT_EQ(now_ms(), 150);
    EXPECT_EQ(row_text(9, 4, 6), "=>=>=>");
    EXPECT_EQ(attr(9, 4), 0x2E);
    EXPECT_EQ(dos::wherey(), 4);

    Event_horibar("Loading", 15, "*", 7);
    EXPECT_EQ(now_ms(), 150 + 10 * 7);
    EXPECT_EQ(row_text(14, 0, 7), "Loading");
    EXPECT_EQ(row_text(15, 0, 13), std::string(12, '*') + " ");
}

} // namespace
