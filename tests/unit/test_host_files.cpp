// The files the platform reads and writes on its own (state file, CMOS
// image, screenshot): whatever a setting names, a program neither blocks,
// nor crashes, nor replaces what stands there unless it is a regular file.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "host/files.h"
#include "machine_test.h"
#include "runtime/state.h"

namespace {

namespace fs = std::filesystem;
using namespace hostpc;

class HostFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/hostfiles-XXXXXX";
        root = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string path(const char* name) const { return (root / name).string(); }
    std::string slurp(const char* name) const {
        std::ifstream in(root / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path root;
};

TEST_F(HostFiles, WritingReplacesOnlyARegularFile) {
    const std::string file = path("state.json"), link = path("link.json");
    std::ofstream(file) << "old";
    fs::create_symlink(file, link);
    EXPECT_TRUE(host_files::write(file, "new", "the test file"));
    EXPECT_EQ(slurp("state.json"), "new");
    EXPECT_TRUE(host_files::write(link, "newer", "the test file"));
    EXPECT_TRUE(fs::is_symlink(link)); // the file it leads to is replaced
    EXPECT_EQ(slurp("state.json"), "newer");
    EXPECT_TRUE(host_files::write(path("fresh.png"), "x", "the test file"));
    EXPECT_EQ(slurp("fresh.png"), "x");

    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(path("dir"));
    for (const char* name : {"fifo", "dir"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(host_files::write(path(name), "x", "the test file")) << name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not a regular file"),
                  std::string::npos);
    }
    EXPECT_TRUE(fs::is_fifo(path("fifo")));
    EXPECT_TRUE(fs::is_directory(path("dir")));
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(HostFiles, AReplacementIsSeenOnlyWhenCommittedWhole) {
    std::ofstream(path("old.txt")) << "old";
    const int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        host_files::Replacement abandoned(dir, "old.txt", 0644);
        ASSERT_GE(abandoned.fd(), 0);
        EXPECT_TRUE(host_files::write_all(abandoned.fd(), "half", 4));
    } // not committed: as if the copy had failed
    EXPECT_EQ(slurp("old.txt"), "old");
    {
        host_files::Replacement fresh(dir, "new.txt", 0644);
        EXPECT_TRUE(host_files::write_all(fresh.fd(), "new", 3));
        EXPECT_EQ(entries(), std::vector<std::string>{"old.txt"}); // no name before the commit
        EXPECT_TRUE(fresh.commit());
    }
    {
        host_files::Replacement over(dir, "old.txt", 0600);
        EXPECT_TRUE(host_files::write_all(over.fd(), "newer", 5));
        EXPECT_EQ(slurp("old.txt"), "old");
        EXPECT_TRUE(over.commit());
    }
    ::close(dir);
    EXPECT_EQ(slurp("new.txt"), "new");
    EXPECT_EQ(slurp("old.txt"), "newer");
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.txt", "old.txt"}));
}

TEST_F(HostFiles, ACharacterDeviceIsWrittenInPlace) {
    // Devices of their own, as /dev/null and /dev/full are (1,3 and 1,7):
    // making them needs root and a file system that allows devices.
    const std::string null = path("null"), full = path("full");
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 || access(null.c_str(), W_OK) != 0)
        GTEST_SKIP() << "cannot make device nodes here (not root, or a nodev file system)";
    EXPECT_TRUE(host_files::write(null, "discarded", "the test file"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host_files::write(full, "x", "the test file"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be written"), std::string::npos);
    for (const std::string& dev : {null, full}) {
        struct stat st {};
        ASSERT_EQ(stat(dev.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << dev;
    }
    EXPECT_EQ(host_files::read(null, 100, "the test file"), std::string());
}

TEST_F(HostFiles, ReadingIsBoundedAndNeverBlocks) {
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0); // no writer: an open would wait for one
    std::ofstream(path("big")) << std::string(101, 'x');
    std::ofstream(path("small")) << "abc";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host_files::read(path("fifo"), 100, "the test file"));
    EXPECT_FALSE(host_files::read(path("big"), 100, "the test file"));
    EXPECT_FALSE(host_files::read(root.string(), 100, "the test file"));
    const std::string notes = testing::internal::GetCapturedStderr();
    EXPECT_NE(notes.find("fifo is not a regular file; ignored"), std::string::npos) << notes;
    EXPECT_NE(notes.find("big is too large; ignored"), std::string::npos) << notes;
    EXPECT_EQ(host_files::read(path("small"), 100, "the test file"), "abc");
    EXPECT_FALSE(host_files::read(path("missing"), 100, "the test file"));
}

// A machine whose state file, CMOS image and screenshot are FIFOs starts,
// takes its screenshot and ends without waiting, and leaves them FIFOs.
TEST_F(HostFiles, SettingsNamingFifosNeitherBlockNorReplaceThem) {
    for (const char* name : {"state", "cmos", "shot"})
        ASSERT_EQ(mkfifo(path(name).c_str(), 0600), 0);
    Config c = Config::for_tests();
    c.state_file = path("state");
    c.cmos_file = path("cmos");
    c.screenshot = path("shot");
    testing::internal::CaptureStderr();
    Machine& m = boot(c);
    m.screenshot();
    m.shutdown();
    const std::string notes = testing::internal::GetCapturedStderr();
    for (const char* name : {"state", "cmos", "shot"}) {
        EXPECT_TRUE(fs::is_fifo(path(name))) << name;
        EXPECT_NE(notes.find(path(name)), std::string::npos) << notes;
    }
    boot(Config::for_tests());
}

TEST_F(HostFiles, DeeplyNestedOrHugeStateFilesAreIgnored) {
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    const std::string deep_object = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "{\"a\":";
        s += '1';
        return s + std::string(100000, '}');
    }();
    const std::string shallow =
        R"({"current_drive": "C", "cursor_shape": {"start": 1, "end": 2}, "x": [[[1]]]})";
    for (const std::string& text : {nested, deep_object, std::string(2 << 20, ' ') + "{}"}) {
        boot(Config::for_tests()); // the machine before writes its state at its end
        std::ofstream(path("state.json"), std::ios::trunc) << text;
        Config c = Config::for_tests();
        c.state_file = path("state.json");
        testing::internal::CaptureStderr();
        Machine& m = boot(c);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not used"), std::string::npos);
        EXPECT_EQ(*m.memory.at(0x40, 0x61), 6); // the cursor's start line keeps its default
    }
    // Numbers that are no cursor line: a fraction, or one of any size.
    for (const char* start :
         {"6.4e87", "-1e300", "1.5", "99999999999999999999", "-9223372036854775809"}) {
        boot(Config::for_tests());
        std::ofstream(path("state.json"), std::ios::trunc)
            << R"({"cursor_shape": {"start": )" << start << R"(, "end": 7}})";
        Config c = Config::for_tests();
        c.state_file = path("state.json");
        Machine& m = boot(c);
        EXPECT_EQ(*m.memory.at(0x40, 0x61), 6) << start;
    }
    boot(Config::for_tests());
    std::ofstream(path("state.json"), std::ios::trunc) << shallow;
    Config c = Config::for_tests();
    c.state_file = path("state.json");
    Machine& m = boot(c);
    EXPECT_EQ(*m.memory.at(0x40, 0x61), 1);
    boot(Config::for_tests());
}

// A state file names a file the platform did not write (a document, a
// file of some other kind) or a link to nothing: the machine runs without
// it, says so once, and leaves what stands there as it is.
TEST_F(HostFiles, WhatIsNoStateFileIsNeverWritten) {
    struct Case {
        const char* name;
        std::string text; // empty: made below
        const char* why;
    } cases[] = {
        {"letter.txt", "Dear reader,\nthis is no state.\n", "cannot be read as JSON"},
        {"list.json", "[1, 2, 3]\n", "cannot be read as JSON"},
        {"big.json", "{\"x\": \"" + std::string(2 << 20, 'x') + "\"}", "is too large"},
        {"fifo", "", "is not a regular file"},
        {"dangling", "", "is a link that leads nowhere"},
    };
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_symlink(path("nowhere.json"), path("dangling"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.text.empty()) std::ofstream(path(c.name), std::ios::binary) << c.text;
        boot(Config::for_tests());
        Config config = Config::for_tests();
        config.state_file = path(c.name);
        testing::internal::CaptureStderr();
        Machine& m = boot(config);
        *m.memory.at(0x40, 0x61) = 0; // a cursor shape that would be kept
        m.shutdown();
        const std::string notes = testing::internal::GetCapturedStderr();
        EXPECT_EQ(notes, "hostpc: the state file " + path(c.name) + " " + c.why +
                             "; not used, and left as it is\n");
        if (!c.text.empty()) {
            EXPECT_EQ(slurp(c.name), c.text);
        }
    }
    EXPECT_TRUE(fs::is_fifo(path("fifo")));
    EXPECT_TRUE(fs::is_symlink(path("dangling")));
    EXPECT_FALSE(fs::exists(path("nowhere.json")));
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    // An empty file, and a JSON object, are state files: written at the end.
    for (const char* text : {"", "{\"video_mode\": 3}"}) {
        std::ofstream(path("state.json"), std::ios::trunc) << text;
        Config config = Config::for_tests();
        config.state_file = path("state.json");
        boot(config).shutdown();
        EXPECT_NE(slurp("state.json").find("cursor_shape"), std::string::npos) << text;
    }
    boot(Config::for_tests());
}

// A CMOS image that cannot be written is told once, not at every register
// written.
TEST_F(HostFiles, ACmosImageThatCannotBeWrittenIsToldOnce) {
    fs::create_directory(path("cmos"));
    Config config = Config::for_tests();
    config.cmos_file = path("cmos");
    testing::internal::CaptureStderr();
    Machine& m = boot(config);
    for (std::uint8_t reg : {0x20, 0x21, 0x22}) {
        m.cmos.write_register(reg, 0x55);
    }
    m.shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "hostpc: the CMOS image " + path("cmos") +
                                                          " is not a regular file; ignored\n" +
                                                          "hostpc: the CMOS image " + path("cmos") +
                                                          " is not a regular file; not written\n");
    boot(Config::for_tests());
}

// A current directory whose DOS name is code page 437 beyond ASCII: the
// state file (JSON, UTF-8) holds it in UTF-8, and the next program reads it
// back; writing it used to end the program with an exception.
TEST_F(HostFiles, StateFileKeepsDirectoriesOfCodePage437Names) {
    fs::create_directories(root / "drive" / "\xc3\xa9t\xc3\xa9");
    Config c = Config::for_tests();
    c.state_file = path("state.json");
    c.drive_paths[3] = (root / "drive").string();
    Machine& m = boot(c);
    ASSERT_TRUE(m.files.set_cwd(3, "\\\x82T\x82"));
    m.shutdown();
    std::ifstream in(path("state.json"));
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("\"D\": \"\\\\\xc3\xa9t\xc3\xa9\""), std::string::npos) << text;
    Machine& next = boot(c);
    EXPECT_EQ(next.files.dos_cwd(3), "\\\x82t\x82");
    boot(Config::for_tests());
}

} // namespace
