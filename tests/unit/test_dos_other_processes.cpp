// DOS sees every change to a drive at the next call that looks: the
// program's own, its child's, and another process's made while the program
// is between two calls (listing a directory, searching PATH, in the middle
// of a search).
#include <cstddef>
#include <fcntl.h>
#include <fstream>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "dos/dir.h"
#include "dos/drives.h"
#include "dos/listing.h"
#include "dos/process.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "dosfs_test.h"
#include "host/readable.h"

namespace {

std::string numbered(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    return name;
}

// A shell that lives beside the program for the whole test and runs one
// command line at a time in the drive's directory, saying when it is done.
class OtherProcess {
  public:
    explicit OtherProcess(const std::filesystem::path& dir) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            if (chdir(dir.c_str()) == 0) execl("/bin/sh", "sh", "-s", nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~OtherProcess() {
        close(to_);
        close(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // Runs line; true once the shell has run it and it succeeded.
    bool run(const std::string& line) {
        const std::string cmd = "{ " + line + "; } && echo ok || echo failed\n";
        if (write(to_, cmd.data(), cmd.size()) != static_cast<ssize_t>(cmd.size())) return false;
        std::string reply;
        char c;
        while (read(from_, &c, 1) == 1 && c != '\n')
            reply += c;
        return reply == "ok";
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

class OtherProcessesTest : public DriveTest {
  protected:
    static constexpr int kFiles = 300;
    void SetUp() override {
        DriveTest::SetUp();
        for (int i = 0; i < kFiles; ++i)
            file(numbered(i), "x");
    }
    // Goes on to the entry called name; false if the search ends first.
    static bool go_to(dos::ffblk& f, const std::string& name) {
        while (dos::findnext(&f) == 0)
            if (name == f.ff_name) return true;
        return false;
    }
    // The files a search with pattern finds, hidden and system ones too.
    static std::set<std::string> listing(const char* pattern) {
        std::set<std::string> names;
        dos::ffblk f;
        for (int rc = dos::findfirst(pattern, &f, 0x27); rc == 0; rc = dos::findnext(&f))
            names.insert(f.ff_name);
        return names;
    }
};

TEST_F(OtherProcessesTest, ASearchSeesTheProgramsAndItsChildsChanges) {
    dos::ffblk f;
    ASSERT_EQ(dos::findfirst("*.*", &f, 0x37), 0);
    // A file written through a stream, and attributes set, after the
    // search has begun.
    dos::FILE* out = dos::fopen("F010.DAT", "wb");
    ASSERT_NE(out, nullptr);
    dos::fputs("twelve bytes", out);
    ASSERT_EQ(dos::fclose(out), 0);
    ASSERT_EQ(dos::_dos_setfileattr("F020.DAT", 0x22), 0u);
    ASSERT_TRUE(go_to(f, "F010.DAT"));
    EXPECT_EQ(std::uint32_t{f.ff_fsize}, 12u);
    ASSERT_TRUE(go_to(f, "F020.DAT"));
    EXPECT_EQ(f.ff_attrib, 0x22);

    // A child that appends to the file it is given.
    const std::filesystem::path bin = root / "BIN";
    std::filesystem::create_directory(bin);
    { std::ofstream(bin / "grow") << "#!/bin/sh\nprintf 'grown' >> \"$1\"\n"; }
    std::filesystem::permissions(bin / "grow", std::filesystem::perms::owner_all);
    dos::putenv(("PATH=" + bin.string()).c_str());
    ASSERT_EQ(dos::spawnlp(dos::P_WAIT, "grow", "grow", "F040.DAT", nullptr), 0);
    ASSERT_TRUE(go_to(f, "F040.DAT"));
    EXPECT_EQ(std::uint32_t{f.ff_fsize}, 6u);
}

TEST_F(OtherProcessesTest, ASearchSeesAnotherProcesssChangesAtItsNextCall) {
    OtherProcess other(root);
    dos::ffblk f;
    ASSERT_EQ(dos::findfirst("*.*", &f, 0x37), 0);
    ASSERT_TRUE(go_to(f, "F100.DAT"));
    // Entries ahead of the search: grown, made hidden and system, removed.
    ASSERT_TRUE(
        other.run("printf more >> F101.DAT && setfattr -n user.DOSATTRIB -v '\"0x26\"' F102.DAT "
                  "&& rm F103.DAT"));
    ASSERT_EQ(dos::findnext(&f), 0);
    EXPECT_STREQ(f.ff_name, "F101.DAT");
    EXPECT_EQ(std::uint32_t{f.ff_fsize}, 5u);
    ASSERT_EQ(dos::findnext(&f), 0);
    EXPECT_STREQ(f.ff_name, "F102.DAT");
    EXPECT_EQ(f.ff_attrib, 0x26);
    ASSERT_EQ(dos::findnext(&f), 0);
    EXPECT_STREQ(f.ff_name, "F104.DAT");
    // And the next one, straight after a change.
    ASSERT_TRUE(other.run("printf longer > F105.DAT"));
    ASSERT_EQ(dos::findnext(&f), 0);
    EXPECT_EQ(std::uint32_t{f.ff_fsize}, 6u);
}

// A directory on PATH, listed and searched after each change another
// process makes there, each change straight after the call before.
TEST_F(OtherProcessesTest, ListingsAndThePathSearchSeeEachChangeAtTheNextCall) {
    dir("BIN");
    dos::putenv("PATH=D:\\BIN");
    OtherProcess other(root / "BIN");
    const auto tool = [](const char* name, int status) {
        return std::string("printf '#!/bin/sh\\nexit ") + std::to_string(status) + "\\n' > " +
               name + " && chmod +x " + name;
    };
    const auto run = [](const char* name) {
        return dos::spawnlp(dos::P_WAIT, name, name, nullptr);
    };
    using Names = std::set<std::string>;
    EXPECT_EQ(run("TOOL"), -1);
    EXPECT_EQ(listing("BIN\\*.*"), Names{});
    struct Step {
        std::string change;
        Names listed;
        int tool, run;
    };
    const Step steps[] = {
        {tool("TOOL.COM", 3), {"TOOL.COM"}, 3, -1},
        {tool("TOOL.EXE", 4), {"TOOL.COM", "TOOL.EXE"}, 3, -1}, // .COM comes first
        {"rm TOOL.COM", {"TOOL.EXE"}, 4, -1},
        {"mv TOOL.EXE RUN.EXE", {"RUN.EXE"}, -1, 4},
        {tool("tool.com", 5), {"RUN.EXE", "tool.com"}, 5, 4}, // DOS names keep the case
        {"rm RUN.EXE && mv tool.com run.com", {"run.com"}, -1, 5},
        {"rm run.com", {}, -1, -1},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(other.run(s.change)) << s.change;
        EXPECT_EQ(run("TOOL"), s.tool) << s.change;
        EXPECT_EQ(run("RUN"), s.run) << s.change;
        EXPECT_EQ(listing("BIN\\*.*"), s.listed) << s.change;
        // The other order: the listing first, then the search.
        ASSERT_TRUE(other.run("touch STAMP && rm STAMP"));
        EXPECT_EQ(listing("BIN\\*.*"), s.listed) << s.change;
        EXPECT_EQ(run("TOOL"), s.tool) << s.change;
    }
}

// A directory is watched only once it is looked at again and again: a
// program that lives a few milliseconds (the archiver UPDATE runs for each
// archive looks at its directory three times) makes no watch, whose end
// the kernel would have it wait for.
class ListingWatchTest : public DriveTest {};

TEST_F(ListingWatchTest, ADirectoryIsWatchedOnlyOnceLookedAtAgainAndAgain) {
    using hostpc::dosfs::Listings;
    // Changed long before it is read, so that a look may trust it.
    const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, root.c_str(), long_ago, 0), 0);
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Listings listings;
    int error = 0;
    const auto look = [&] {
        return listings.get(fd, root.string(), "", Listings::Fresh::checked, &error);
    };
    const auto read = look();
    ASSERT_TRUE(read);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(look(), read) << n;
        EXPECT_LT(read->watch, 0) << n;
    }
    for (int n = 4; n <= 10; ++n)
        EXPECT_EQ(look(), read) << n;
    EXPECT_GE(read->watch, 0); // where the file system tells of changes (/tmp does)
    ::close(fd);
}

// A look at a watched directory that no change has reached makes no
// system call where the host tells of news by memory. A child that is
// killed by any call that could ask the host for news (ioctl, read,
// io_uring_enter) looks again and again; asking at each call, the same
// child is killed at its first look.
TEST_F(ListingWatchTest, ALookThatFindsNoNewsMakesNoSystemCall) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the filter below is written for x86-64";
#else
    using hostpc::dosfs::Listings;
    using hostpc::host_files::Readiness;
    {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        hostpc::host_files::Readable probe;
        const bool tells = probe.watch(p[0]);
        probe.stop();
        ::close(p[0]);
        ::close(p[1]);
        if (!tells) GTEST_SKIP() << "this host tells of no news by memory";
    }
    const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, root.c_str(), long_ago, 0), 0);
    sock_filter asks[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_enter, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(asks)), asks};
    for (const Readiness news : {Readiness::automatic, Readiness::by_asking}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            Listings listings;
            listings.news = news;
            int error = 0;
            const auto look = [&] {
                Listings::Call call(listings);
                return listings.get(fd, root.string(), "", Listings::Fresh::checked, &error);
            };
            const auto read = look();
            for (int i = 0; i < 10; ++i)
                look(); // watched from the fourth look
            if (!read || read->watch < 0) _exit(2);
            if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
                _exit(3);
            for (int i = 0; i < 1000; ++i)
                if (look() != read) _exit(4);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (news == Readiness::automatic)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (WIFSIGNALED(status) ? "killed by a system call" : "ended with ")
                << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << status;
    }
#endif
}

// Round after round, a file that another process makes or removes in a
// watched directory is found, or not, by the very next DOS call.
TEST_F(OtherProcessesTest, EachOfManyChangesShowsAtTheVeryNextCall) {
    OtherProcess other(root);
    // The directory's time set back after each change, so that nothing
    // but its news tells of the next one once it is watched again.
    const std::string back = " && touch -d @1000000000 .";
    ASSERT_TRUE(other.run("true" + back));
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 6; ++i)
            listing("*.*"); // watched again
        const bool made = round % 2 == 0;
        ASSERT_TRUE(other.run((made ? "touch NEW.DAT" : "rm NEW.DAT") + back)) << round;
        dos::ffblk f;
        EXPECT_EQ(dos::findfirst("NEW.DAT", &f, 0x27), made ? 0 : -1) << round;
    }
}

// The directories on the way to the current one, changed by another
// process between two calls: each call finds the directories the names
// lead to now, however often it went through the old ones before.
TEST_F(OtherProcessesTest, TheCurrentDirectorysAncestorsAreTakenAsTheyAreNow) {
    OtherProcess other(root);
    file("A/B/C/old.txt");
    using Names = std::set<std::string>;
    struct Step {
        std::string change;
        Names here; // what the current directory D:\A\B\C holds then
        int up;     // chdir("..") from it
        int down;   // and chdir("C") from there
    };
    const Step steps[] = {
        // The middle directory renamed away and another made in its place.
        {"mv A/B A/B2 && mkdir -p A/B/C && touch A/B/C/new.txt", {"new.txt"}, 0, 0},
        // The top one, the same.
        {"mv A A2 && mkdir -p A/B/C && touch A/B/C/top.txt", {"top.txt"}, 0, 0},
        // A name on the way swapped with its neighbour's.
        {"mkdir -p A/X/C && touch A/X/C/x.txt && mv A/B A/Y && mv A/X A/B && mv A/Y A/X",
         {"x.txt"},
         0,
         0},
        // The current directory removed, then its parent.
        {"rm -r A/B/C", {}, 0, -1},
        {"rm -r A/B", {}, -1, -1},
    };
    for (const Step& s : steps) {
        dir("A/B/C");
        // Last changed an hour ago, so that nothing but a look tells of a change.
        const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        for (const char* d : {".", "A", "A/B", "A/B/C"})
            ASSERT_EQ(utimensat(AT_FDCWD, (root / d).c_str(), past, 0), 0);
        ASSERT_EQ(dos::chdir("\\A\\B\\C"), 0) << s.change;
        // Looked at again and again first, as a walk looks at them.
        for (int i = 0; i < 10; ++i)
            listing("*.*");
        ASSERT_TRUE(other.run(s.change)) << s.change;
        EXPECT_EQ(listing("*.*"), s.here) << s.change;
        EXPECT_EQ(dos::chdir(".."), s.up) << s.change;
        if (s.up == 0) {
            EXPECT_EQ(dos::chdir("C"), s.down) << s.change;
        }
    }
}

// More changes at once than the host keeps news of: what the lost news
// would have told (the way to the current directory removed) is seen all
// the same.
TEST_F(OtherProcessesTest, ChangesBeyondTheNewsTheHostKeepsAreSeen) {
    std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
    long limit = 0;
    if (!(limit_file >> limit) || limit > 100000)
        GTEST_SKIP() << "the host keeps news of " << limit << " changes (or says nothing)";
    OtherProcess other(root);
    file("A/B/C/old.txt");
    const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const char* d : {".", "A", "A/B", "A/B/C"})
        ASSERT_EQ(utimensat(AT_FDCWD, (root / d).c_str(), past, 0), 0);
    ASSERT_EQ(dos::chdir("\\A\\B\\C"), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(listing("*.*"), std::set<std::string>{"old.txt"});
    ASSERT_TRUE(other.run("cd A/B/C && seq " + std::to_string(limit + 1) +
                          " | xargs touch && cd ../../.. && rm -r A/B"));
    EXPECT_EQ(dos::chdir(".."), -1);
    EXPECT_EQ(dos::chdir("\\A\\B"), -1);
    EXPECT_EQ(listing("*.*"), std::set<std::string>{});
    EXPECT_EQ(dos::chdir("\\A"), 0);
}

// A walk: a search finds a directory, the program goes into it and lists
// it. Between the search and the listing another process changes the
// directory found, its parent or the way there: the listing is of what the
// name leads to then, however the walk took the directories before.
TEST_F(OtherProcessesTest, ADirectoryFoundIsListedAsItIsWhenTheWalkGoesIn) {
    OtherProcess other(root);
    using Names = std::set<std::string>;
    struct Step {
        std::string change;
        int in;     // chdir("X") from D:\A\B once the search has found X
        Names here; // what X holds then
    };
    const Step steps[] = {
        {"true", 0, {"old.txt"}},
        {"touch A/B/X/more.txt", 0, {"old.txt", "more.txt"}},
        // Renamed away and another made in its place.
        {"mv A/B/X A/B/Y && mkdir A/B/X && touch A/B/X/new.txt", 0, {"new.txt"}},
        // Removed and made again (its inode may be the old one's again).
        {"rm -r A/B/X && mkdir A/B/X && touch A/B/X/again.txt", 0, {"again.txt"}},
        // Swapped with its neighbour.
        {"mkdir A/B/Z && touch A/B/Z/z.txt && mv A/B/X A/B/Y && mv A/B/Z A/B/X", 0, {"z.txt"}},
        // Made a link to another directory of the drive.
        {"mkdir A/L && touch A/L/l.txt && mv A/B/X A/B/Y && ln -s ../L A/B/X", 0, {"l.txt"}},
        // The parent renamed away and another made with its own X.
        {"mv A/B A/B2 && mkdir -p A/B/X && touch A/B/X/b.txt", 0, {"b.txt"}},
        // Removed; the parent removed.
        {"rm -r A/B/X", -1, {}},
        {"rm -r A/B", -1, {}},
    };
    for (const Step& s : steps) {
        std::filesystem::remove_all(root / "A");
        file("A/B/X/old.txt");
        const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        for (const char* d : {".", "A", "A/B", "A/B/X"})
            ASSERT_EQ(utimensat(AT_FDCWD, (root / d).c_str(), past, 0), 0);
        // Looked at again and again first, as a walk looks at its parents.
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(dos::chdir("\\A\\B"), 0) << s.change;
            listing("*.*");
        }
        dos::ffblk f;
        ASSERT_EQ(dos::findfirst("*.*", &f, 0x10), 0) << s.change;
        ASSERT_TRUE(std::string(f.ff_name) == "X" || go_to(f, "X")) << s.change;
        ASSERT_TRUE(other.run(s.change)) << s.change;
        ASSERT_EQ(dos::chdir("X"), s.in) << s.change;
        if (s.in == 0) {
            EXPECT_EQ(listing("*.*"), s.here) << s.change;
        }
        ASSERT_EQ(dos::chdir("\\"), 0);
    }
}

} // namespace
