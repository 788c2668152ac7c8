// Names opened below a directory: the kernel's openat2 and the walk one
// name at a time (kernels without openat2) give the same answers, and
// neither reaches anything outside the directory.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/beneath.h"

namespace {

namespace fs = std::filesystem;
using hostpc::host_files::Beneath;
using hostpc::host_files::open_beneath;

bool kernel_has_openat2() {
    const long fd = syscall(SYS_openat2, AT_FDCWD, "/", nullptr, 0);
    return !(fd < 0 && errno == ENOSYS);
}

class OpenBeneath : public ::testing::TestWithParam<Beneath> {
  protected:
    void SetUp() override {
        if (GetParam() == Beneath::openat2 && !kernel_has_openat2())
            GTEST_SKIP() << "this kernel has no openat2";
        char tmpl[] = "/tmp/beneath-XXXXXX";
        base = mkdtemp(tmpl);
        root = base / "root";
        fs::create_directories(root / "sub/deeper");
        fs::create_directories(base / "outside");
        std::ofstream(root / "sub/file") << "in";
        std::ofstream(base / "outside/secret") << "out";
        for (const auto& [target, name] : {std::pair{"/etc", "abs"},
                                           {"../outside", "rel_out"},
                                           {"sub/../../outside/secret", "sneak"},
                                           {"sub/file", "in"},
                                           {"..", "sub/up"},
                                           {"sub", "dirlink"},
                                           {"deeper/../file", "sub/back"},
                                           {"loop", "loop"},
                                           {"nothere", "dangling"},
                                           {"sub/new.txt", "to_new"}})
            fs::create_symlink(target, root / name);
        dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
    }
    void TearDown() override {
        if (dir >= 0) ::close(dir);
        if (!base.empty()) fs::remove_all(base);
    }
    // The inode that rel opened with flags reaches, or -errno.
    long long reach(const char* rel, int flags) {
        const int fd = open_beneath(dir, rel, flags, 0644, GetParam());
        if (fd < 0) return fd;
        struct stat st {};
        fstat(fd, &st);
        ::close(fd);
        return static_cast<long long>(st.st_ino);
    }
    long long inode(const fs::path& p) {
        struct stat st {};
        return lstat(p.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1;
    }
    fs::path base, root;
    int dir = -1;
};

TEST_P(OpenBeneath, NothingOutsideTheDirectoryAndEverythingInside) {
    const long long file = inode(root / "sub/file"), top = inode(root), sub = inode(root / "sub");
    const struct {
        const char* rel;
        int flags;
        long long want; // an inode, or -errno
    } cases[] = {
        {"", O_RDONLY | O_DIRECTORY, top},
        {"sub/file", O_RDONLY, file},
        {"sub/deeper/../file", O_RDONLY, file},
        {"in", O_RDONLY, file},
        {"in", O_PATH, file}, // the last link is followed
        {"in", O_PATH | O_NOFOLLOW, inode(root / "in")},
        {"in", O_RDONLY | O_NOFOLLOW, -ELOOP},
        {"dirlink", O_RDONLY | O_DIRECTORY, sub},
        {"dirlink/file", O_RDONLY, file},
        {"sub/up", O_PATH | O_DIRECTORY, top},
        {"sub/up/sub/up/in", O_RDONLY, file},
        {"dirlink/back", O_RDONLY, file}, // ".." of a directory reached through a link
        {"sub/file/x", O_RDONLY, -ENOTDIR},
        {"in/x", O_RDONLY, -ENOTDIR},
        {"nothing", O_RDONLY, -ENOENT},
        {"dangling", O_RDONLY, -ENOENT},
        {"loop", O_RDONLY, -ELOOP},
        {"..", O_PATH, -EXDEV},
        {"sub/../..", O_PATH, -EXDEV},
        {"sub/up/..", O_PATH, -EXDEV},
        {"../root/sub/file", O_RDONLY, -EXDEV},
        {"/etc/passwd", O_RDONLY, -EXDEV},
        {"abs", O_PATH, -EXDEV},
        {"abs/passwd", O_RDONLY, -EXDEV},
        {"rel_out/secret", O_RDONLY, -EXDEV},
        {"sneak", O_RDONLY, -EXDEV},
        {"dirlink/up/../outside", O_PATH, -EXDEV},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reach(c.rel, c.flags), c.want) << c.rel << " flags " << std::oct << c.flags;
}

TEST_P(OpenBeneath, CreatesOnlyInsideAndNeverThroughAnExclusiveLink) {
    // A link inside leads the new file to where it points.
    const int fd = open_beneath(dir, "to_new", O_WRONLY | O_CREAT, 0644, GetParam());
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(root / "sub/new.txt"));
    EXPECT_EQ(open_beneath(dir, "dangling", O_WRONLY | O_CREAT | O_EXCL, 0644, GetParam()),
              -EEXIST);
    EXPECT_EQ(open_beneath(dir, "rel_out/made", O_WRONLY | O_CREAT, 0644, GetParam()), -EXDEV);
    EXPECT_FALSE(fs::exists(base / "outside/made"));
    const int made = open_beneath(dir, "sub/deeper/made", O_WRONLY | O_CREAT, 0644, GetParam());
    ASSERT_GE(made, 0);
    ::close(made);
    EXPECT_TRUE(fs::is_regular_file(root / "sub/deeper/made"));
}

INSTANTIATE_TEST_SUITE_P(Ways, OpenBeneath, ::testing::Values(Beneath::openat2, Beneath::by_name),
                         [](const auto& info) {
                             return info.param == Beneath::openat2 ? "openat2" : "by_name";
                         });

} // namespace
