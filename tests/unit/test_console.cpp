// The console runtime: teletype output on the text screen, the cursor and
// attribute calls, DOS line input, and the integer readers.
#include <string>

#include "conio/console.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "machine_test.h"
#include "memory/memory_map.h"

using namespace hostpc::memory_map;

namespace {

class Console : public MachineTest {
  protected:
    std::uint8_t ch(int row, int col) {
        return *m->memory.at(kTextSeg, static_cast<std::uint16_t>((row * 80 + col) * 2));
    }
    std::uint8_t attr(int row, int col) {
        return *m->memory.at(kTextSeg, static_cast<std::uint16_t>((row * 80 + col) * 2 + 1));
    }
    std::string row_text(int row, int from, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>(ch(row, from + i));
        return s;
    }
    void write(std::string_view s) {
        hostpc::console::write(*m, {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    }
    void type(std::initializer_list<std::uint16_t> words) {
        for (std::uint16_t w : words)
            ASSERT_TRUE(m->keyboard.push(w));
    }
};

TEST_F(Console, TeletypeLineControlWrapAndScroll) {
    write("ab\rX\ncd\bE\a");
    EXPECT_EQ(row_text(0, 0, 2), "Xb");
    EXPECT_EQ(row_text(1, 0, 3), " cE"); // LF keeps the column; BS steps back
    EXPECT_EQ(dos::wherex(), 4);
    EXPECT_EQ(dos::wherey(), 2); // the bell writes nothing and does not move
    // Column 80 wraps to the next line.
    dos::gotoxy(79, 3);
    write("123");
    EXPECT_EQ(row_text(2, 78, 2), "12");
    EXPECT_EQ(ch(3, 0), '3');
    // A line feed on row 25 scrolls the screen up by one.
    dos::gotoxy(1, 25);
    write("last\n");
    EXPECT_EQ(row_text(23, 0, 4), "last");
    EXPECT_EQ(row_text(24, 0, 4), "    ");
    EXPECT_EQ(row_text(0, 0, 3), " cE");
    EXPECT_EQ(dos::wherey(), 25);
    // Backspace at column 1 stays there.
    dos::gotoxy(1, 10);
    write("\b");
    EXPECT_EQ(dos::wherex(), 1);
}

TEST_F(Console, CursorCallsShareTheBiosCursor) {
    dos::gotoxy(10, 5);
    EXPECT_EQ(*m->memory.at(kBdaSeg, kBdaCursorPos), 9);
    EXPECT_EQ(*m->memory.at(kBdaSeg, kBdaCursorPos + 1), 4);
    for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
        dos::gotoxy(x, y); // outside the screen: ignored
        EXPECT_EQ(dos::wherex(), 10);
        EXPECT_EQ(dos::wherey(), 5);
    }
    dos::REGS r{};
    r.h.ah = 0x02;
    r.h.dh = 24;
    r.h.dl = 79;
    dos::int86(0x10, &r, &r);
    EXPECT_EQ(dos::wherex(), 80);
    EXPECT_EQ(dos::wherey(), 25);
}

TEST_F(Console, CursorTypesSetTheScanLines) {
    struct Case {
        int type, start, end;
    } const cases[] = {
        {dos::_NOCURSOR, 0x20, 0x00}, {dos::_SOLIDCURSOR, 0, 7}, {dos::_NORMALCURSOR, 6, 7}};
    for (const Case& c : cases) {
        dos::_setcursortype(c.type);
        EXPECT_EQ(*m->memory.at(kBdaSeg, kBdaCursorShape + 1), c.start) << c.type;
        EXPECT_EQ(*m->memory.at(kBdaSeg, kBdaCursorShape), c.end) << c.type;
    }
}

TEST_F(Console, ConioWritesInTheCurrentAttribute) {
    dos::textattr(0x1E);
    dos::clrscr();
    EXPECT_EQ(attr(12, 40), 0x1E); // the screen clears to the attribute
    dos::textcolor(dos::LIGHTRED + dos::BLINK);
    dos::textbackground(dos::GREEN);
    dos::gotoxy(5, 2);
    EXPECT_EQ(dos::cprintf("%d!\r\n", 42), 5);
    EXPECT_EQ(row_text(1, 4, 3), "42!");
    EXPECT_EQ(attr(1, 4), 0xAC);
    EXPECT_EQ(dos::wherex(), 1);
    EXPECT_EQ(dos::wherey(), 3);
    dos::putch('z');
    dos::cputs("\ny");
    EXPECT_EQ(ch(2, 0), 'z');
    EXPECT_EQ(ch(3, 1), 'y'); // cputs' \n moves down only
    EXPECT_EQ(attr(3, 1), 0xAC);
    // A line scrolled in by conio output takes the current attribute.
    dos::textattr(0x4F);
    dos::gotoxy(1, 25);
    dos::cputs("\n");
    EXPECT_EQ(attr(24, 70), 0x4F);
}

TEST_F(Console, LineInputEchoesAndEdits) {
    using hostpc::console::read_line;
    type({0x1E61, 0x3062, 0x0E08, 0x2E63, 0x1C0D}); // a b Backspace c Enter
    std::uint8_t buf[256];
    const std::size_t n = read_line(*m, buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "ac\r\n");
    EXPECT_EQ(row_text(0, 0, 3), "ac ");
    EXPECT_EQ(dos::wherey(), 2);
    EXPECT_EQ(dos::wherex(), 1);

    // Esc starts the line again; control characters echo as ^X and are taken back whole.
    type({0x2D78, 0x011B, 0x1E01, 0x0E08, 0x0231, 0x1C0D});
    const std::size_t n2 = read_line(*m, buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n2), "1\r\n");
    EXPECT_EQ(row_text(1, 0, 2), "x\\");
    EXPECT_EQ(row_text(2, 0, 3), "1  ");
}

TEST_F(Console, DosOutputToTheConsoleExpandsTabs) {
    // DOS writes a Tab to the console as blanks up to the next column that
    // is a multiple of 8, from wherever the cursor is.
    dos::FILE* con = dos::fopen("CON", "w");
    ASSERT_NE(con, nullptr);
    dos::fputs("a\tb\nabcdefgh\tx\n\t\ty", con);
    dos::fflush(con);
    EXPECT_EQ(row_text(0, 0, 10), "a       b ");
    EXPECT_EQ(row_text(1, 0, 18), "abcdefgh        x ");
    EXPECT_EQ(row_text(2, 0, 18), "                y ");
    dos::gotoxy(78, 4);
    dos::fputs("\tz", con); // from column 78 to the next line's start
    dos::fclose(con);
    EXPECT_EQ(row_text(3, 77, 3), "   ");
    EXPECT_EQ(ch(4, 0), 'z');
    // The console runtime's own output shows a Tab's character, as the BIOS does.
    dos::gotoxy(1, 7);
    dos::cputs("\t");
    EXPECT_EQ(ch(6, 0), 0x09);
}

TEST_F(Console, LineInputShowsATabUpToTheNextStop) {
    // A Tab is kept, shown as blanks to the next column that is a multiple
    // of 8 from where the cursor is, and Backspace takes all of them back.
    using hostpc::console::read_line;
    dos::gotoxy(4, 1);
    type({0x1E61, 0x0F09, 0x3062, 0x1C0D}); // a Tab b Enter
    std::uint8_t buf[256];
    std::size_t n = read_line(*m, buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "a\tb\r\n");
    EXPECT_EQ(row_text(0, 3, 7), "a    b ");
    type({0x0F09, 0x0F09, 0x0E08, 0x2D78, 0x1C0D}); // Tab Tab Backspace x Enter
    n = read_line(*m, buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "\tx\r\n");
    EXPECT_EQ(row_text(1, 0, 10), "        x ");
}

TEST_F(Console, LineInputStopsAtTheDosLimit) {
    // 140 keys typed (scripted, as the BIOS buffer holds 15): 127 are
    // taken, the others beep.
    std::string script;
    for (int i = 0; i < 140; ++i)
        script += "a ";
    m->key_script = hostpc::KeyScript::parse(script + "Enter");
    std::uint8_t buf[256];
    const std::size_t n = hostpc::console::read_line(*m, buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), std::string(127, 'a') + "\r\n");
}

TEST(IntegerReaders, AtolWrapsIn32BitsAndAtoiKeeps16) {
    struct Case {
        const char* text;
        std::int32_t value;
    } const cases[] = {
        {"255", 255},      {"  \t\n\v\f\r+16", 16},
        {"-1", -1},        {"12abc", 12},
        {"abc", 0},        {"", 0},
        {"- 5", 0},        {"+-5", 0},
        {"4294967296", 0}, {"4294967297", 1},
        {"70000", 70000},  {"99999999999", static_cast<std::int32_t>(99999999999LL & 0xFFFFFFFF)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos::atol(c.text), c.value) << c.text;
    EXPECT_EQ(dos::atoi("70000"), 4464);
    EXPECT_EQ(dos::atoi("40000"), -25536);
    EXPECT_EQ(dos::atoi("65536"), 0);
    EXPECT_EQ(dos::atoi("65535"), -1);
}

TEST(IntegerReaders, ScanfIntegerTakesItsBaseFromTheNumber) {
    struct Case {
        const char* text;
        int fields;
        short value; // left at 99 when nothing is stored
        const char* rest;
    } const cases[] = {
        {"6", 1, 6, ""},      {"\n\n  11\n", 1, 11, "\n"},
        {"010", 1, 8, ""},    {"0x0A", 1, 10, ""},
        {"0xB", 1, 11, ""},   {"0XbZ", 1, 11, "Z"},
        {"08", 1, 0, "8"},    {"0", 1, 0, ""},
        {"0x", 0, 99, ""},    {"0xg", 0, 99, "g"},
        {"-3", 1, -3, ""},    {"+12 x", 1, 12, " x"},
        {"65537", 1, 1, ""},  {"abc", 0, 99, "abc"},
        {"", -1, 99, ""},     {"   ", -1, 99, ""},
        {"- 4", 0, 99, " 4"}, {"077", 1, 63, ""},
    };
    for (const Case& c : cases) {
        short v = 99;
        int used = -1;
        const int n = dos::sscanf(c.text, "%hi%n", &v, &used);
        EXPECT_EQ(n, c.fields) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        if (used >= 0) {
            EXPECT_STREQ(c.text + used, c.rest) << c.text;
        }
    }
}

TEST(IntegerReaders, ScanfOtherConversions) {
    int a = 0;
    unsigned b = 0, u = 0;
    char word[8] = "", cc = 0, set[8] = "";
    EXPECT_EQ(
        dos::sscanf("12,ff 777 word x abc9", "%d,%x %o %7s %c %[a-c]", &a, &b, &u, word, &cc, set),
        6);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 255u);
    EXPECT_EQ(u, 511u);
    EXPECT_STREQ(word, "word");
    EXPECT_EQ(cc, 'x');
    EXPECT_STREQ(set, "abc");
    EXPECT_EQ(dos::sscanf("123456", "%3d%*d", &a), 1);
    EXPECT_EQ(a, 123);
    EXPECT_EQ(dos::sscanf("7 q", "%d %u", &a, &b), 1);
}

// Sets, characters and literals: what each stores and where the scan ends.
TEST(IntegerReaders, ScanfSetsCharsAndLiterals) {
    struct Case {
        const char* text;
        const char* format; // one %s-like field into out, then %n
        int fields;
        const char* out;
        int used; // -1: %n not reached
    } const cases[] = {
        {"abc-9z", "%[^0-9]%n", 1, "abc-", 4},
        {"]]a", "%[]a]%n", 1, "]]a", 3},
        {"b-d", "%[a-c-]%n", 1, "b-", 2},
        {"xyz", "%2[x-z]%n", 1, "xy", 2},
        {"9", "%[a-z]%n", 0, "", -1},
        {"", "%[a-z]%n", -1, "", -1},
        {"  ab", "%2c%n", 1, "  ", 2},
        {"", "%c%n", -1, "", -1},
        {"   ", "%s%n", -1, "", -1},
        {"50%x", "50%%%s%n", 1, "x", 4},
        {"5x", "6%s%n", 0, "", -1},
        {"ab cd", "%*s %s%n", 1, "cd", 5},
    };
    for (const Case& c : cases) {
        char out[8] = "";
        int used = -1;
        EXPECT_EQ(dos::sscanf(c.text, c.format, out, &used), c.fields) << c.format << " " << c.text;
        EXPECT_STREQ(out, c.out) << c.format << " " << c.text;
        EXPECT_EQ(used, c.used) << c.format << " " << c.text;
    }
    signed char small = 0;
    long big = 0;
    EXPECT_EQ(dos::sscanf("300 -70000", "%hhd %ld", &small, &big), 2);
    EXPECT_EQ(small, 44); // 300 in 8 bits
    EXPECT_EQ(big, -70000);
}

} // namespace
