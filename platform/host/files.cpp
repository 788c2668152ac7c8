#include "host/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace hostpc::host_files {
namespace {

void note(const char* what, const std::string& path, const char* why) {
    notes::standard().say(std::string(what) + " " + path + " " + why);
}

} // namespace

bool write_all(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

Replacement::Replacement(int dir, std::string name, mode_t mode)
    : dir_(::fcntl(dir, F_DUPFD_CLOEXEC, 0)), name_(std::move(name)) {
    if (dir_ < 0) return;
    fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT)) return;
    temp_ = name_ + ".~tmp" + std::to_string(::getpid());
    ::unlinkat(dir_, temp_.c_str(), 0);
    fd_ = ::openat(dir_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd_ < 0) temp_.clear();
}

Replacement::~Replacement() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
    if (dir_ >= 0) ::close(dir_);
}

bool Replacement::commit(bool durable) {
    if (fd_ < 0) return false;
    // The bytes reach the disk first: then the rename (which on ext4 would
    // otherwise write out the new file's data while the temporary has a
    // name) is as quick as it can be, and holds across a power loss.
    if (durable && ::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) return false;
    if (temp_.empty()) {
        // The file without a name gets one: the name itself when it is
        // free (nothing to replace), else a temporary that is renamed over it.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), dir_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            const bool ok = ::close(fd_) == 0;
            fd_ = -1;
            if (!ok) ::unlinkat(dir_, name_.c_str(), 0);
            return ok;
        }
        if (errno != EEXIST) return false;
        const std::string temp = name_ + ".~tmp" + std::to_string(::getpid());
        ::unlinkat(dir_, temp.c_str(), 0);
        if (::linkat(AT_FDCWD, self.c_str(), dir_, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return false;
        temp_ = temp;
    }
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok || ::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) return false;
    temp_.clear();
    return true;
}

std::optional<std::string> read(const std::string& path, std::size_t max_bytes, std::string& why,
                                struct stat* st_out) {
    why.clear();
    // Without blocking: a FIFO with no writer would hold the program at its start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) why = "cannot be read";
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) != 0) {
        why = "cannot be read";
    } else if (S_ISCHR(st.st_mode)) {
        text.emplace();
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
    } else if (static_cast<std::size_t>(st.st_size) > max_bytes) {
        why = "is too large";
    } else {
        text.emplace();
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || text->size() + static_cast<std::size_t>(n) > max_bytes) {
                why = n < 0 ? "cannot be read" : "is too large";
                text.reset();
                break;
            }
            text->append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (text && st_out) *st_out = st;
    return text;
}

std::optional<std::string> read(const std::string& path, std::size_t max_bytes, const char* what,
                                struct stat* st, notes::Notes* notes) {
    std::string why;
    auto text = read(path, max_bytes, why, st);
    if (!why.empty() && notes) notes->say(std::string(what) + " " + path + " " + why + "; ignored");
    return text;
}

bool dangling_link(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
           ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool write(const std::string& path, std::string_view bytes, const char* what) {
    std::string target = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode)) {
            // Written in place (/dev/null takes it, /dev/full says it is full).
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            const bool ok = fd >= 0 && write_all(fd, bytes.data(), bytes.size());
            if (fd >= 0 && ::close(fd) != 0 && ok) return false;
            if (!ok) note(what, path, "cannot be written");
            return ok;
        }
        if (!S_ISREG(st.st_mode)) {
            note(what, path, "is not a regular file; not written");
            return false;
        }
        // A link to the file: the file is replaced, and the link stays.
        char real[PATH_MAX];
        if (::realpath(path.c_str(), real)) target = real;
    } else if (dangling_link(path)) {
        note(what, path, "is a link that leads nowhere; not written");
        return false;
    }
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : target.substr(0, slash);
    const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool ok = false;
    if (dir_fd >= 0) {
        Replacement file(dir_fd, slash == std::string::npos ? target : target.substr(slash + 1),
                         0666);
        ::close(dir_fd);
        ok = file.fd() >= 0 && write_all(file.fd(), bytes.data(), bytes.size()) &&
             file.commit(false);
    }
    if (!ok) note(what, path, "cannot be written");
    return ok;
}

} // namespace hostpc::host_files
