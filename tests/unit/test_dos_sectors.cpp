// Sector drives: INT 25h and FAT volume labels on images made by mkfs.fat
// and mformat, and on the corpus images.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/mem.h"
#include "dos/stdlib.h"
#include "dosfs_test.h"

namespace {

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// INT 25h in the packet form into a buffer of the image; the carry flag
// and AX, and the bytes read.
struct Read {
    bool carry;
    std::uint16_t ax;
    std::vector<std::uint8_t> bytes;
};
Read absolute_read(int drive, std::uint32_t first, std::uint16_t count, std::uint16_t room = 4096) {
    const dos::far_ptr<std::uint8_t> buf = dos::malloc(room);
    const dos::far_ptr<std::uint8_t> packet = dos::malloc(10);
    dos::_fmemset(buf, 0xEE, room);
    const std::uint8_t p[10] = {
        static_cast<std::uint8_t>(first),       static_cast<std::uint8_t>(first >> 8),
        static_cast<std::uint8_t>(first >> 16), static_cast<std::uint8_t>(first >> 24),
        static_cast<std::uint8_t>(count),       static_cast<std::uint8_t>(count >> 8),
        static_cast<std::uint8_t>(buf.off),     static_cast<std::uint8_t>(buf.off >> 8),
        static_cast<std::uint8_t>(buf.seg),     static_cast<std::uint8_t>(buf.seg >> 8)};
    for (int i = 0; i < 10; ++i)
        packet[static_cast<std::uint16_t>(i)] = p[i];
    dos::REGS r{};
    dos::SREGS s{};
    r.h.al = static_cast<std::uint8_t>(drive);
    r.x.cx = 0xFFFF;
    r.x.bx = packet.off;
    s.ds = packet.seg;
    dos::int86x(0x25, &r, &r, &s);
    Read out{r.x.cflag != 0, r.x.ax, {}};
    for (std::uint16_t i = 0; i < room; ++i)
        out.bytes.push_back(buf[i]);
    dos::farfree(buf);
    dos::farfree(packet);
    return out;
}

std::string label(const char* drive) {
    dos::find_t f;
    std::string pattern = std::string(drive) + "\\*.*";
    return dos::_dos_findfirst(pattern.c_str(), 0x08, &f) == 0 ? f.name : "(none)";
}

} // namespace

TEST_F(DriveTest, AbsoluteReadOfImages) {
    const std::string img = (root / "fd.img").string();
    ASSERT_TRUE(run("mkfs.fat -C -i 1A2B3C4D -n MYLABEL " + img + " 1440"));
    ASSERT_TRUE(m->files.map(0, img));
    std::ifstream in(img, std::ios::binary);
    std::vector<std::uint8_t> want(1024);
    in.read(reinterpret_cast<char*>(want.data()), 1024);

    Read r = absolute_read(0, 0, 1);
    EXPECT_FALSE(r.carry);
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 512, r.bytes.begin()));
    EXPECT_EQ(r.bytes[512], 0xEE); // one sector of 512 bytes, nothing more
    r = absolute_read(0, 0, 2);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), r.bytes.begin()));
    EXPECT_EQ(label("A:"), "MYLABEL");

    // Past the end of the image; a file drive; an unmapped letter.
    r = absolute_read(0, 2880, 1);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x0408);
    r = absolute_read(3, 0, 1);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, 0x8002);
    EXPECT_TRUE(absolute_read(7, 0, 1).carry);
    // A count that does not fit its buffer's segment fails cleanly.
    EXPECT_TRUE(absolute_read(0, 0, 0x100).carry);

    // A file drive has a label only when one is given.
    EXPECT_EQ(label("D:"), "(none)");
    ASSERT_TRUE(m->files.map(3, root.string(), "Work Disk"));
    EXPECT_EQ(label("D:"), "Work Dis.k");
}

TEST_F(DriveTest, LabelsOfFatVolumes) {
    struct Case {
        std::string make;
        std::string label;
    } cases[] = {
        {"mkfs.fat -C -n FAT12VOL IMG 1440", "FAT12VOL"},
        {"mkfs.fat -C -F 16 -n 'MY DISK' IMG 20000", "MY DISK"},
        {"mkfs.fat -C -F 32 -n LONGLABEL1X IMG 70000", "LONGLABE.L1X"},
        {"mkfs.fat -C IMG 1440", "(none)"},
        {"dd if=/dev/zero of=IMG bs=1024 count=1440 && mformat -i IMG -f 1440 -v MTOOLS ::",
         "MTOOLS"},
    };
    for (const Case& c : cases) {
        const std::string img = (root / "v.img").string();
        std::filesystem::remove(img);
        std::string cmd = c.make;
        for (std::size_t at; (at = cmd.find("IMG")) != std::string::npos;)
            cmd.replace(at, 3, img);
        ASSERT_TRUE(run(cmd)) << cmd;
        ASSERT_TRUE(m->files.map(1, img));
        EXPECT_EQ(label("B:"), c.label) << c.make;
    }
}

TEST_F(DriveTest, LabelsOfCorpusImages) {
    const char* corpus = std::getenv("SUITE_CORPUS");
    if (!corpus || !std::filesystem::exists(std::string(corpus) + "/fat"))
        GTEST_SKIP() << "needs FAT images in " << (corpus ? corpus : "$SUITE_CORPUS") << "/fat"
                     << " (configure with -DSUITE_CORPUS_DIR=<folder with fat/>)";
    const std::string dir = std::string(corpus) + "/fat/";
    struct Case {
        std::string file;
        std::string label;
    } cases[] = {
        {"util-linux-fat.img", "TEST-FAT"},
        {"util-linux-small-fat32.img", "TESTVFAT"},
        {"util-linux-fat16_noheads.img.xz", "VTech 10.70"},
        {"util-linux-fat32_xp_label1.img.xz", "LABEL1"},
    };
    for (const Case& c : cases) {
        std::string img = dir + c.file;
        if (img.ends_with(".xz")) {
            const std::string out = (root / "x.img").string();
            ASSERT_TRUE(run("(xz -dc " + img + " > " + out + ")"));
            img = out;
        }
        ASSERT_TRUE(m->files.map(0, img));
        EXPECT_EQ(label("A:"), c.label) << c.file;
        EXPECT_FALSE(absolute_read(0, 0, 1).carry);
    }
}

TEST_F(DriveTest, ImagesThatLieOrEndEarly) {
    // Smaller than a sector, nonsense in the boot sector, a looping FAT32
    // root chain: reads give what is there, labels nothing, and nothing
    // reads out of bounds.
    const std::string img = (root / "bad.img").string();
    std::ofstream(img, std::ios::binary) << std::string(100, 'x');
    ASSERT_TRUE(m->files.map(0, img));
    Read r = absolute_read(0, 0, 1);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.bytes[99], 'x');
    EXPECT_EQ(r.bytes[100], 0);
    EXPECT_EQ(label("A:"), "(none)");

    std::vector<std::uint8_t> boot(512 * 8, 0);
    boot[0x0B] = 0x00, boot[0x0C] = 0x02; // 512 bytes a sector
    boot[0x0D] = 1, boot[0x0E] = 1, boot[0x10] = 1;
    boot[0x24] = 1;    // FAT32: one sector of FAT
    boot[0x2C] = 2;    // root at cluster 2
    boot[512 + 8] = 2; // cluster 2 leads to itself
    std::ofstream(img, std::ios::binary)
        .write(reinterpret_cast<const char*>(boot.data()), boot.size());
    ASSERT_TRUE(m->files.map(0, img));
    EXPECT_EQ(label("A:"), "(none)");
    boot[0x0B] = 0x00, boot[0x0C] = 0x10; // 4096-byte sectors
    std::ofstream(img, std::ios::binary)
        .write(reinterpret_cast<const char*>(boot.data()), boot.size());
    ASSERT_TRUE(m->files.map(0, img));
    r = absolute_read(0, 0, 1, 8192);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.bytes[4096], 0xEE);
}
