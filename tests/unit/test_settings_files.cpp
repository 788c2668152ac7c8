// Settings files, the debug log, and the file utilities, checked byte for
// byte on disk.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <vector>

#include "TESSERA.h"
#include "dos/dir.h"
#include "services_test.h"

using namespace tessera;

namespace {

// Runs the settings, debug log, reversal, scrambling and buffer functions on real files and
// compares the bytes that end up on disk. A test usually places its input with put_file, calls the
// function, then reads the result back with file_bytes or exists. Some functions also work through
// shared state, namely debug_on, sting, DUMP and Setup_files, so the order of calls within a test
// matters.
class Settings : public ServicesTest {
  protected:
    // The text is a marker: it tells a read that stored nothing from one that stored an empty
    // word.
    char value[100] = "untouched";
    void SetUp() override {
        ServicesTest::SetUp();
        // An empty value leaves the debug log switched off.
        debug_on[0] = '\0';
    }
};

TEST_F(Settings, ReadSelectsLinesByTheSearchTextAndTakesTheWordAtTheOffset) {
    struct Case {
        const char* file;
        const char* search;
        std::int16_t offset;
        const char* expected;
    };
    // Search and offset both apply to the line after its blanks are removed. In "#oldColor=3" the
    // search text matches at position 4, but offset 6 counts from the '#', so the word starts
    // inside "Color".
    const Case cases[] = {
        {"Color = light blue\r\n", "Color=", 6, "lightblue"}, // blanks go first
        {"Color=red\nColor=green\n", "Color=", 6, "green"},   // the last line wins
        {"#oldColor=3\r\n", "Color=", 6, "lor=3"},            // offset from the line start
        {"Name=Joe\tSmith\n", "Name=", 5, "Joe"},             // a tab ends the word
        {"Name=Joe", "Name=", 5, "Joe"},                      // no final line break
        {"", "Name=", 5, "untouched"},                        // empty file
        {"Other=1\n", "Name=", 5, "untouched"},               // nothing selected
        {"Name=\n", "Name=", 5, "untouched"},                 // no word at the offset
        {"Name=\t\tx\n", "Name=", 5, "x"},                    // leading tabs skipped
        {"A=1\nB=2\n", "", 2, "2"},                           // empty search: every line
        {"Name=abc\n", "Name=", 40, "untouched"},             // offset past the line
        {"Name=abc\n", "Name=", -1, "untouched"},
        {"Name=a\x1A"
         "Name=b\n",
         "Name=", 5, "a"}, // Ctrl-Z ends a text file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        put_file("SET.INI", c.file);
        std::strcpy(value, "untouched");
        // The result is 0 even when no line is selected; only a file that cannot be opened gives
        // 1.
        EXPECT_EQ(ini_read("SET.INI", c.search, c.offset, value), 0);
        EXPECT_STREQ(value, c.expected);
    }
    // NUL bytes in a line end its text there.
    put_file("SET.INI", std::string("N=1\0junk\nN=2\0\0\n", 16));
    // The explicit length is needed because a plain literal would stop at its first NUL. The 16
    // bytes include the literal's own terminator, so the file ends with a lone NUL after the last
    // line break.
    EXPECT_EQ(ini_read("SET.INI", "N=", 2, value), 0);
    EXPECT_STREQ(value, "2");
    std::strcpy(value, "keep");
    EXPECT_EQ(ini_read("MISSING.INI", "Name=", 5, value), 1);
    EXPECT_STREQ(value, "keep");
}

TEST_F(Settings, LongLinesAreReadInPiecesOf98Characters) {
    // 200 characters, then a setting: the reader sees three lines.
    const std::string line =
        std::string(97, 'x') + "Key=first" + std::string(94, 'y') + "Key=second\n";
    put_file("LONG.INI", line);
    // The first cut falls inside the first "Key=", so neither of the first two pieces contains the
    // search text whole. Offset 0 then returns the third piece from its start, the four y
    // included.
    EXPECT_EQ(ini_read("LONG.INI", "Key=", 0, value), 0);
    // 97 x and K; "ey=first" and 90 y; 4 y and "Key=second\n".
    EXPECT_STREQ(value, "yyyyKey=second");
    EXPECT_STREQ(sting, "yyyyKey=second\n");
    // A value too long for debug_on is cut at its 8 characters.
    put_file("DBG.INI", "debug=" + std::string(90, 'z') + "\n");
    // This line has 97 characters and fits in one piece, so the cut comes from the size of
    // debug_on alone.
    EXPECT_EQ(ini_read("DBG.INI", "debug=", 6, debug_on), 0);
    EXPECT_STREQ(debug_on, "zzzzzzzz");
}

TEST_F(Settings, ModAppendsExactlyItsTextAfterReadingTheFileThrough) {
    // The missing final line break matters: the appended text will run on from "Size=3".
    put_file("SET.INI", "Color=red\r\nSize=3");
    EXPECT_EQ(ini_mod("SET.INI", "Color=", 6, value, "Color=blue\n"), 0);
    EXPECT_STREQ(value, "red"); // found before the append
    EXPECT_EQ(file_bytes("SET.INI"), "Color=red\r\nSize=3Color=blue\r\n");
    // The appended text joined the last line, which is now the one selected.
    EXPECT_EQ(ini_mod("SET.INI", "Color=", 6, value, ""), 0);
    EXPECT_STREQ(value, "Color=blue");
    // Unlike ini_write, this call does not create a missing file.
    EXPECT_EQ(ini_mod("NEW.INI", "Color=", 6, value, "Color=x\n"), 1);
    EXPECT_FALSE(exists("NEW.INI"));
}

TEST_F(Settings, WriteAppendsBothTextsAndCreatesTheFile) {
    ini_write("NEW.INI", "Name=", "Joe\n");
    EXPECT_EQ(file_bytes("NEW.INI"), "Name=Joe\r\n");
    // No line break is added by the function itself; the next call has to supply it.
    ini_write("NEW.INI", "Age=", "42");
    ini_write("NEW.INI", "", "\n");
    EXPECT_EQ(file_bytes("NEW.INI"), "Name=Joe\r\nAge=42\r\n");
    EXPECT_EQ(ini_read("NEW.INI", "Age=", 4, value), 0);
    EXPECT_STREQ(value, "42");
    ini_write("NODIR\\NEW.INI", "a", "b"); // cannot be opened: nothing, no report
    EXPECT_FALSE(Setup_files.is_open());
}

TEST_F(Settings, DebugLogWritesOnlyWhenSwitchedOn) {
    for (const char* off : {"", "yes", "off", "onn"}) {
        std::strcpy(debug_on, off);
        // The result is 1 whether or not anything was written, so it cannot be used to detect a
        // failed log. "onn" shows that the whole word must match, not just its start.
        EXPECT_EQ(debugging("DEBUG.LOG", "ab", "xy", 5), 1);
    }
    EXPECT_FALSE(exists("DEBUG.LOG"));
    std::strcpy(debug_on, "TRUE");
    EXPECT_EQ(debugging("DEBUG.LOG", "ab", "xy", 5), 1);
    std::strcpy(debug_on, "On");
    EXPECT_EQ(debugging("DEBUG.LOG", "ab", "xy", -1), 1);
    // An entry begins with its line break instead of ending with one, so the last line of the log
    // stays open.
    EXPECT_EQ(file_bytes("DEBUG.LOG"), "\nabxy 5\nabxy -1"); // binary: no CR
    EXPECT_EQ(debugging("NODIR\\DEBUG.LOG", "ab", "xy", 2147483647), 1);
}

TEST_F(Settings, StripspacesRemovesEveryBlank) {
    char a[] = "   ", b[] = " a b\tc  d ", c[] = "";
    Stripspaces(a);
    Stripspaces(b);
    Stripspaces(c);
    // Null must be accepted; the check is that the call returns at all.
    Stripspaces(nullptr);
    EXPECT_STREQ(a, "");
    EXPECT_STREQ(b, "ab\tcd");
    EXPECT_STREQ(c, "");
}

TEST_F(Settings, VersionBannerGoesToStandardOutput) {
    // The file has to exist already, because the open below does not ask for it to be created.
    put_file("OUT.TXT", "");
    // Text still buffered from before must go to the real output, not into the file.
    dos::fflush(dos::stdout);
    const int saved = dup(1);
    const int fd = ::open("OUT.TXT", O_WRONLY);
    dup2(fd, 1);
    check_TS_version();
    // The banner may still sit in the buffer; it has to be flushed before descriptor 1 is put
    // back, or it would miss the file.
    dos::fflush(dos::stdout);
    dup2(saved, 1);
    ::close(fd);
    ::close(saved);
    const std::string out = file_bytes("OUT.TXT");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The text between the prefix and the final full stop is left open.
    EXPECT_EQ(out.rfind("\n\nTS Version: 3.1.3Location: Header.\n\n", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out[out.size() - 2], '.');
}

class Files : public ServicesTest {};

// A fixed seed gives the same bytes on each run, so a failure can be repeated. The bytes cover
// zeros and line breaks too, which a text-mode copy would damage.
std::string pattern(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

TEST_F(Files, ReverseBlockSwapsTheFirstCountBytes) {
    // With count 4 the E stays in place. Counts of 1, 0 and below change nothing.
    const std::pair<std::int16_t, const char*> cases[] = {
        {5, "EDCBA"}, {4, "DCBAE"}, {2, "BACDE"}, {1, "ABCDE"}, {0, "ABCDE"}, {-3, "ABCDE"}};
    for (const auto& [count, expected] : cases) {
        std::uint8_t a[] = "ABCDE", b[] = "ABCDE";
        ReverseBlock(a, count);
        UnReverseBlock(b, count);
        EXPECT_STREQ(reinterpret_cast<char*>(a), expected) << count;
        EXPECT_STREQ(reinterpret_cast<char*>(b), expected) << count;
    }
}

TEST_F(Files, ReversefileWritesEveryByteInReverseOrder) {
    // The sizes lie on, just below and just above multiples of 2048, along with the empty file, so
    // that errors at a block edge show.
    for (std::size_t n : {0u, 1u, 2047u, 2048u, 2049u, 5000u, 6144u}) {
        SCOPED_TRACE(n);
        const std::string data = pattern(n, static_cast<unsigned>(n));
        put_file("SOURCE.BIN", data);
        EXPECT_EQ(Reversefile("SOURCE.BIN", "TARGET.BIN"), 0);
        const std::string reversed(data.rbegin(), data.rend());
        EXPECT_EQ(file_bytes("TARGET.BIN"), reversed);
        EXPECT_EQ(Unreversefile("TARGET.BIN", "AGAIN.BIN"), 0);
        EXPECT_EQ(file_bytes("AGAIN.BIN"), data);
        // The source must only be read, never altered.
        EXPECT_EQ(file_bytes("SOURCE.BIN"), data);
    }
    // The target is emptied first.
    put_file("SOURCE.BIN", "ab");
    put_file("TARGET.BIN", "longer old content");
    EXPECT_EQ(Reversefile("SOURCE.BIN", "TARGET.BIN"), 0);
    EXPECT_EQ(file_bytes("TARGET.BIN"), "ba");
}

TEST_F(Files, ReversefileReportsItsFailures) {
    EXPECT_EQ(Reversefile("MISSING.BIN", "TARGET.BIN"), 255);
    // A missing source must be noticed before the target is created.
    EXPECT_FALSE(exists("TARGET.BIN"));
    put_file("SOURCE.BIN", "abc");
    EXPECT_EQ(Reversefile("SOURCE.BIN", "NODIR\\TARGET.BIN"), 155);
    EXPECT_EQ(Unreversefile("SOURCE.BIN", "NODIR\\TARGET.BIN"), 155);
}

TEST_F(Files, AFullDiskShowsAsMinusOneFromTheCloseAndTheSourceStaysWhole) {
    const std::string data = pattern(100000, 7);
    put_file("SOURCE.BIN", data);
    // A file-size limit stands in for a full disk: writes past it fail.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process. Once it is ignored, a write past the limit fails
    // with an error instead.
    auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 10000;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::int16_t rc = Reversefile("SOURCE.BIN", "TARGET.BIN");
    // The limit goes back before the checks, since it would also apply to other files the process
    // writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(file_bytes("SOURCE.BIN"), data);
    EXPECT_LE(file_bytes("TARGET.BIN").size(), 10000u);
}

TEST_F(Files, ReversefileOf100MBMatchesAnIndependentReversal) {
    constexpr std::size_t kSize = 100u << 20;
    {
        // The inner block closes the stream at its end, so all the data is flushed before
        // Reversefile opens the file.
        std::ofstream out("BIG.BIN", std::ios::binary);
        std::vector<char> chunk(1 << 20);
        std::mt19937 gen(42);
        for (std::size_t done = 0; done < kSize; done += chunk.size()) {
            for (char& c : chunk)
                c = static_cast<char>(gen());
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
        // A tail that makes the first block a short one.
        out.write("tail", 4);
    }
    ASSERT_EQ(Reversefile("BIG.BIN", "GIB.BIN"), 0);
    // Compare with host reads: the target forward, the source backward.
    const int src = ::open("BIG.BIN", O_RDONLY), dst = ::open("GIB.BIN", O_RDONLY);
    const off_t size = lseek(src, 0, SEEK_END);
    ASSERT_EQ(lseek(dst, 0, SEEK_END), size);
    std::vector<char> a(1 << 20), b(1 << 20);
    bool same = true;
    // The last round handles the 4 bytes left after 100 full chunks. The loop stops at the first
    // chunk that differs.
    for (off_t done = 0; done < size && same;) {
        const auto n =
            static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(a.size()), size - done));
        ASSERT_EQ(pread(dst, a.data(), n, done), static_cast<ssize_t>(n));
        // The chunk at the target's start mirrors the one at the source's end: with 104857604
        // bytes, the first round reads the source at 103809028. Explicit offsets make the file
        // positions left by lseek irrelevant.
        ASSERT_EQ(pread(src, b.data(), n, size - done - static_cast<off_t>(n)),
                  static_cast<ssize_t>(n));
        std::reverse(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
        same = std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
        done += static_cast<off_t>(n);
    }
    ::close(src);
    ::close(dst);
    EXPECT_TRUE(same);
}

TEST_F(Files, ScramblerShiftsEachByteByThree) {
    char text[] = "Hello, World";
    encrypt(text);
    EXPECT_STREQ(text, "Khoor/#Zruog");
    decrypt(text);
    EXPECT_STREQ(text, "Hello, World");
    // A byte that becomes zero ends the text; the bytes after it stay.
    char wraps[] = "a\xFD"
                   "b";
    // 0xFD + 3 is 0x100, which is 0 in a byte. The 'b' is not shifted, so the loop tests the byte
    // after changing it, and decrypt could not get past that zero either.
    encrypt(wraps);
    EXPECT_EQ(wraps[0], 'd');
    EXPECT_EQ(wraps[1], '\0');
    EXPECT_EQ(wraps[2], 'b');
    char keyed[] = "secret";
    // Only the round trip with the same key is fixed here, not the scrambled text in between.
    EXPECT_EQ(Key_encrypt(7, keyed), 0);
    EXPECT_EQ(Key_decrypt(7, keyed), 0);
    EXPECT_STREQ(keyed, "secret");
}

TEST_F(Files, DiscBufferReadsIntoDumpAndWritesThroughSetupFiles) {
    // The filler shows which bytes of DUMP a read has really touched.
    std::memset(DUMP, 0xEE, sizeof DUMP);
    EXPECT_EQ(disc_buffer("MISSING.TXT", "", 10, 1), 1);
    EXPECT_EQ(DUMP[0], 0xEE);
    put_file("SHORT.TXT", "ab\r\ncd");
    EXPECT_EQ(disc_buffer("SHORT.TXT", nullptr, 100, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(DUMP), 5), "ab\ncd"); // text mode
    EXPECT_EQ(DUMP[5], 0xEE);                                           // no terminator added
    // A read longer than DUMP stops at its end.
    put_file("LONG.TXT", std::string(3000, 'x'));
    EXPECT_EQ(disc_buffer("LONG.TXT", nullptr, 5000, 1), 0);
    EXPECT_TRUE(std::all_of(DUMP, DUMP + 1024, [](std::uint8_t b) { return b == 'x'; }));
    // Only the low 16 bits of the length count: 65536 + 2 reads 2 bytes.
    std::memset(DUMP, 0, sizeof DUMP);
    EXPECT_EQ(disc_buffer("LONG.TXT", nullptr, 65538, 1), 0);
    EXPECT_EQ(DUMP[1], 'x');
    EXPECT_EQ(DUMP[2], 0);

    put_file("OUT.TXT", "old content that is longer");
    // Mode 2 empties the file and writes the text, ignoring the length of 0; mode 1 above reads
    // into DUMP.
    EXPECT_EQ(disc_buffer("OUT.TXT", "new\ntext", 0, 2), 0);
    EXPECT_EQ(file_bytes("OUT.TXT"), "new\r\ntext");
    // A mode other than these two returns 0 without touching the file.
    EXPECT_EQ(disc_buffer("OUT.TXT", "other", 0, 3), 0);
    EXPECT_EQ(file_bytes("OUT.TXT"), "new\r\ntext");
    EXPECT_EQ(disc_buffer("NODIR\\OUT.TXT", "x", 0, 2), 1);
    // The stream object refuses a second open while it is open.
    Setup_files.open("HELD.TXT", dos::ios::out);
    // The refused open must come before any emptying of the file, as its old content is still
    // there below.
    EXPECT_EQ(disc_buffer("OUT.TXT", "x", 0, 2), 1);
    Setup_files.close();
    EXPECT_EQ(file_bytes("OUT.TXT"), "new\r\ntext");
    EXPECT_EQ(disc_buffer("OUT.TXT", "y", 0, 2), 0); // a later open clears the failure
    EXPECT_EQ(file_bytes("OUT.TXT"), "y");
}

TEST_F(Files, CheckFileExistGivesTheFirstAttributeBitInItsOrder) {
    put_file("PLAIN.TXT", "x");
    std::filesystem::create_directory("SUBDIR");
    struct Case {
        const char* path;
        int set; // -1: leave as it is
        std::int16_t code;
    };
    // Where two bits are set, the order decides: 0x21 gives 1 because 0x20 is tested before 0x01,
    // and 0x06 gives 3 because 0x02 comes before 0x04. A file with no bits gives 155, which
    // differs from the 255 for a missing one.
    const Case cases[] = {
        {"MISSING.TXT", -1, 255}, {"NODIR\\X.TXT", -1, 255}, {"Q:\\X.TXT", -1, 255},
        {"PLAIN.TXT", 0x20, 1},   {"PLAIN.TXT", 0x21, 1},    {"PLAIN.TXT", 0x01, 2},
        {"PLAIN.TXT", 0x02, 3},   {"PLAIN.TXT", 0x06, 3},    {"PLAIN.TXT", 0x04, 4},
        {"PLAIN.TXT", 0x00, 155}, {"SUBDIR", -1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SCOPED_TRACE(c.set);
        // The whole attribute byte is set each time, so a case does not depend on the one before
        // it.
        if (c.set >= 0) {
            ASSERT_EQ(dos::_dos_setfileattr(c.path, static_cast<unsigned>(c.set)), 0u);
        }
        EXPECT_EQ(H_check_file_exist(c.path), c.code);
    }
}

} // namespace
