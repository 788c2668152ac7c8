// Find first and next over real host directories, and DOS text streams.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "dos/dir.h"
#include "dos/stdio.h"
#include "dosfs_test.h"

namespace {

// Every name a search gives, in order, with its attribute.
std::vector<std::string> names(const char* pattern, int attrib) {
    std::vector<std::string> out;
    dos::ffblk f;
    for (int rc = dos::findfirst(pattern, &f, attrib); rc == 0; rc = dos::findnext(&f))
        out.push_back(f.ff_name);
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST_F(DriveTest, FindKeepsDosAttributeRules) {
    file("a.txt", "12345");
    file("b.zip");
    file("hidden.txt");
    file("sys.txt");
    file("Read.txt");
    dir("Sub");
    dir("sub.zip");
    file("Sub/inner.zip");
    setxattr((root / "hidden.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0);
    setxattr((root / "sys.txt").c_str(), "user.DOSATTRIB", "0x24", 4, 0);
    setxattr((root / "Read.txt").c_str(), "user.DOSATTRIB", "0x21", 4, 0);

    EXPECT_EQ(names("*.*", 0), (V{"Read.txt", "a.txt", "b.zip"}));
    EXPECT_EQ(names("*.*", 0x10), (V{"Read.txt", "Sub", "a.txt", "b.zip", "sub.zip"}));
    EXPECT_EQ(names("*.*", 0x02), (V{"Read.txt", "a.txt", "b.zip", "hidden.txt"}));
    EXPECT_EQ(names("*.*", 0x37),
              (V{"Read.txt", "Sub", "a.txt", "b.zip", "hidden.txt", "sub.zip", "sys.txt"}));
    EXPECT_EQ(names("*.ZIP", 0x37), (V{"b.zip", "sub.zip"}));
    EXPECT_EQ(names("sub\\*.*", 0x10), (V{".", "..", "inner.zip"}));
    EXPECT_EQ(names("D:\\SUB\\*.ZIP", 0), (V{"inner.zip"}));
    EXPECT_EQ(names("*.*", 0x08), V{}); // no label on a file drive unless one is given
    EXPECT_EQ(names("\\nothere\\*.*", 0x37), V{});

    dos::find_t t;
    ASSERT_EQ(dos::_dos_findfirst("A.TXT", 0, &t), 0u);
    EXPECT_EQ(std::uint32_t{t.size}, 5u); // packed fields are read by value
    EXPECT_EQ(t.attrib, 0x20);
    EXPECT_GT(std::uint16_t{t.wr_date}, (2020 - 1980) << 9);
    EXPECT_EQ(dos::_dos_findnext(&t), 18u);
    EXPECT_EQ(dos::_dos_findfirst("NONE.*", 0, &t), 18u);
    EXPECT_EQ(dos::_dos_findfirst("Q:\\*.*", 0, &t), 15u);
    ASSERT_EQ(dos::_dos_findfirst("SUB", 0x10, &t), 0u);
    EXPECT_EQ(t.attrib, 0x10);
}

TEST_F(DriveTest, SearchesNestAndInterleave) {
    for (const char* d : {"A", "B", "C"})
        for (const char* f : {"1.ZIP", "2.ZIP", "3.ZIP"})
            file(std::string(d) + "/" + f);
    // Fifty-one open searches, continued in turn, each in its own record.
    dos::ffblk levels[51];
    std::vector<std::string> seen[51];
    for (int i = 0; i < 51; ++i) {
        const char* pattern = i % 3 == 0 ? "A\\*.ZIP" : i % 3 == 1 ? "B\\*.*" : "\\*.*";
        ASSERT_EQ(dos::findfirst(pattern, &levels[i], 0x10), 0);
        seen[i].push_back(levels[i].ff_name);
    }
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 51; ++i)
            if (dos::findnext(&levels[i]) == 0) seen[i].push_back(levels[i].ff_name);
    EXPECT_EQ(seen[0], (V{"1.ZIP", "2.ZIP", "3.ZIP"}));
    EXPECT_EQ(seen[1], (V{".", "..", "1.ZIP", "2.ZIP", "3.ZIP"}));
    EXPECT_EQ(seen[50], (V{"A", "B", "C"}));
    // A record copied carries its search on; the original is untouched.
    dos::ffblk copy;
    ASSERT_EQ(dos::findfirst("\\*.*", &copy, 0x10), 0);
    dos::ffblk other = copy;
    ASSERT_EQ(dos::findnext(&other), 0);
    EXPECT_STREQ(other.ff_name, "B");
    ASSERT_EQ(dos::findnext(&copy), 0);
    EXPECT_STREQ(copy.ff_name, "B");
    // Searches hold nothing outside their records: many more leave the
    // machine's own bookkeeping as it was.
    const std::size_t dirs = m->files.search_dirs.size();
    for (int i = 0; i < 20000; ++i) {
        dos::ffblk f;
        dos::findfirst("A\\*.ZIP", &f, 0);
    }
    EXPECT_EQ(m->files.search_dirs.size(), dirs);
    // Nor many directories searched in turn, again and again: the
    // bookkeeping grows with the directories alone, and a record of the
    // first still searches its own.
    std::vector<dos::ffblk> first(300);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 300; ++i) {
            const int n = round == 1 ? 299 - i : i;
            char host[32], pattern[32], entry[16];
            std::snprintf(host, sizeof host, "M/D%03d/F%d.ZIP", n, n);
            std::snprintf(pattern, sizeof pattern, "M\\D%03d\\*.*", n);
            std::snprintf(entry, sizeof entry, "F%d.ZIP", n);
            if (round == 0) file(host);
            dos::ffblk f;
            ASSERT_EQ(dos::findfirst(pattern, &f, 0), 0) << pattern;
            EXPECT_STREQ(f.ff_name, entry);
            if (round == 0) first[static_cast<std::size_t>(n)] = f;
        }
    EXPECT_EQ(m->files.search_dirs.size(), dirs + 300);
    for (dos::ffblk& f : first)
        EXPECT_EQ(dos::findnext(&f), -1);
}

TEST_F(DriveTest, SearchSurvivesChangesBetweenCalls) {
    dir("Gone");
    for (const char* f : {"1", "2", "3"})
        file(std::string("Gone/") + f);
    dos::ffblk f;
    ASSERT_EQ(dos::findfirst("GONE\\*.*", &f, 0), 0);
    EXPECT_STREQ(f.ff_name, "1");
    std::filesystem::remove_all(root / "Gone");
    EXPECT_EQ(dos::findnext(&f), -1);
    EXPECT_EQ(dos::findnext(&f), -1);
    // A record that holds no search, or garbage, ends at once.
    std::memset(&f, 0, sizeof f);
    EXPECT_EQ(dos::findnext(&f), -1);
    std::memset(&f, 0x7F, sizeof f);
    EXPECT_EQ(dos::findnext(&f), -1);
    // Links out of the drive are not listed; links inside are.
    ASSERT_EQ(symlink("/etc", (root / "etc").c_str()), 0);
    file("real.txt", "abc");
    ASSERT_EQ(symlink("real.txt", (root / "link.txt").c_str()), 0);
    EXPECT_EQ(names("*.*", 0x37), (V{"link.txt", "real.txt"}));
}

// A search goes on in the directory it lists: renamed away, and another
// put in its place, each entry's size and attributes are those of the one
// file in the directory searched.
TEST_F(DriveTest, ASearchTakesEachEntryWholeFromTheDirectoryItLists) {
    file("S/A.TXT", "a");
    file("S/F.TXT", "x");
    setxattr((root / "S/F.TXT").c_str(), "user.DOSATTRIB", "0x22", 4, 0);
    dos::ffblk f;
    ASSERT_EQ(dos::findfirst("S\\*.*", &f, 0x27), 0);
    EXPECT_STREQ(f.ff_name, "A.TXT");
    std::filesystem::rename(root / "S", root / "S2");
    file("S/F.TXT", "other");
    ASSERT_EQ(dos::findnext(&f), 0);
    EXPECT_STREQ(f.ff_name, "F.TXT");
    EXPECT_EQ(std::uint32_t{f.ff_fsize}, 1u);
    EXPECT_EQ(f.ff_attrib, 0x22);
}

TEST_F(DriveTest, LinksBackToADirectoryOrItsAncestorsAreNoSubdirectories) {
    dir("Sub/Deep");
    dir("Other");
    file("Other/x.txt", "x");
    file("a.zip");
    for (const auto& [target, name] : {std::pair{".", "l1"},
                                       {".", "l2"},
                                       {"..", "Sub/up"},
                                       {"../Sub", "Sub/self"},
                                       {"../..", "Sub/Deep/top"},
                                       {"../Other", "Sub/other"},
                                       {"Sub/Deep", "deep"},
                                       {"../Sub", "Other/sub"}})
        ASSERT_EQ(symlink(target, (root / name).c_str()), 0) << name;
    // Only the links that lead elsewhere in the drive show, and resolve.
    EXPECT_EQ(names("*.*", 0x10), (V{"Other", "Sub", "a.zip", "deep"}));
    EXPECT_EQ(names("SUB\\*.*", 0x10), (V{".", "..", "Deep", "other"}));
    EXPECT_EQ(names("SUB\\DEEP\\*.*", 0x10), (V{".", ".."}));
    // Other/sub leads to Sub: listed in OTHER, but not in SUB\OTHER (a cycle).
    EXPECT_EQ(names("OTHER\\*.*", 0x10), (V{".", "..", "sub", "x.txt"}));
    EXPECT_EQ(names("SUB\\OTHER\\*.*", 0x10), (V{".", "..", "x.txt"}));
    EXPECT_EQ(names("L1\\*.*", 0x10), V{});
    EXPECT_EQ(names("SUB\\UP\\A.ZIP", 0), V{});
    EXPECT_EQ(names("DEEP\\*.*", 0x10), (V{".", ".."}));
    EXPECT_EQ(dos::fopen("L1\\A.ZIP", "rb"), nullptr);
    EXPECT_EQ(dos::fopen("SUB\\SELF\\DEEP\\TOP\\A.ZIP", "rb"), nullptr);
}

// The directories a DOS tree walk enters below the current directory, as
// UPDATE walks (attribute 10h exactly, no dot names), each as its path from
// the start; it gives up past limit directories.
static void walk(const std::string& at, std::vector<std::string>& entered, std::size_t limit) {
    dos::ffblk f;
    for (int rc = dos::findfirst("*.*", &f, 0x10); rc == 0 && entered.size() <= limit;
         rc = dos::findnext(&f)) {
        if (f.ff_attrib != 0x10 || f.ff_name[0] == '.' || dos::chdir(f.ff_name) != 0) continue;
        entered.push_back(at + f.ff_name);
        walk(at + f.ff_name + "\\", entered, limit);
        ASSERT_EQ(dos::chdir(".."), 0);
    }
}

TEST_F(DriveTest, LinksThatJoinAgainKeepAWalkToTheDirectoriesThereAre) {
    // L00 to L14 side by side; each level but the last holds two links to
    // the next (no cycle). Every way through the links is 2^14 paths.
    constexpr int kLevels = 14;
    auto level = [](int i) {
        char name[8];
        std::snprintf(name, sizeof name, "L%02d", i);
        return std::string(name);
    };
    for (int i = 0; i <= kLevels; ++i)
        dir(level(i));
    file(level(kLevels) + "/a.zip");
    for (int i = 0; i < kLevels; ++i)
        for (const char* name : {"A", "B"})
            ASSERT_EQ(symlink(("../" + level(i + 1)).c_str(), (root / level(i) / name).c_str()), 0);
    std::vector<std::string> entered;
    walk("", entered, 1000);
    // Each level, and each link from a level reached without a link.
    EXPECT_EQ(entered.size(), std::size_t{(kLevels + 1) + 2 * kLevels});
    EXPECT_NE(std::find(entered.begin(), entered.end(), "L13\\B"), entered.end());
    EXPECT_EQ(std::find(entered.begin(), entered.end(), "L00\\A\\A"), entered.end());
    // Through a link the directory shows what it holds, but no link of its own.
    EXPECT_EQ(names("L13\\A\\*.*", 0x10), (V{".", "..", "a.zip"}));
    EXPECT_EQ(names("L00\\A\\*.*", 0x10), (V{".", ".."}));
    EXPECT_EQ(names("L00\\*.*", 0x10), (V{".", "..", "A", "B"}));
    EXPECT_EQ(dos::chdir("L00\\A\\B"), -1);
    EXPECT_EQ(dos::fopen("L12\\A\\A\\A.ZIP", "rb"), nullptr);
    dos::FILE* f = dos::fopen("L13\\A\\A.ZIP", "rb");
    EXPECT_NE(f, nullptr);
    if (f) dos::fclose(f);
}

TEST_F(DriveTest, ADirectoryRenamedAwayAndAnotherRenamedInIsSeenAtOnce) {
    file("A/old.txt");
    file("X/new.txt");
    // Both last changed an hour ago: nothing says their listings are new.
    const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const char* d : {"A", "X", "."})
        ASSERT_EQ(utimensat(AT_FDCWD, (root / d).c_str(), past, 0), 0);
    for (int i = 0; i < 3; ++i) // looked at again and again, as a walk does
        EXPECT_EQ(names("A\\*.*", 0), V{"old.txt"});
    ASSERT_EQ(dos::chdir("A"), 0);
    ASSERT_EQ(dos::chdir(".."), 0);
    // Another process swaps the names; the directories keep their times.
    std::filesystem::rename(root / "A", root / "A2");
    std::filesystem::rename(root / "X", root / "A");
    EXPECT_EQ(names("A\\*.*", 0), V{"new.txt"});
    EXPECT_EQ(names("A2\\*.*", 0), V{"old.txt"});
    dos::FILE* f = dos::fopen("A\\NEW.TXT", "rb");
    EXPECT_NE(f, nullptr);
    if (f) dos::fclose(f);
    ASSERT_EQ(dos::chdir("A"), 0);
    EXPECT_EQ(names("*.TXT", 0), V{"new.txt"});
}

TEST_F(DriveTest, LongNamesAppearAsAliasesInEveryCall) {
    file("My Long Document.text", "data");
    file("my long document 2.text", "data2");
    EXPECT_EQ(names("*.*", 0), (V{"MYLONG~1.TEX", "MYLONG~2.TEX"}));
    dos::FILE* f = dos::fopen("mylong~2.tex", "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(dos::fread(buf, 1, 7, f), 5u);
    EXPECT_STREQ(buf, "data2");
    dos::fclose(f);
}

TEST_F(DriveTest, TextStreamsByteForByte) {
    // Written in text mode: LF becomes CR LF.
    dos::FILE* f = dos::fopen("OUT.TXT", "w");
    ASSERT_NE(f, nullptr);
    dos::fputs("one\ntwo\r\n", f);
    dos::fprintf(f, "%d\n", 3);
    dos::fclose(f);
    EXPECT_EQ(slurp("OUT.TXT"), "one\r\ntwo\r\r\n3\r\n");
    // Appended in binary: bytes as they are.
    f = dos::fopen("out.txt", "ab");
    dos::fwrite("x\ny", 1, 3, f);
    dos::fclose(f);
    EXPECT_EQ(slurp("OUT.TXT"), "one\r\ntwo\r\r\n3\r\nx\ny");

    // Read in text mode: every CR is dropped, Ctrl-Z ends the file.
    const std::pair<std::string, std::string> texts[] = {
        {"AB\r\nCD\rEF\n", "AB\nCDEF\n"},
        {"a\r\r\nb\r", "a\nb"},
        {"\r\r\r", ""},
        {"x\r\x1A\r\ny", "x"},
    };
    for (const auto& [bytes, text] : texts) {
        file("CR.TXT", bytes);
        f = dos::fopen("CR.TXT", "r");
        ASSERT_NE(f, nullptr);
        std::string got;
        for (int c; (c = dos::getc(f)) != EOF;)
            got += static_cast<char>(c);
        EXPECT_EQ(got, text) << testing::PrintToString(bytes);
        char block[32] = {};
        dos::fseek(f, 0, SEEK_SET);
        EXPECT_EQ(dos::fread(block, 1, sizeof block, f), text.size());
        EXPECT_EQ(std::string(block, text.size()), text);
        dos::fclose(f);
    }
    file("IN.TXT", std::string("a\r\nb\rc\n\x1A"
                               "after",
                               13));
    f = dos::fopen("IN.TXT", "rb");
    char line[32];
    ASSERT_NE(dos::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "a\r\n");
    EXPECT_EQ(dos::ftell(f), 3);
    dos::fseek(f, -5, SEEK_END);
    EXPECT_EQ(dos::getc(f), 'a');
    dos::fclose(f);
    // "r+" changes bytes in place.
    f = dos::fopen("IN.TXT", "r+");
    ASSERT_NE(f, nullptr);
    dos::fseek(f, 0, SEEK_SET);
    dos::fputc('Z', f);
    dos::fclose(f);
    EXPECT_EQ(slurp("IN.TXT")[0], 'Z');

    // Names outside the drive or of directories do not open.
    dir("Dir");
    EXPECT_EQ(dos::fopen("DIR", "r"), nullptr);
    EXPECT_EQ(dos::fopen("\\..\\x.txt", "w"), nullptr);
    EXPECT_EQ(dos::fopen("MISSING.TXT", "r"), nullptr);
    EXPECT_EQ(dos::fopen("bad<name.txt", "w"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(root / "bad<name.txt"));
}
