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
    const std::string tmp = target + ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && write_all(fd, bytes.data(), bytes.size());
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), target.c_str()) == 0) return true;
    if (fd >= 0) ::unlink(tmp.c_str());
    note(what, path, "cannot be written");
    return false;
}

} // namespace hostpc::host_files
