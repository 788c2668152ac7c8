// The DOS environment, the PATH search, system and spawnlp, the command
// interpreter's line splitting and prompt, and the archiver's time rule.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "TESSERA.h"
#include "dos/command_line.h"
#include "dos/dir.h"
#include "dos/dos_time.h"
#include "dos/env.h"
#include "dos/process.h"
#include "dos/stdlib.h"
#include "machine_test.h"
#include "runtime/c_runtime.h"
#include "runtime/children.h"
#include "runtime/handover.h"
#include "runtime/starter.h"

namespace fs = std::filesystem;
using namespace hostpc;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/procs-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
    // An executable script that records its arguments, one a line, in LOG.
    fs::path program(const std::string& name) const {
        const fs::path p = path / name;
        std::ofstream(p)
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$LOG\"\nexit 7\n";
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

class ProcessTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        c_runtime().environment.reset();
    }
    void TearDown() override { c_runtime().environment.reset(); }
};

} // namespace

TEST(CommandLine, SplitsOnBlanksAndTabsOnly) {
    const struct {
        const char* tail;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {" -u OLD.ZIP C:\\NEW.EXE", {"-u", "OLD.ZIP", "C:\\NEW.EXE"}},
        {"a\tb  c", {"a", "b", "c"}},
        // Quotes, variables, wildcards and shell characters are plain text.
        {"\"a b\" %PATH% *.ZIP $(x) `y`;z", {"\"a", "b\"", "%PATH%", "*.ZIP", "$(x)", "`y`;z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cmdline::split(c.tail), c.args) << c.tail;
}

TEST(CommandLine, CommandWordEndsWhereCommandComEndsIt) {
    const struct {
        const char* line;
        const char* name;
        const char* tail;
    } cases[] = {
        {"", "", ""},
        {"  dir", "dir", ""},
        {"DIR/W", "DIR", "/W"},
        {"pkzip -u OLD.ZIP NEW.EXE\r\n", "pkzip", " -u OLD.ZIP NEW.EXE"},
        {"set A=1", "set", " A=1"},
        {"echo;hello", "echo", ";hello"},
        {"cd..", "cd..", ""}, // the interpreter itself tells CD from its argument
    };
    for (const auto& c : cases) {
        const auto cmd = cmdline::parse(c.line);
        EXPECT_EQ(cmd.name, c.name) << c.line;
        EXPECT_EQ(cmd.tail, c.tail) << c.line;
    }
}

TEST(CommandLine, PromptCodes) {
    cmdline::PromptContext ctx;
    ctx.cwd = "C:\\WORK";
    ctx.version = "5.00";
    ctx.now.tm_hour = 9;
    ctx.now.tm_min = 5;
    ctx.now.tm_sec = 7;
    ctx.now.tm_year = 126;
    ctx.now.tm_mon = 2;
    ctx.now.tm_mday = 4;
    ctx.now.tm_wday = 3;
    const struct {
        const char* prompt;
        const char* shown;
    } cases[] = {
        {"$p$g", "C:\\WORK>"},
        {"$P$G", "C:\\WORK>"},
        {"Back to it$_$p$g", "Back to it\nC:\\WORK>"},
        {"$n$g", "C>"},
        {"$$ $q $l $b", "$ = < |"},
        {"$t", " 9:05:07.00"},
        {"$d", "Wed 03-04-2026"},
        {"$e[1m", "\x1b[1m"},
        {"a$xb$", "ab"}, // unknown codes and a lone $ show nothing
        {"$v", "5.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cmdline::expand_prompt(c.prompt, ctx), c.shown) << c.prompt;
}

TEST(DosTime, TwoSecondStepsRoundUp) {
    std::tm tm{};
    tm.tm_year = 100;
    tm.tm_mon = 5;
    tm.tm_mday = 15;
    tm.tm_hour = 13;
    tm.tm_min = 30;
    tm.tm_sec = 41;
    tm.tm_isdst = -1;
    const std::time_t odd = std::mktime(&tm);
    const std::uint32_t dos = dostime::from_host(odd);
    EXPECT_EQ(dostime::date_of(dos), (20 << 9) | (6 << 5) | 15);
    EXPECT_EQ(dostime::time_of(dos), (13 << 11) | (30 << 5) | 21); // 41 s rounds up to 42
    EXPECT_EQ(dostime::from_host(odd + 1), dos);                   // 42 s itself
    EXPECT_EQ(dostime::to_host(dos), odd + 1);
    EXPECT_EQ(dostime::from_host(0), (1u << 5 | 1u) << 16); // before 1980: the first DOS day

    // The archiver's rule: replace only when the entry is older in DOS units.
    EXPECT_FALSE(dostime::entry_is_older(dos, odd)); // same DOS time: up to date
    EXPECT_FALSE(dostime::entry_is_older(dos, odd + 1));
    EXPECT_TRUE(dostime::entry_is_older(dos, odd + 2));   // the file is two seconds newer
    EXPECT_FALSE(dostime::entry_is_older(dos, odd - 60)); // the entry is newer
}

TEST_F(ProcessTest, EnvironmentHasComspecAndProgramsDirLast) {
    const char* comspec = dos::getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr);
    EXPECT_EQ(std::string(comspec), std::string(dosenv::programs_dir()) + "/hostcmd");
    const auto entries = c_runtime().environment.path_entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), dosenv::programs_dir());

    EXPECT_EQ(dosenv::dos_path_from_host("/usr/bin:/bin"),
              "/usr/bin;/bin;" + std::string(dosenv::programs_dir()));
    EXPECT_EQ(dosenv::dos_path_from_host("C:\\BIN;D:\\TOOLS"),
              "C:\\BIN;D:\\TOOLS;" + std::string(dosenv::programs_dir()));
    const std::string already = "/usr/bin;" + std::string(dosenv::programs_dir());
    EXPECT_EQ(dosenv::dos_path_from_host(already), already);
    EXPECT_EQ(dosenv::dos_path_from_host(""), dosenv::programs_dir());
}

// Which programs a program runs: one of the build tree the build's, even
// with the suite installed; any other its own, then the installed ones.
TEST(ProgramsDir, TheBuildTreesProgramsRunTheBuildsAndOthersKeepTheirOwn) {
    const dosenv::ProgramsPlaces places{"/src/build",
                                        "/src/build/bin",
                                        "../libexec/tessera",
                                        {"/usr/local/libexec/tessera", "/usr/libexec/tessera"}};
    const std::vector<std::string> everywhere = {
        "/src/build/bin",       "/usr/local/libexec/tessera",
        "/usr/libexec/tessera", "/opt/t/libexec/tessera",
        "/home/u/bin",          "/src/build/tests/bin"};
    const struct {
        const char* self;
        std::vector<std::string> present; // the directories that hold the interpreter
        const char* found;
    } cases[] = {
        // In the build tree: the build's programs before anything installed.
        {"/src/build/tests/bin/shell_test", everywhere, "/src/build/bin"},
        {"/src/build/bin/vuepic", everywhere, "/src/build/bin"},
        {"/src/build/tests/./bin/../bin/shell_test", everywhere, "/src/build/bin"},
        {"/src/build/tests/bin/shell_test",
         {"/src/build/tests/bin", "/usr/libexec/tessera"},
         "/src/build/tests/bin"}, // the build's not there: as any other program
        // Beside the tree, not in it.
        {"/src/build2/bin/vuepic", everywhere, "/usr/local/libexec/tessera"},
        {"/src/buil/bin/x", {"/src/build/bin", "/usr/libexec/tessera"}, "/usr/libexec/tessera"},
        // Installed: the helpers beside its bin/, wherever the prefix moved.
        {"/opt/t/bin/vuepic", everywhere, "/opt/t/libexec/tessera"},
        {"/usr/bin/vuepic", {"/usr/libexec/tessera"}, "/usr/libexec/tessera"},
        // A user's own program: its own directory, then the installed suite.
        {"/home/u/bin/game", everywhere, "/home/u/bin"},
        {"/home/u/game", everywhere, "/usr/local/libexec/tessera"},
        {"/home/u/game", {"/usr/libexec/tessera"}, "/usr/libexec/tessera"},
        // Nowhere, or no executable known: the build's.
        {"/home/u/game", {}, "/src/build/bin"},
        {"", everywhere, "/usr/local/libexec/tessera"},
    };
    for (const auto& c : cases) {
        const auto has = [&](const std::string& dir) {
            return std::find(c.present.begin(), c.present.end(), dir) != c.present.end();
        };
        EXPECT_EQ(dosenv::choose_programs_dir(c.self, places, has), c.found) << c.self;
    }
}

TEST_F(ProcessTest, PutenvReplacesAndRemoves) {
    EXPECT_EQ(dos::putenv("PROMPT=$n$g"), 0);
    EXPECT_STREQ(dos::getenv("PROMPT"), "$n$g");
    EXPECT_EQ(dos::putenv("PROMPT=two"), 0);
    EXPECT_STREQ(dos::getenv("PROMPT"), "two");
    EXPECT_EQ(dos::putenv("PROMPT="), 0);
    EXPECT_EQ(dos::getenv("PROMPT"), nullptr);
    EXPECT_EQ(dos::putenv("NOEQUALS"), -1);
    EXPECT_EQ(std::getenv("PROMPT") == nullptr || std::string(std::getenv("PROMPT")) != "two", true)
        << "the host environment is not touched";
}

TEST_F(ProcessTest, TheEnvironmentHoldsNoMoreThanDos) {
    ASSERT_LT(c_runtime().environment.size() + 8, dosenv::kMaxEnvironment)
        << "the host's environment is too large";
    const std::size_t room = dosenv::kMaxEnvironment - c_runtime().environment.size();
    // "BIG=" and the value and its zero fill it to the last byte; one more does not fit.
    const std::string fits = "BIG=" + std::string(room - 5, 'x');
    EXPECT_EQ(dos::putenv(fits.c_str()), 0);
    EXPECT_EQ(c_runtime().environment.size(), dosenv::kMaxEnvironment);
    EXPECT_EQ(dos::putenv("ONE=1"), -1);
    EXPECT_EQ(dos::getenv("ONE"), nullptr);
    EXPECT_EQ(dos::putenv((fits + "y").c_str()), -1);
    EXPECT_EQ(std::string(dos::getenv("BIG")).size(), room - 5); // kept as it was
    // What makes it no larger is taken: the same size, smaller, removed.
    EXPECT_EQ(dos::putenv(("BIG=" + std::string(room - 5, 'z')).c_str()), 0);
    EXPECT_EQ(dos::putenv("BIG=small"), 0);
    EXPECT_EQ(dos::putenv("ONE=1"), 0);
    EXPECT_EQ(dos::putenv("BIG="), 0);
    EXPECT_EQ(dos::getenv("BIG"), nullptr);
}

TEST_F(ProcessTest, PathSearchTakesTheFirstMatchInOrder) {
    m->config.host_programs = true; // the host directories here are outside every drive
    TempDir a, b;
    b.program("tool");
    a.program("tool.exe");
    dos::putenv(("PATH=" + b.path.string() + ";" + a.path.string()).c_str());
    auto found = process::find_program("TOOL");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->host_path, (b.path / "tool").string()); // a bare name first, in lower case
    dos::putenv(("PATH=" + a.path.string() + ";" + b.path.string()).c_str());
    found = process::find_program("tool");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->host_path,
              (a.path / "tool.exe").string()); // NAME.EXE in an earlier entry wins
    EXPECT_FALSE(process::find_program("missing"));

    // A file without the execute permission is no program.
    std::ofstream(b.path / "plain") << "x";
    EXPECT_FALSE(process::find_program("plain"));
}

TEST_F(ProcessTest, SystemRunsTheInterpreterWithSlashC) {
    TempDir d;
    const auto shell = d.program("shell");
    const std::string log = (d.path / "log").string();
    setenv("LOG", log.c_str(), 1);
    c_runtime().environment.reset();
    dos::putenv(("COMSPEC=" + shell.string()).c_str());
    // The command reaches the interpreter whole, as one text: no host shell sees it.
    EXPECT_EQ(dos::system("pkzip -u X;TOUCH~1.ZIP $(touch pwned) `id` NEW.EXE"),
              0); // exit code 7 is not seen
    EXPECT_EQ(d.read("log"), "/c\npkzip -u X;TOUCH~1.ZIP $(touch pwned) `id` NEW.EXE\n");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_NE(dos::system(nullptr), 0);

    // spawnlp passes the arguments as they are and gives the exit code.
    m->config.host_programs = true; // d is outside every drive
    dos::putenv(("PATH=" + d.path.string()).c_str());
    EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "SHELL", "SHELL", "a b", "$HOME", nullptr), 7);
    EXPECT_EQ(d.read("log"), "a b\n$HOME\n");
    EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "nothere", "nothere", nullptr), -1);
    unsetenv("LOG");
}

TEST_F(ProcessTest, BareNamesAreFoundInsideTheDrivesAndAmongTheSuitesOwn) {
    TempDir outside, drive;
    outside.program("tool");
    fs::create_directory(drive.path / "bin");
    drive.program("bin/intool");
    ASSERT_TRUE(m->files.map(3, drive.path.string())); // D:
    const std::string programs(dosenv::programs_dir());
    // (PATH, name, where it is found: "" for nowhere)
    const struct {
        std::string path;
        const char* name;
        std::string found;
    } cases[] = {
        // Host directories outside every drive: the host's own programs too.
        {outside.path.string(), "TOOL", ""},
        {outside.path.string(), "tool", ""},
        {"/usr/bin;/bin", "SH", ""},
        {"/usr/bin;/bin", "cat", ""},
        // A host directory inside a drive is that drive's directory, as a DOS one is.
        {(drive.path / "bin").string(), "INTOOL", (drive.path / "bin/intool").string()},
        {"D:\\BIN", "intool", (drive.path / "bin/intool").string()},
        {"/usr/bin;D:\\BIN", "INTOOL", (drive.path / "bin/intool").string()},
        // The suite's own programs, in their directory outside the drives.
        {"/usr/bin;" + programs, "hostcmd", programs + "/hostcmd"},
        {"/usr/bin;" + programs, "PKZIP", programs + "/pkzip"},
    };
    for (const auto& c : cases) {
        dos::putenv(("PATH=" + c.path).c_str());
        const auto p = process::find_program(c.name, true);
        EXPECT_EQ(p ? p->host_path : "", c.found) << c.path << " " << c.name;
    }
    dos::putenv(("PATH=" + outside.path.string()).c_str());
    EXPECT_EQ(dos::spawnlp(dos::P_WAIT, "TOOL", "TOOL", nullptr), -1);
    // HOSTPC_HOST_PROGRAMS lets the host's directories in.
    m->config.host_programs = true;
    const auto p = process::find_program("TOOL");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->host_path, (outside.path / "tool").string());
}

TEST_F(ProcessTest, ChildGetsTheDriveMapOnlyWhereItDiffersFromItsDefault) {
    TempDir d;
    const fs::path script = d.path / "drives";
    std::ofstream(script)
        << "#!/bin/sh\n/usr/bin/env | /usr/bin/grep '^HOSTPC_DRIVE_' | /usr/bin/sort > \"$LOG\"\n";
    fs::permissions(script, fs::perms::owner_all);
    // The host gave E:, which this machine does not have: the child is told
    // so; C: always goes along; other unmapped drives are left out.
    setenv("HOSTPC_DRIVE_E", "/nonexistent", 1);
    setenv("LOG", (d.path / "log").c_str(), 1);
    c_runtime().environment.reset();
    EXPECT_EQ(dos::spawnlp(dos::P_WAIT, script.c_str(), "drives", nullptr), 0);
    const std::string c = std::string("HOSTPC_DRIVE_C=") + fs::current_path().string() + "\n";
    EXPECT_EQ(d.read("log").substr(0, c.size()), c);
    EXPECT_EQ(d.read("log").substr(c.size()), "HOSTPC_DRIVE_E=\n");
    unsetenv("HOSTPC_DRIVE_E");
    unsetenv("LOG");
}

TEST_F(ProcessTest, SystemRefusals) {
    TempDir d;
    dos::putenv(("COMSPEC=" + d.program("shell").string()).c_str());
    EXPECT_EQ(dos::system(std::string(124, 'x').c_str()), -1); // over 123 characters
    dos::putenv("LOG=/dev/null");
    EXPECT_EQ(dos::system(std::string(123, 'x').c_str()), 0);
    dos::putenv("COMSPEC=/nonexistent/interpreter");
    EXPECT_EQ(dos::system("ver"), -1); // cannot be started
    const fs::path junk = d.path / "junk";
    std::ofstream(junk) << "\x7f\x01 no program\n";
    fs::permissions(junk, fs::perms::owner_all);
    dos::putenv(("COMSPEC=" + junk.string()).c_str());
    errno = 0;
    EXPECT_EQ(dos::system("ver"), -1); // found, but the host cannot run it
    EXPECT_EQ(errno, ENOEXEC);
    dos::putenv("COMSPEC=");
    EXPECT_EQ(dos::system("ver"), -1); // not set
    EXPECT_EQ(dos::system(nullptr), 0);
}

// A program started by a program is loaded above it, as on DOS: the count
// travels with the machine, and past what the machine holds a start fails
// for want of memory, with nothing run.
TEST_F(ProcessTest, StartsPastTheMachinesMemoryFailAsDosFailsThem) {
    TempDir d;
    // The child keeps the machine it was handed, to be looked at here.
    const fs::path child = d.path / "child";
    std::ofstream(child) << "#!/bin/sh\n/bin/cp \"$HOSTPC_DOS_MACHINE\" \"$KEEP\"\n";
    fs::permissions(child, fs::perms::owner_all);
    const fs::path kept = d.path / "kept";
    dos::putenv(("KEEP=" + kept.string()).c_str());
    dos::putenv(("COMSPEC=" + child.string()).c_str());
    m->config.host_programs = true; // d is outside every drive
    dos::putenv(("PATH=" + d.path.string()).c_str());
    const struct {
        std::size_t loaded;
        bool starts;
    } cases[] = {{1, true}, {process::kMaxPrograms - 1, true}, {process::kMaxPrograms, false}};
    std::vector<std::pair<std::size_t, std::string>> handed; // the count, the child's machine
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded);
        m->programs_loaded = c.loaded;
        for (int how = 0; how < 2; ++how) {
            fs::remove(kept);
            const int rc = how == 0 ? dos::system("ver")
                                    : dos::spawnlp(dos::P_WAIT, "CHILD", "CHILD", nullptr);
            EXPECT_EQ(rc, c.starts ? 0 : -1);
            if (!c.starts) {
                EXPECT_EQ(errno, ENOMEM);
            }
            EXPECT_EQ(fs::exists(kept), c.starts);
            EXPECT_EQ(m->programs_loaded, c.loaded); // the child's end frees its own
            if (c.starts) handed.emplace_back(c.loaded, d.read("kept"));
        }
    }
    ASSERT_EQ(handed.size(), 4u);
    for (const auto& [loaded, image] : handed) {
        m = &boot(Config::for_tests());
        ASSERT_TRUE(continue_machine(*m, image));
        EXPECT_EQ(m->programs_loaded, loaded + 1) << loaded;
    }
}

TEST_F(ProcessTest, ShellEscapeShowsTheCallersTextThenRestoresPrompt) {
    TempDir d;
    // The "interpreter" records the PROMPT it was given.
    const fs::path shell = d.path / "shell";
    std::ofstream(shell) << "#!/bin/sh\nprintf '%s' \"$PROMPT\" > \"$LOG\"\n";
    fs::permissions(shell, fs::perms::owner_all);
    dos::putenv(("COMSPEC=" + shell.string()).c_str());
    dos::putenv(("LOG=" + (d.path / "log").string()).c_str());
    for (const char* before : {"$n$g", static_cast<const char*>(nullptr)}) {
        if (before)
            dos::putenv((std::string("PROMPT=") + before).c_str());
        else
            dos::putenv("PROMPT=");
        tessera::Event_DOS_prompt("Type EXIT to return");
        EXPECT_EQ(d.read("log"), "Type EXIT to return$_$p$g");
        if (before)
            EXPECT_STREQ(dos::getenv("PROMPT"), before);
        else
            EXPECT_EQ(dos::getenv("PROMPT"), nullptr); // unset before, unset after
    }
}

// The machine a child continues: the image a parent hands over and takes back.
class MachineHandover : public MachineTest {
  protected:
    // Keys in every place they wait: the BIOS buffer (full), the host's
    // type-ahead behind it, and the script with its pauses.
    void give_keys() {
        for (int i = 0; i < 20; ++i)
            m->type(static_cast<std::uint16_t>(0x1E61 + i));
        m->key_script = KeyScript::parse("x 250ms F1 y");
    }
    std::vector<std::uint16_t> take_all() {
        std::vector<std::uint16_t> words;
        while (m->key_source_alive() || !m->keyboard.empty())
            words.push_back(*m->next_key(true, true));
        return words;
    }
};

TEST_F(MachineHandover, AChildGoesOnWithTheKeysWhereTheParentIs) {
    give_keys();
    EXPECT_EQ(m->next_key(true, true), 0x1E61); // the parent takes one
    const std::string image = machine_image(*m);
    const std::vector<std::uint16_t> want = take_all();
    ASSERT_EQ(want.size(), 22u);

    m = &boot(Config::for_tests());
    ASSERT_TRUE(continue_machine(*m, image));
    const std::int64_t t0 = m->clock.now_us();
    EXPECT_EQ(take_all(), want);
    EXPECT_EQ(m->clock.now_us() - t0, 250000); // the script's pause, as it was due
}

TEST_F(MachineHandover, AProgramCountsTheProgramsUnderItAndKeepsItsOwnPlace) {
    m->programs_loaded = 5;
    const std::string to_child = machine_image(*m);
    m = &boot(Config::for_tests());
    ASSERT_TRUE(continue_machine(*m, to_child));
    EXPECT_EQ(m->programs_loaded, 6u);
    // What the child hands back at its end leaves the parent where it was.
    const std::string back = machine_image(*m);
    m = &boot(Config::for_tests());
    m->programs_loaded = 5;
    ASSERT_TRUE(continue_machine(*m, back, Handing::back));
    EXPECT_EQ(m->programs_loaded, 5u);
    // A count no machine can hold is no image.
    const std::size_t at = to_child.find("PROG") + 8;
    for (const std::uint16_t n : {0, static_cast<int>(process::kMaxPrograms) + 1, 0xFFFF}) {
        std::string bad = to_child;
        bad[at] = static_cast<char>(n & 0xFF);
        bad[at + 1] = static_cast<char>(n >> 8);
        EXPECT_FALSE(continue_machine(*m, bad)) << n;
        EXPECT_EQ(m->programs_loaded, 5u);
    }
}

TEST_F(MachineHandover, AChildThatChangedNothingLeavesTheFileAsItWasHanded) {
    give_keys();
    const std::string path = ::testing::TempDir() + "handover-" + std::to_string(::getpid());
    struct stat handed {
    }, now{};
    save_machine_file(*m, path, Handing::to_child);
    ASSERT_EQ(::stat(path.c_str(), &handed), 0);
    // The parent hands the same machine again: nothing is written.
    save_machine_file(*m, path, Handing::to_child);
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, handed.st_ino);
    // A child that took no key gives back what it was handed, unwritten.
    const std::size_t parents = m->programs_loaded;
    m = &boot(Config::for_tests());
    ASSERT_TRUE(load_machine_file(*m, path));
    EXPECT_EQ(m->programs_loaded, parents + 1);
    save_machine_file(*m, path, Handing::back);
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, handed.st_ino);
    // One that took a key gives back the rest: the parent finds it there.
    EXPECT_EQ(m->next_key(true, true), 0x1E61);
    save_machine_file(*m, path, Handing::back);
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, handed.st_ino);
    m = &boot(Config::for_tests());
    ASSERT_TRUE(load_machine_file(*m, path, Handing::back));
    EXPECT_EQ(m->next_key(true, true), 0x1E62);
    ::unlink(path.c_str());
}

TEST_F(MachineHandover, AnImageCutShortOrForeignChangesNothing) {
    give_keys();
    const std::string image = machine_image(*m);
    m = &boot(Config::for_tests());
    m->type(0x2E63);
    const std::string own = machine_image(*m);
    for (std::size_t n = 0; n < image.size(); n += 1 + n / 8) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(continue_machine(*m, std::string_view(image).substr(0, n)));
        EXPECT_EQ(machine_image(*m), own);
    }
    std::string foreign = image;
    foreign[0] = 'h';
    EXPECT_FALSE(continue_machine(*m, foreign));
    // A count beyond what a script may hold is no image.
    std::string huge = image;
    const std::size_t at = huge.find("KEYS") + 8;
    huge.replace(at, 4, "\xff\xff\xff\x7f", 4);
    EXPECT_FALSE(continue_machine(*m, huge));
    EXPECT_EQ(machine_image(*m), own);
    EXPECT_EQ(m->next_key(true, true), 0x2E63);
}

namespace {

// A program that serves starts (tests/programs/starts): each start after
// the first is a fork of its starter, and gets what an execve would give.
class StarterTest : public ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        setenv("LOG", log.c_str(), 1);
        c_runtime().environment.reset();
    }
    void TearDown() override {
        unsetenv("LOG");
        ProcessTest::TearDown();
    }
    int start(const std::string& path, std::vector<std::string> args) {
        args.insert(args.begin(), path);
        return process::run({path, path}, args);
    }
    // The lines of the child's report that begin with key and a blank,
    // without them.
    std::vector<std::string> report(const std::string& key) const {
        std::istringstream in(d.read("log"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(key + " ")) out.push_back(line.substr(key.size() + 1));
        return out;
    }
    std::string one(const std::string& key) const {
        const auto v = report(key);
        return v.size() == 1 ? v[0] : "(" + std::to_string(v.size()) + " lines)";
    }
    TempDir d;
    const std::string log = (d.path / "log").string();
    const std::string program = STARTS_TEST_PROGRAM;
};

} // namespace

TEST_F(StarterTest, EveryStartIsAForkOfOneStarterAndEndsAsItself) {
    ASSERT_TRUE(process::carries_mark(program, process::kStarterMark));
    const struct {
        std::vector<std::string> args;
        int rc;
    } cases[] = {
        {{"exit", "0"}, 0},
        {{"exit", "7"}, 7},
        {{"exit", "300"}, 300 & 0xFF},
        {{"signal", std::to_string(SIGTERM)}, 128 + SIGTERM},
        {{"exit", "0"}, 0},
    };
    std::string starter, last_pid;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(start(program, c.args), c.rc);
        const std::string ppid = one("ppid");
        // Its parent is the starter, the same for every start, not this process.
        EXPECT_NE(ppid, std::to_string(getpid()));
        if (starter.empty()) starter = ppid;
        EXPECT_EQ(ppid, starter);
        EXPECT_NE(one("pid"), last_pid); // a process of its own each time
        last_pid = one("pid");
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(report("argv"), argv);
        EXPECT_EQ(report("machine argv"), argv); // its own, not the starter's
    }
}

TEST_F(StarterTest, AForkHasWhatAnExecWouldHaveGivenIt) {
    ASSERT_EQ(start(program, {"exit", "0"}), 0); // the starter is there from now
    EXPECT_EQ(one("env PROBE"), "(none)");
    // Not the break the starter itself ignores (INT, QUIT), nor anything else.
    EXPECT_TRUE(report("ignored").empty()) << d.read("log");
    EXPECT_TRUE(report("blocked").empty());
    std::vector<std::string> handles = report("fd"); // those this process was given
    // What changes in this process after the starter was made.
    fs::create_directory(d.path / "sub");
    ASSERT_TRUE(m->files.map(3, d.path.string())); // D:
    ASSERT_EQ(dos::_chdrive(4), 0);
    ASSERT_EQ(dos::chdir("\\SUB"), 0);
    dos::putenv("PROBE=second");
    const int open_file = ::open((d.path / "sub").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(open_file, 0);
    ASSERT_EQ(::dup2(open_file, 37), 37);
    ::close(open_file);
    const int closed_on_exec = ::open(d.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::signal(SIGUSR1, SIG_IGN);
    sigset_t usr2, old;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, &old);
    EXPECT_EQ(start(program, {"exit", "3"}), 3);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::signal(SIGUSR1, SIG_DFL);
    ::close(37);
    ::close(closed_on_exec);
    EXPECT_NE(one("ppid"), std::to_string(getpid()));
    EXPECT_EQ(one("env PROBE"), "second");
    EXPECT_EQ(one("cwd"), (d.path / "sub").string());
    handles.push_back("37 " + (d.path / "sub").string());
    std::sort(handles.begin(), handles.end());
    std::vector<std::string> given = report("fd");
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, handles);
    EXPECT_EQ(report("ignored"), std::vector<std::string>{"USR1"});
    EXPECT_EQ(report("blocked"), std::vector<std::string>{"USR2"});
}

TEST_F(StarterTest, AProgramFileReplacedIsStartedAsTheNewFile) {
    const fs::path copy = d.path / "starts";
    fs::copy_file(program, copy);
    fs::permissions(copy, fs::perms::owner_all);
    ASSERT_EQ(start(copy.string(), {"exit", "5"}), 5);
    EXPECT_NE(one("ppid"), std::to_string(getpid()));
    // Another file at that name: the script of TempDir::program, which
    // logs its arguments and ends with 7.
    const fs::path script = d.program("script");
    fs::rename(script, copy);
    EXPECT_EQ(start(copy.string(), {"exit", "5"}), 7);
    EXPECT_EQ(d.read("log"), "exit\n5\n");
    // A program without the mark is executed as always.
    EXPECT_FALSE(process::carries_mark(copy.string(), process::kStarterMark));
}
