// A descriptor's readiness told by memory: another process's change to a
// watched directory shows at the very next look, with nothing in between
// but the word that the change is made; nothing shows when nothing came;
// and a process forked from the ring's maker never takes the ring as its
// own.
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/readable.h"

namespace {

using hostpc::host_files::Readable;

// Reads fd until it has nothing (it does not block).
void drain(int fd) {
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

class ReadableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/readable-XXXXXX";
        dir = mkdtemp(tmpl);
        notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(notify, 0);
        ASSERT_GE(inotify_add_watch(notify, dir.c_str(), IN_CREATE | IN_DELETE), 0);
        if (!readable.watch(notify)) GTEST_SKIP() << "this host lets no process watch by a ring";
    }
    void TearDown() override {
        readable.stop();
        if (notify >= 0) ::close(notify);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    int notify = -1;
    Readable readable;
};

// Another process makes a file in the directory and says so; the look
// straight after the word finds it, round after round, and a look after
// the news are taken finds none.
TEST_F(ReadableTest, AnotherProcesssChangeShowsAtTheNextLook) {
    constexpr int kRounds = 2000;
    int ask[2], told[2];
    ASSERT_EQ(pipe(ask), 0);
    ASSERT_EQ(pipe(told), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // One file made or removed at each word, and a word back once done.
        ::close(ask[1]);
        ::close(told[0]);
        char c;
        for (int i = 0; ::read(ask[0], &c, 1) == 1; ++i) {
            const std::string name = (dir / "f").string();
            const bool done = i % 2 == 0
                                  ? ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0600)) == 0
                                  : ::unlink(name.c_str()) == 0;
            if (::write(told[1], done ? "y" : "n", 1) != 1) break;
        }
        _exit(0);
    }
    ::close(ask[0]);
    ::close(told[1]);
    int missed = 0, false_news = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (readable.may_be_ready()) ++false_news;
        char c = 0;
        ASSERT_EQ(::write(ask[1], "x", 1), 1);
        ASSERT_EQ(::read(told[0], &c, 1), 1);
        ASSERT_EQ(c, 'y') << round;
        if (!readable.may_be_ready()) ++missed;
        readable.reset();
        drain(notify);
    }
    ::close(ask[1]);
    ::close(told[0]);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(missed, 0) << "of " << kRounds;
    EXPECT_EQ(false_news, 0) << "of " << kRounds;
    EXPECT_TRUE(readable.by_memory());
}

// A change while the news are being taken (after the reset, before the
// reading is done) shows at the next look all the same.
TEST_F(ReadableTest, AChangeAfterTheResetShowsAtTheNextLook) {
    const std::string name = (dir / "g").string();
    ASSERT_EQ(::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_TRUE(readable.may_be_ready());
    readable.reset();
    ASSERT_EQ(::unlink(name.c_str()), 0);
    drain(notify);
    EXPECT_TRUE(readable.may_be_ready());
    readable.reset();
    drain(notify);
    EXPECT_FALSE(readable.may_be_ready());
}

// A child forked from the ring's maker cannot tell by memory (the ring
// and its work are its parent's), and its looks leave the parent's ring
// working.
TEST_F(ReadableTest, AForkedChildNeverTakesItsParentsRing) {
    ASSERT_TRUE(readable.by_memory());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool ready = readable.may_be_ready();
        readable.reset();
        _exit(ready && !readable.by_memory() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(readable.by_memory());
    EXPECT_FALSE(readable.may_be_ready());
    ASSERT_EQ(::close(::open((dir / "h").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    EXPECT_TRUE(readable.may_be_ready());
}

} // namespace
