// The classic runtimes' further calls: numbers in text, letter case, random
// numbers in a range, path merging, the text window and screen copies, the
// BIOS keyboard and tick count by their other names, far pointers of any
// width; what a program's runtime keeps between its calls, which a new
// program starts without.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "dos/bios.h"
#include "dos/conio.h"
#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/far.h"
#include "dos/io.h"
#include "dos/signal.h"
#include "dos/stdlib.h"
#include "dos/string.h"
#include "dos/time.h"
#include "machine_test.h"
#include "memory/memory_map.h"

using namespace hostpc::memory_map;

namespace {

class ClassicCalls : public MachineTest {
  protected:
    std::string row_text(int row, int from, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(
                *m->memory.at(kTextSeg, static_cast<std::uint16_t>((row * 80 + from + i) * 2)));
        return s;
    }
};

TEST(ClassicText, NumbersInEveryRadix) {
    struct Case {
        long value;
        int radix;
        const char *itoa_text, *ltoa_text;
    };
    const Case cases[] = {
        {255, 16, "ff", "ff"},
        {-1, 16, "ffffffff", "ffffffff"}, // unsigned bits: int is 32 bits here
        {-42, 10, "-42", "-42"},
        {-5, 2, "11111111111111111111111111111011", "11111111111111111111111111111011"},
        {35, 36, "z", "z"},
        {0, 8, "0", "0"},
        {7, 1, "", ""}, // no such radix
        {7, 37, "", ""},
    };
    for (const Case& c : cases) {
        char a[40], l[40];
        EXPECT_STREQ(dos::itoa(static_cast<int>(c.value), a, c.radix), c.itoa_text) << c.value;
        EXPECT_STREQ(dos::ltoa(static_cast<std::int32_t>(c.value), l, c.radix), c.ltoa_text);
    }
    char u[40];
    EXPECT_STREQ(dos::ultoa(4294967295u, u, 10), "4294967295");
    EXPECT_STREQ(dos::ltoa(INT32_MIN, u, 10), "-2147483648");
}

TEST(ClassicText, LetterCaseOnlyForAToZ) {
    char s[] = "Mixed 123 \x84\x8E z";
    EXPECT_EQ(dos::strupr(s), s);
    EXPECT_STREQ(s, "MIXED 123 \x84\x8E Z");
    EXPECT_STREQ(dos::strlwr(s), "mixed 123 \x84\x8E z");
}

TEST(ClassicText, FnmergeAddsTheSeparators) {
    struct Case {
        const char *drive, *dir, *name, *ext, *path;
    };
    const Case cases[] = {
        {"C:", "\\DATA\\", "FILE", ".TXT", "C:\\DATA\\FILE.TXT"},
        {"C", "\\DATA", "FILE", "TXT", "C:\\DATA\\FILE.TXT"},
        {nullptr, "", "FILE", nullptr, "FILE"},
        {"", "SUB/", "A", "", "SUB/A"},
    };
    for (const Case& c : cases) {
        char path[dos::MAXPATH];
        dos::fnmerge(path, c.drive, c.dir, c.name, c.ext);
        EXPECT_STREQ(path, c.path);
    }
    char path[dos::MAXPATH];
    const std::string long_dir(100, 'D');
    dos::fnmerge(path, "C:", long_dir.c_str(), "X", "Y");
    EXPECT_EQ(std::strlen(path), static_cast<std::size_t>(dos::MAXPATH - 1));
}

TEST_F(ClassicCalls, RandomStaysInItsRangeAndFollowsRand) {
    dos::srand(1);
    const int first = dos::rand();
    dos::srand(1);
    EXPECT_EQ(dos::random(100), first * 100 / 32768);
    for (int i = 0; i < 1000; ++i) {
        const int r = dos::random(6);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 6);
    }
}

void no_break(int) {}

int breaks_seen = 0;
void count_break(int) {
    ++breaks_seen;
}

// What a program left in its runtime (a key half taken, a seed, a handler,
// a setting) is its own: a machine booted in its place runs a new program,
// which sees what any first program sees.
TEST(ProgramRuntime, ANewMachineRunsANewProgram) {
    const struct {
        const char* what;
        std::function<void()> leave;
        std::function<long()> look;
    } cases[] = {
        {"the scan code of an extended key, getch's next",
         [] {
             hostpc::machine().type(0x4800); // Up: 0, then its scan code
             EXPECT_EQ(dos::getch(), 0);
         },
         [] {
             hostpc::machine().type(0x1E61); // a
             return static_cast<long>(dos::getch());
         }},
        {"the seed of rand", [] { dos::srand(12345); }, [] { return long{dos::rand()}; }},
        {"the Ctrl-C handler", [] { dos::signal(SIGINT, no_break); },
         [] { return reinterpret_cast<long>(dos::signal(SIGINT, SIG_DFL)); }},
        {"a setting put into the environment", [] { EXPECT_EQ(dos::putenv("LEFT_BEHIND=1"), 0); },
         [] { return dos::getenv("LEFT_BEHIND") != nullptr ? 1L : 0L; }},
        {"the host's interrupt, not yet reported as a break",
         [] {
             dos::signal(SIGINT, no_break); // the host's interrupt becomes a break
             std::raise(SIGINT);            // and no DOS call has looked for it yet
         },
         [] {
             breaks_seen = 0;
             dos::signal(SIGINT, count_break);
             dos::kbhit(); // a call that checks for a break
             return long{breaks_seen};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hostpc::boot(hostpc::Config::for_tests());
        const long first = c.look();
        hostpc::boot(hostpc::Config::for_tests());
        c.leave();
        EXPECT_NE(c.look(), first); // the program itself sees what it left
        hostpc::boot(hostpc::Config::for_tests());
        c.leave();
        hostpc::boot(hostpc::Config::for_tests());
        EXPECT_EQ(c.look(), first);
    }
}

TEST_F(ClassicCalls, WindowWrapsScrollsAndCountsFromItsCorner) {
    dos::textmode(dos::C80);
    dos::textattr(0x1E);
    dos::window(11, 3, 15, 4); // five columns, two rows
    dos::clrscr();
    dos::cputs("abcdefgh");
    EXPECT_EQ(dos::wherex(), 4);
    EXPECT_EQ(dos::wherey(), 2);
    EXPECT_EQ(row_text(2, 10, 5), "abcde");
    EXPECT_EQ(row_text(3, 10, 5), "fgh  ");
    dos::cputs("ij\r\n"); // fills the row, wraps, scrolls; LF scrolls again
    EXPECT_EQ(row_text(2, 10, 5), "     ");
    EXPECT_EQ(row_text(3, 10, 5), "     ");
    EXPECT_EQ(row_text(2, 9, 1), " "); // nothing outside the window
    dos::gotoxy(2, 1);
    dos::cputs("xyz");
    dos::gotoxy(3, 1);
    dos::clreol();
    EXPECT_EQ(row_text(2, 10, 6), " x    ");
    dos::gotoxy(6, 1); // outside the window: ignored
    EXPECT_EQ(dos::wherex(), 3);
    dos::window(0, 1, 10, 10); // not on the screen: ignored
    EXPECT_EQ(dos::wherex(), 3);
    dos::textmode(dos::C80); // the whole screen again, normal attribute
    dos::gotoxy(80, 25);
    EXPECT_EQ(dos::wherex(), 80);
    EXPECT_EQ(m->console_attr, 0x07);
}

TEST_F(ClassicCalls, GettextAndPuttextCopyCharacterThenAttribute) {
    dos::textmode(dos::C80);
    dos::gotoxy(1, 2);
    dos::textattr(0x4F);
    dos::cputs("Hi");
    std::uint8_t cells[2 * 2 * 2];
    ASSERT_EQ(dos::gettext(1, 2, 2, 3, cells), 1);
    EXPECT_EQ(cells[0], 'H');
    EXPECT_EQ(cells[1], 0x4F);
    EXPECT_EQ(cells[2], 'i');
    EXPECT_EQ(cells[4], ' ');
    ASSERT_EQ(dos::puttext(79, 24, 80, 25, cells), 1);
    EXPECT_EQ(row_text(23, 78, 2), "Hi");
    EXPECT_EQ(*m->memory.at(kTextSeg, (23 * 80 + 79) * 2 + 1), 0x4F);
    EXPECT_EQ(dos::gettext(80, 1, 81, 1, cells), 0);
    EXPECT_EQ(dos::puttext(2, 1, 1, 1, cells), 0);
}

TEST_F(ClassicCalls, BioskeyAndBiostime) {
    EXPECT_EQ(dos::bioskey(1), 0);
    m->keyboard.push(0x1E61);
    m->keyboard.push(0x0000); // Ctrl-Break's word
    EXPECT_EQ(dos::bioskey(1), 0x1E61);
    EXPECT_EQ(dos::bioskey(0), 0x1E61);
    EXPECT_EQ(dos::bioskey(1), -1);
    const long start = dos::biostime(0, 0);
    dos::delay(1000);
    const long after = dos::biostime(0, 0);
    EXPECT_GE(after - start, 18);
    EXPECT_LE(after - start, 19);
    const long ticks = dos::clock();
    dos::delay(1000);
    EXPECT_GE(dos::clock() - ticks, 18); // machine time in ticks: 18.2 a second
    EXPECT_LE(dos::clock() - ticks, 19);
    EXPECT_EQ(dos::biostime(1, 1000), 1000);
    EXPECT_EQ(dos::biostime(0, 0), 1000);
    EXPECT_EQ(dos::peek(0x40, 0x6C), 1000);
}

TEST_F(ClassicCalls, FarPointersOfAnyWidth) {
    struct Cell {
        std::uint8_t ch, attr;
    };
    dos::far_ptr<std::uint16_t> w = dos::MK_FP<std::uint16_t>(0x2000, 0xFFFF);
    w[0] = 0x1234; // an odd address, the last byte of the segment and the next
    EXPECT_EQ(*m->memory.at(0x2000, 0xFFFF), 0x34);
    EXPECT_EQ(*m->memory.at(0x3000, 0x0000), 0x12);
    dos::far_ptr<std::uint16_t> next = w + 1; // the offset wraps in the segment
    EXPECT_EQ(FP_SEG(next), 0x2000);
    EXPECT_EQ(FP_OFF(next), 0x0001);
    EXPECT_EQ(next - w, 1); // the difference of the offsets in 16 bits, as the 8086 takes it
    EXPECT_TRUE(next < w);  // while a comparison is of the offsets as they are
    dos::far_ptr<std::uint32_t> l = dos::MK_FP<std::uint32_t>(0x40, 0x6C);
    dos::poke(0x40, 0x6C, 0x5678);
    dos::poke(0x40, 0x6E, 0x0012);
    EXPECT_EQ(static_cast<std::uint32_t>(*l), 0x125678u);
    dos::far_ptr<Cell> c = dos::MK_FP<Cell>(0xB800, 0);
    c[1].ch = 'Q';
    c->attr = 0x17;
    EXPECT_EQ(*m->memory.at(0xB800, 2), 'Q');
    EXPECT_EQ(*m->memory.at(0xB800, 1), 0x17);
    // A host pointer into the image and back.
    auto* host = static_cast<std::uint8_t*>(dos::MK_FP<void>(0xB800, 0x0F00));
    EXPECT_EQ(dos::far_from_host(host), (dos::far_ptr<void>{0x0F00, 0xB800}));
    // Elsewhere the paragraph that holds it.
    EXPECT_EQ(dos::far_from_host(static_cast<std::uint8_t*>(dos::MK_FP<void>(0x1230, 0x0045))),
              (dos::far_ptr<void>{0x0005, 0x1234}));
    int outside = 0;
    EXPECT_FALSE(dos::far_from_host(&outside));
}

TEST_F(ClassicCalls, CgetsTakesRoomMinusOneAndGetcheEchoes) {
    dos::textmode(dos::C80);
    for (std::uint16_t w : {0x1E61, 0x3062, 0x2E63, 0x2064, 0x1C0D, 0x1265})
        ASSERT_TRUE(m->keyboard.push(w));
    char line[2 + 4 + 1] = {4};
    EXPECT_EQ(dos::cgets(line), line + 2);
    EXPECT_EQ(line[1], 3); // room 4: three characters, the fourth key beeps
    EXPECT_STREQ(line + 2, "abc");
    EXPECT_EQ(dos::getche(), 'e');
    EXPECT_EQ(row_text(1, 0, 1), "e");
}

TEST_F(ClassicCalls, FreeTakesFarBlocksAndHostOnes) {
    const std::uint32_t before = dos::farcoreleft();
    dos::far_ptr<void> block = dos::farcalloc(100, 10);
    ASSERT_TRUE(block);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(static_cast<dos::far_ptr<std::uint8_t>>(block)[static_cast<std::uint16_t>(i)], 0);
    EXPECT_LT(dos::farcoreleft(), before);
    dos::free(block);
    EXPECT_EQ(dos::farcoreleft(), before);
    dos::free(std::malloc(16)); // a host block goes back to the host
    dos::free(nullptr);
    EXPECT_FALSE(dos::farcalloc(0x10000, 0x10000));
}

} // namespace
