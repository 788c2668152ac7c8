// Searches read the entries after the one they give ahead: what a program
// or its child changes is seen at once, another process's change within
// the bound, and the records are those of a search that reads each entry
// at its own call.
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "dos/dir.h"
#include "dos/drives.h"
#include "dos/process.h"
#include "dos/read_ahead.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "dosfs_test.h"

namespace {

using hostpc::dosfs::kReadAheadBound;

std::string numbered(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    return name;
}

class ReadAheadTest : public DriveTest {
  protected:
    static constexpr int kFiles = 300;
    void SetUp() override {
        DriveTest::SetUp();
        for (int i = 0; i < kFiles; ++i)
            file(numbered(i), "x");
    }
    void TearDown() override {
        hostpc::dosfs::set_read_ahead(true);
        DriveTest::TearDown();
    }
    // Starts a search of every file, takes the first two entries (the
    // second starts the read-ahead) and lets the reads end.
    void begin(dos::ffblk& f) {
        ASSERT_EQ(dos::findfirst("*.*", &f, 0x37), 0);
        ASSERT_EQ(dos::findnext(&f), 0);
        m->files.read_ahead.settle();
    }
    // Goes on to the entry called name; false if the search ends first.
    static bool go_to(dos::ffblk& f, const std::string& name) {
        while (dos::findnext(&f) == 0)
            if (name == f.ff_name) return true;
        return false;
    }
};

TEST_F(ReadAheadTest, ReadsAheadAndSeesTheProgramsOwnChanges) {
    dos::ffblk f;
    begin(f);
    EXPECT_GT(m->files.read_ahead.taken(), 0u) << "nothing was read ahead";

    // A file written through a stream, and attributes set, after the
    // entries were read ahead.
    dos::FILE* out = dos::fopen("F010.DAT", "wb");
    ASSERT_NE(out, nullptr);
    dos::fputs("twelve bytes", out);
    ASSERT_EQ(dos::fclose(out), 0);
    ASSERT_EQ(dos::_dos_setfileattr("F020.DAT", 0x22), 0u);
    ASSERT_TRUE(go_to(f, "F010.DAT"));
    EXPECT_EQ(std::uint32_t{f.ff_fsize}, 12u);
    ASSERT_TRUE(go_to(f, "F020.DAT"));
    EXPECT_EQ(f.ff_attrib, 0x22);

    // The same far into the listing, in a later window.
    m->files.read_ahead.settle();
    ASSERT_EQ(dos::_dos_setfileattr("F290.DAT", 0x01), 0u);
    ASSERT_TRUE(go_to(f, "F290.DAT"));
    EXPECT_EQ(f.ff_attrib, 0x01);

    // A search without the hidden bit leaves out the file made hidden.
    begin(f);
    ASSERT_EQ(dos::_dos_setfileattr("F030.DAT", 0x02), 0u);
    std::vector<std::string> seen;
    dos::ffblk g;
    for (int rc = dos::findfirst("F0*.DAT", &g, 0); rc == 0; rc = dos::findnext(&g))
        seen.push_back(g.ff_name);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "F030.DAT"), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "F020.DAT"), 0);
    EXPECT_EQ(seen.size(), 98u);
}

TEST_F(ReadAheadTest, SeesAChildsChangesAndOthersWithinTheBound) {
    // A child that appends to the file it is given.
    const std::filesystem::path bin = root / "BIN";
    std::filesystem::create_directory(bin);
    { std::ofstream(bin / "grow") << "#!/bin/sh\nprintf 'grown' >> \"$1\"\n"; }
    std::filesystem::permissions(bin / "grow", std::filesystem::perms::owner_all);
    dos::putenv(("PATH=" + bin.string()).c_str());

    dos::ffblk f;
    begin(f);
    const std::uint64_t before = hostpc::dosfs::change_generation();
    ASSERT_EQ(dos::spawnlp(dos::P_WAIT, "grow", "grow", "F040.DAT", nullptr), 0);
    // However quick the child, what was read before it is not handed out.
    EXPECT_NE(hostpc::dosfs::change_generation(), before);
    ASSERT_TRUE(go_to(f, "F040.DAT"));
    EXPECT_EQ(std::uint32_t{f.ff_fsize}, 6u);

    // Another process's changes (here the host's own calls) show once the
    // bound has passed since the entries were read.
    m->files.read_ahead.settle();
    std::ofstream(root / "F050.DAT", std::ios::app) << "more";
    setxattr((root / "F051.DAT").c_str(), "user.DOSATTRIB", "0x24", 4, 0);
    std::this_thread::sleep_for(kReadAheadBound + std::chrono::milliseconds(5));
    ASSERT_TRUE(go_to(f, "F050.DAT"));
    EXPECT_EQ(std::uint32_t{f.ff_fsize}, 5u);
    ASSERT_EQ(dos::findnext(&f), 0);
    EXPECT_STREQ(f.ff_name, "F051.DAT");
    EXPECT_EQ(f.ff_attrib, 0x24);
}

// Every record of a listing with the read-ahead on and off, byte for byte:
// hidden, system and read-only entries, directories, links inside and out
// of the drive, a file over 4 GiB.
TEST_F(ReadAheadTest, GivesTheRecordsOfReadingEachEntryAtItsCall) {
    file("hidden.txt");
    file("system.txt");
    file("ro.txt", "abc");
    file("big.bin");
    dir("Sub");
    dir("Sub.hid");
    setxattr((root / "hidden.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0);
    setxattr((root / "system.txt").c_str(), "user.DOSATTRIB", "0x24", 4, 0);
    setxattr((root / "Sub.hid").c_str(), "user.DOSATTRIB", "0x12", 4, 0);
    chmod((root / "ro.txt").c_str(), 0444);
    std::filesystem::resize_file(root / "big.bin", 5'000'000'000);
    std::filesystem::create_symlink("ro.txt", root / "link.txt");
    std::filesystem::create_symlink("/etc/hostname", root / "out.txt");
    std::filesystem::create_symlink("Sub", root / "linkdir");

    const auto records = [](const char* pattern, int attrib) {
        std::vector<std::string> out;
        dos::ffblk f;
        for (int rc = dos::findfirst(pattern, &f, attrib); rc == 0; rc = dos::findnext(&f))
            out.emplace_back(reinterpret_cast<const char*>(&f), sizeof f);
        return out;
    };
    for (const auto& [pattern, attrib] :
         {std::pair{"*.*", 0x37}, {"*.*", 0}, {"*.*", 0x10}, {"F1*.*", 0x06}, {"SUB\\*.*", 0x37}}) {
        hostpc::dosfs::set_read_ahead(true);
        const auto ahead = records(pattern, attrib);
        hostpc::dosfs::set_read_ahead(false);
        const auto each = records(pattern, attrib);
        EXPECT_EQ(ahead, each) << pattern << " " << attrib;
        EXPECT_FALSE(each.empty());
    }

    // Two searches of the directory with different patterns, taking turns.
    const auto interleaved = [] {
        std::vector<std::string> out;
        dos::ffblk a, b;
        int ra = dos::findfirst("*.*", &a, 0x37), rb = dos::findfirst("F1*.DAT", &b, 0);
        while (ra == 0 || rb == 0) {
            if (ra == 0) out.emplace_back(reinterpret_cast<const char*>(&a), sizeof a);
            if (rb == 0) out.emplace_back(reinterpret_cast<const char*>(&b), sizeof b);
            if (ra == 0) ra = dos::findnext(&a);
            if (rb == 0) rb = dos::findnext(&b);
        }
        return out;
    };
    hostpc::dosfs::set_read_ahead(true);
    const std::uint64_t before = m->files.read_ahead.taken();
    const auto ahead = interleaved();
    const std::uint64_t after = m->files.read_ahead.taken();
    EXPECT_GT(after, before) << "nothing was read ahead";
    hostpc::dosfs::set_read_ahead(false);
    EXPECT_EQ(ahead, interleaved());
    EXPECT_EQ(m->files.read_ahead.taken(), after) << "read ahead while switched off";
    EXPECT_EQ(ahead.size(), std::size_t{kFiles + 8 + 100});
}

} // namespace
