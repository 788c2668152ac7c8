// The machine's settings: the settings files and the environment over
// them, and the notes on names and values that are not understood.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "settings/config.h"

using hostpc::Config;

namespace {

class HostSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/settings-XXXXXX";
        dir = mkdtemp(tmpl);
        notes = std::tmpfile();
    }
    void TearDown() override {
        std::fclose(notes);
        std::filesystem::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    Config read(std::vector<std::string> files, std::vector<std::string> env) {
        env_ = std::move(env);
        std::vector<char*> pointers;
        for (std::string& e : env_)
            pointers.push_back(e.data());
        pointers.push_back(nullptr);
        hostpc::notes::Notes sink(notes);
        return Config::from_sources(files, pointers.data(), sink);
    }
    std::vector<std::string> said() {
        std::vector<std::string> lines;
        std::rewind(notes);
        char line[512];
        while (std::fgets(line, sizeof line, notes)) {
            lines.emplace_back(line);
            lines.back().pop_back();
        }
        return lines;
    }
    std::filesystem::path dir;
    std::FILE* notes = nullptr;
    std::vector<std::string> env_;
};

TEST_F(HostSettings, TheUsersFileOverridesTheSystemsAndTheEnvironmentBoth) {
    const std::string system = write("system.conf", "HOSTPC_VIDEO=window\n"
                                                    "HOSTPC_KEYS=a b\n"
                                                    "HOSTPC_DRIVE_D=/srv\n"
                                                    "HOSTPC_SPEED=300000\n");
    const std::string user = write("user.conf", "# mine\n"
                                                "\n"
                                                "  HOSTPC_VIDEO = terminal  \n"
                                                "HOSTPC_KEYS=\"5 Enter\"\n"
                                                "HOSTPC_DRIVE_C=\n");
    const Config c = read({system, user, (dir / "missing.conf").string()},
                          {"HOSTPC_VIDEO=none", "HOSTPC_VIDEO=window", "PATH=/bin"});
    EXPECT_EQ(c.video, hostpc::VideoFrontKind::none); // the environment's, and its first
    EXPECT_EQ(c.keys, "5 Enter");                     // the user's, without its quotes
    EXPECT_EQ(c.drive_paths[3], "/srv");              // the system's, not overridden
    EXPECT_EQ(c.drive_paths[2], "");                  // an empty value unmaps
    EXPECT_FALSE(c.drive_paths[4].has_value());
    EXPECT_EQ(c.speed, 300000u);
    EXPECT_TRUE(c.notes);
    EXPECT_EQ(said(), std::vector<std::string>{});
}

TEST_F(HostSettings, EachNameOrValueNotUnderstoodGetsOneNoteAndIsIgnored) {
    const std::string file = write("hostpc.conf", "HOSTPC_VIDEO=terminal\n"
                                                  "HOSTPC_VIDE=none\n"
                                                  "HOSTPC_CLOCK=slow\n"
                                                  "just words\n"
                                                  "HOSTPC_LABEL_d=DATA\n");
    const Config c = read({file}, {"HOSTPC_DRIVE_1=/mnt", "HOSTPC_VIDEO=tv", "HOSTPC_NOTES=0",
                                   "HOSTPC_SPEED=-5", "HOSTPC_DRIVE_1=/again"});
    EXPECT_EQ(c.video, hostpc::VideoFrontKind::terminal); // the file's stays
    EXPECT_EQ(c.clock, hostpc::Clock::Kind::real);
    EXPECT_EQ(c.speed, 0u);
    EXPECT_FALSE(c.notes);
    for (const auto& path : c.drive_paths)
        EXPECT_FALSE(path.has_value());
    const std::vector<std::string> expected = {
        "hostpc: " + file + ":2: HOSTPC_VIDE is no setting; it is ignored (see hostpc(7))",
        "hostpc: " + file + ":3: HOSTPC_CLOCK=slow is not understood; it is ignored",
        "hostpc: " + file + ":4: \"just words\" is no NAME=value setting; it is ignored",
        "hostpc: " + file +
            ":5: HOSTPC_LABEL_d is no setting; it is ignored (one per drive: HOSTPC_LABEL_A to "
            "HOSTPC_LABEL_Z)",
        "hostpc: HOSTPC_DRIVE_1 is no setting; it is ignored (one per drive: HOSTPC_DRIVE_A to "
        "HOSTPC_DRIVE_Z)",
        "hostpc: HOSTPC_VIDEO=tv is not understood; it is ignored",
        "hostpc: HOSTPC_SPEED=-5 is not understood; it is ignored",
    };
    EXPECT_EQ(said(), expected);
}

TEST_F(HostSettings, AProgramStartedByAProgramIsNotToldAgain) {
    const std::string file = write("hostpc.conf", "HOSTPC_VIDE=none\n");
    const Config c = read({file}, {"HOSTPC_DRIVE_1=/mnt", "HOSTPC_DOS_DRIVE=D"});
    EXPECT_TRUE(c.started_by_program);
    EXPECT_EQ(c.current_drive, 3);
    EXPECT_EQ(said(), std::vector<std::string>{});
}

// A file saved by an editor that marks UTF-8: its first line is a setting
// as any other. And a value that is not understood is shown as text, its
// control characters escaped, never sent to the terminal as they are.
TEST_F(HostSettings, AByteOrderMarkIsSkippedAndValuesAreShownEscaped) {
    const std::string file =
        write("hostpc.conf", "\xEF\xBB\xBFHOSTPC_KEYS=x\nHOSTPC_CLOCK=\x1b[2J\n");
    const Config c = read({file}, {"HOSTPC_NOTES=\x1b]0;title\x07"});
    EXPECT_EQ(c.keys, "x");
    const std::vector<std::string> expected = {
        "hostpc: " + file + ":2: HOSTPC_CLOCK=\\e[2J is not understood; it is ignored",
        "hostpc: HOSTPC_NOTES=\\e]0;title\\x07 is not understood; it is ignored",
    };
    EXPECT_EQ(said(), expected);
}

TEST_F(HostSettings, AFilesPathMayStartAtHome) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) GTEST_SKIP() << "no HOME";
    const std::string file = write("hostpc.conf", "HOSTPC_STATE=~/pc.json\nHOSTPC_KEYS=~\n");
    const Config c = read({file}, {});
    EXPECT_EQ(c.state_file, std::string(home) + "/pc.json");
    EXPECT_EQ(c.keys, "~");
}

// The system-wide file is the same for every program, wherever it lies (this
// one is in the build tree, neither the package's nor an install's).
TEST(HostSettingsFiles, TheSystemsThenTheUsersUnderXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    const std::vector<std::string> files = Config::settings_files();
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "/etc/tessera/hostpc.conf");
    EXPECT_EQ(files[1], "/cfg/tessera/hostpc.conf");
}

} // namespace

TEST_F(HostSettings, ASettingsFileThatIsNoRegularFileNeitherBlocksNorCounts) {
    const std::string fifo = (dir / "fifo.conf").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string file = write("hostpc.conf", "HOSTPC_KEYS=x\n");
    const Config c = read({fifo, file, dir.string()}, {});
    EXPECT_EQ(c.keys, "x");
    const std::vector<std::string> expected = {
        "hostpc: the settings file " + fifo + " is not a regular file; ignored",
        "hostpc: the settings file " + dir.string() + " is not a regular file; ignored",
    };
    EXPECT_EQ(said(), expected);
    // A program started by a program is not told again.
    const Config child = read({fifo}, {"HOSTPC_DOS_DRIVE=C"});
    EXPECT_TRUE(child.started_by_program);
    EXPECT_EQ(said(), expected);
}
