#include "host/beneath.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace hostpc::host_files {
namespace {

// The kernel's answer to openat2, once known: 0 not yet asked, 1 there, 2 refused.
std::atomic<int> openat2_state{0};

long raw_openat2(int dir, const char* rel, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return syscall(SYS_openat2, dir, rel, &how, sizeof how);
}

int with_openat2(int dir, std::string_view rel, int flags, mode_t mode) {
    const std::string name = rel.empty() ? std::string(".") : std::string(rel);
    // EAGAIN: a ".." on the way (a link such as ../Sub) met a rename or a
    // mount somewhere on the host, and the kernel could not be sure that it
    // stayed beneath. It is asked again: on a busy host this is no rarity.
    long fd;
    int tries = 0;
    do
        fd = raw_openat2(dir, name.c_str(), flags, mode);
    while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++tries < 1000)));
    return fd < 0 ? -errno : static_cast<int>(fd);
}

// The directories held on the way down, closed when the walk ends.
class Held {
  public:
    explicit Held(int base) : base_(base) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        for (int fd : fds_)
            ::close(fd);
    }
    int here() const { return fds_.empty() ? base_ : fds_.back(); }
    bool at_base() const { return fds_.empty(); }
    void push(int fd) { fds_.push_back(fd); }
    void pop() {
        ::close(fds_.back());
        fds_.pop_back();
    }

  private:
    int base_;
    std::vector<int> fds_;
};

// The names of a relative path, in order, put ahead of those still to go.
// False for an absolute one (a link to "/..." leads out).
bool put_ahead(std::string_view path, std::deque<std::string>& todo) {
    if (path.empty() || path[0] == '/') return false;
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) names.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    todo.insert(todo.begin(), names.begin(), names.end());
    return true;
}

// The target of the link name in dir (fd, when given, is the link itself).
// -errno on failure.
int read_link(int dir, const std::string& name, int fd, std::string& target) {
    char buf[PATH_MAX];
    const ssize_t n = fd >= 0 ? readlinkat(fd, "", buf, sizeof buf)
                              : readlinkat(dir, name.c_str(), buf, sizeof buf);
    if (n < 0) return -errno;
    if (static_cast<std::size_t>(n) >= sizeof buf) return -ENAMETOOLONG;
    target.assign(buf, static_cast<std::size_t>(n));
    return 0;
}

int by_name(int dir, std::string_view rel, int flags, mode_t mode) {
    if (!rel.empty() && rel[0] == '/') return -EXDEV;
    constexpr int kMaxLinks = 40; // as the kernel allows
    const bool follow_last = !(flags & O_NOFOLLOW);
    Held held(dir);
    std::deque<std::string> todo;
    put_ahead(rel, todo);
    int links = 0;
    for (;;) {
        // The directory reached itself, once no name is left.
        if (todo.empty()) {
            const int fd = ::openat(held.here(), ".", flags | O_CLOEXEC, mode);
            return fd < 0 ? -errno : fd;
        }
        const std::string name = std::move(todo.front());
        todo.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (held.at_base()) return -EXDEV;
            held.pop();
            continue;
        }
        std::string target;
        if (!todo.empty()) {
            // A directory on the way, or a link to one.
            const int fd = ::openat(held.here(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return -errno;
            struct stat st {};
            if (fstat(fd, &st) != 0) {
                const int e = errno;
                ::close(fd);
                return -e;
            }
            if (S_ISDIR(st.st_mode)) {
                held.push(fd);
                continue;
            }
            const int e = S_ISLNK(st.st_mode) ? read_link(held.here(), name, fd, target) : -ENOTDIR;
            ::close(fd);
            if (e) return e;
        } else {
            // The last name: opened as asked, but never through a link.
            const int fd =
                ::openat(held.here(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                struct stat st {};
                if (!(flags & O_PATH) || !follow_last || fstat(fd, &st) != 0 ||
                    !S_ISLNK(st.st_mode))
                    return fd;
                const int e = read_link(held.here(), name, fd, target); // an O_PATH open of a link
                ::close(fd);
                if (e) return e;
            } else {
                const int e = errno;
                struct stat st {};
                // A link answers O_NOFOLLOW with ELOOP, or ENOTDIR with O_DIRECTORY.
                if (!follow_last || (e != ELOOP && e != ENOTDIR) ||
                    fstatat(held.here(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISLNK(st.st_mode))
                    return -e;
                if (const int r = read_link(held.here(), name, -1, target)) return r;
            }
        }
        // A link: its target goes on from the directory that holds it.
        if (++links > kMaxLinks) return -ELOOP;
        if (target.empty()) return -ENOENT;
        if (!put_ahead(target, todo)) return -EXDEV;
    }
}

bool kernel_refuses(int dir) {
    if (const int state = openat2_state.load(std::memory_order_relaxed)) return state == 2;
    long fd = raw_openat2(dir, ".", O_PATH | O_DIRECTORY, 0);
    const int e = errno;
    const bool refused = fd < 0 && (e == ENOSYS || e == EPERM);
    if (fd >= 0) ::close(static_cast<int>(fd));
    // A directory that cannot be looked at for another reason says nothing
    // of the kernel: ask again at the next open.
    if (fd >= 0 || refused) openat2_state.store(refused ? 2 : 1, std::memory_order_relaxed);
    return refused;
}

} // namespace

int open_beneath(int dir, std::string_view rel, int flags, mode_t mode, Beneath how) {
    if (how == Beneath::by_name || (how == Beneath::automatic && kernel_refuses(dir)))
        return by_name(dir, rel, flags, mode);
    return with_openat2(dir, rel, flags, mode);
}

} // namespace hostpc::host_files
