// libzip's own file source writes to a temporary name that it chooses at
// random, which a later run could not tell from a user's file; this source
// names its temporary "<archive>.~pk<pid>" and cleans up after dead runs.
//
// libzip moves data in 8 KB pieces; the source reads and writes the file in
// pieces of up to 1 MiB instead.
//
// The new archive of one name is not flushed to disk before it takes the
// old one's place: the exchange alone makes a run that is killed leave
// either the old archive or the new one. An archive of several names is
// copied into in place, so its temporary is flushed first and the copy
// made with signals held off; a kill in the copy leaves the finished
// temporary under "<archive>.~pc<pid>", which the next run copies in. See
// the archiver's section of docs/processes.md.
#include "archive_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "copy_check.h"
#include "dos/paths.h"
#include "host/files.h"
#include "runtime/lifecycle.h"
#include "runtime/machine.h"

namespace pkzip {
namespace {

using hostpc::host_files::write_all;

constexpr char kTempMark[] = ".~pk";
constexpr char kCopyMark[] = ".~pc"; // a finished archive being copied into one of several names
constexpr std::size_t kBuffer = 1 << 20;
constexpr std::size_t kFirstWrite = 64 << 10; // grows to kBuffer for a large archive

// The temporary being written, for the signal handler (async-signal-safe unlink).
char g_temp[4096];

void remove_temp_on_signal() noexcept {
    if (g_temp[0]) ::unlink(g_temp);
}

// The name is known to the handler before the file exists, and a handler
// that comes while it is being set sees no name or all of it: its first
// byte goes in last.
bool set_temp_name(const std::string& name) {
    if (name.empty() || name.size() >= sizeof g_temp) return false;
    g_temp[0] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(g_temp + 1, name.c_str() + 1, name.size());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_temp[0] = name[0];
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return true;
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// All size bytes of data written to fd at offset at.
bool write_all_at(int fd, const char* data, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

enum class Copied { kWhole, kUnchanged, kCutShort };

// The file at from copied over the file at to, which keeps its identity
// (every name it has, its mode, owner and attributes), and flushed to
// disk. The space the copy needs is taken first, so that a full disk
// leaves the file as it was.
Copied copy_into(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Copied::kUnchanged;
    const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {
    }, ost{};
    bool ok = out >= 0 && ::fstat(in, &st) == 0 && ::fstat(out, &ost) == 0 && S_ISREG(ost.st_mode);
    if (ok && st.st_size > ost.st_size &&
        ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0 && errno != EOPNOTSUPP)
        ok = false;
    off_t done = 0;
    bool touched = false; // a write into the file was tried
    while (ok && done < st.st_size) {
        off_t from_at = done, to_at = done;
        touched = true;
        const ssize_t n = ::copy_file_range(in, &from_at, out, &to_at,
                                            static_cast<std::size_t>(st.st_size - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 ||
            (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) {
            ok = false;
            break;
        }
        // No copy in the kernel between these files: through a buffer.
        std::vector<char> buf(kBuffer);
        while (ok && done < st.st_size) {
            const ssize_t r = ::pread(in, buf.data(), buf.size(), done);
            if (r < 0 && errno == EINTR) continue;
            ok = r > 0 && write_all_at(out, buf.data(), static_cast<std::size_t>(r), done);
            if (ok) done += r;
        }
    }
    ok = ok && ::ftruncate(out, st.st_size) == 0 && ::fsync(out) == 0;
    ::close(in);
    if (out >= 0 && ::close(out) != 0) ok = false;
    return ok ? Copied::kWhole : touched ? Copied::kCutShort : Copied::kUnchanged;
}

// The extended attributes of the file open as from (user.DOSATTRIB, the
// DOS attributes, among them) given to the file open as to. One that the
// file system or this user may not set is left out.
void copy_attributes(int from, int to) {
    std::vector<char> names(4096);
    ssize_t n = ::flistxattr(from, names.data(), names.size());
    if (n < 0 && errno == ERANGE) {
        const ssize_t need = ::flistxattr(from, nullptr, 0);
        if (need <= 0 || need > (1 << 20)) return;
        names.resize(static_cast<std::size_t>(need));
        n = ::flistxattr(from, names.data(), names.size());
    }
    if (n <= 0) return;
    std::vector<char> value(65536); // the largest value Linux keeps
    for (const char* name = names.data(); name < names.data() + n; name += std::strlen(name) + 1) {
        const ssize_t len = ::fgetxattr(from, name, value.data(), value.size());
        if (len >= 0) ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(len), 0);
    }
}

struct Source {
    Source() { zip_error_init(&error); }
    ~Source() { zip_error_fini(&error); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    std::string path;
    std::string temp;
    CopyCheck* check = nullptr;
    int rfd = -1;
    int wfd = -1;
    bool writing = false; // between the beginning of a write and its end
    // Reading: the logical position and the bytes of [rbuf_at, rbuf_at + rbuf_len).
    // The buffer is left uninitialised: a read touches only the pages it fills,
    // which for a small archive is one or two instead of the whole MiB.
    zip_uint64_t rpos = 0;
    zip_uint64_t rsize = 0; // of the file rfd reads
    zip_uint64_t rbuf_at = 0;
    std::unique_ptr<char[]> rbuf;
    std::size_t rbuf_size = 0;
    std::size_t rbuf_len = 0;
    // Writing: bytes not yet written, which belong at wfd's position.
    std::vector<char> wbuf;
    zip_error_t error;
    bool exists = false;
    struct stat st {};
};

zip_int64_t fail(Source& s, int zip_code) {
    zip_error_set(&s.error, zip_code, errno);
    return -1;
}

// Writes the pending bytes.
bool flush_writes(Source& s) {
    if (s.wbuf.empty()) return true;
    const bool ok = write_all(s.wfd, s.wbuf.data(), s.wbuf.size());
    s.wbuf.clear();
    return ok;
}

zip_int64_t read_at(Source& s, char* out, zip_uint64_t len) {
    zip_uint64_t done = 0;
    while (done < len) {
        if (s.rpos >= s.rbuf_at && s.rpos < s.rbuf_at + s.rbuf_len) {
            const zip_uint64_t from = s.rpos - s.rbuf_at;
            const zip_uint64_t n = std::min<zip_uint64_t>(len - done, s.rbuf_len - from);
            std::memcpy(out + done, s.rbuf.get() + from, n);
            // The old archive's bytes on their way into the new one.
            if (s.writing && s.check)
                s.check->feed(s.rpos, reinterpret_cast<const unsigned char*>(out + done), n);
            done += n;
            s.rpos += n;
            continue;
        }
        if (!s.rbuf) {
            // No larger than the archive: a small one is read from the heap
            // rather than from a mapping made and unmade for it.
            s.rbuf_size = s.exists ? std::clamp<std::size_t>(static_cast<std::size_t>(s.st.st_size),
                                                             4096, kBuffer)
                                   : kBuffer;
            s.rbuf = std::make_unique_for_overwrite<char[]>(s.rbuf_size);
        }
        s.rbuf_len = 0;
        ssize_t n;
        do
            n = ::pread(s.rfd, s.rbuf.get(), s.rbuf_size, static_cast<off_t>(s.rpos));
        while (n < 0 && errno == EINTR);
        if (n < 0) return fail(s, ZIP_ER_READ);
        s.rbuf_len = static_cast<std::size_t>(n);
        s.rbuf_at = s.rpos;
        if (n == 0) break; // the end of the file
    }
    return static_cast<zip_int64_t>(done);
}

zip_int64_t supports() {
    return zip_source_make_command_bitmap(
        ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
        ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE,
        ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
        ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
}

zip_int64_t stat_archive(Source& s, void* data, zip_uint64_t len) {
    if (!s.exists) {
        errno = ENOENT;
        return fail(s, ZIP_ER_READ);
    }
    auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s.error);
    if (!st) return -1;
    zip_stat_init(st);
    st->size = static_cast<zip_uint64_t>(s.st.st_size);
    st->mtime = s.st.st_mtime;
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof *st;
}

zip_int64_t open_for_reading(Source& s) {
    if (s.rfd < 0) {
        s.rfd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (s.rfd < 0) return fail(s, ZIP_ER_OPEN);
        // The size of the file opened, for seeks from its end: this
        // run does not change it, and libzip seeks often.
        struct stat st {};
        if (::fstat(s.rfd, &st) != 0) return fail(s, ZIP_ER_OPEN);
        s.rsize = static_cast<zip_uint64_t>(st.st_size);
    }
    s.rpos = 0;
    return 0;
}

zip_int64_t seek_read(Source& s, void* data, zip_uint64_t len) {
    const zip_int64_t to = zip_source_seek_compute_offset(s.rpos, s.rsize, data, len, &s.error);
    if (to < 0) return -1;
    s.rpos = static_cast<zip_uint64_t>(to);
    return 0;
}

// The temporary made, its name given to the signal handler before it
// exists; it takes the old archive's owner and mode.
zip_int64_t begin_write(Source& s) {
    s.temp = s.path + kTempMark + std::to_string(::getpid());
    // A name too long to be removed by the handler is not made at all.
    if (!set_temp_name(s.temp)) {
        s.temp.clear();
        return fail(s, ZIP_ER_TMPOPEN);
    }
    ::unlink(s.temp.c_str());
    s.wfd = ::open(s.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, s.exists ? 0600 : 0666);
    if (s.wfd < 0) {
        g_temp[0] = '\0';
        s.temp.clear();
        return fail(s, ZIP_ER_TMPOPEN);
    }
    if (s.exists) {
        // The owner where this user may give it (first: a change of owner
        // clears the set-id bits), then the mode, whatever the umask.
        if (s.st.st_uid != ::geteuid() || s.st.st_gid != ::getegid())
            (void)!::fchown(s.wfd, s.st.st_uid, s.st.st_gid);
        ::fchmod(s.wfd, s.st.st_mode & 07777);
    }
    s.wbuf.clear();
    s.wbuf.reserve(kFirstWrite);
    s.writing = true;
    return 0;
}

// Small writes gather in the buffer; one of a whole buffer or more goes straight to the file.
zip_int64_t write_data(Source& s, const void* data, zip_uint64_t len) {
    const auto* p = static_cast<const char*>(data);
    if (s.wbuf.size() + len > kBuffer && !flush_writes(s)) return fail(s, ZIP_ER_WRITE);
    if (len >= kBuffer) {
        if (!write_all(s.wfd, p, len)) return fail(s, ZIP_ER_WRITE);
    } else {
        s.wbuf.insert(s.wbuf.end(), p, p + len);
    }
    return static_cast<zip_int64_t>(len);
}

zip_int64_t seek_write(Source& s, void* data, zip_uint64_t len) {
    auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &s.error);
    if (!args) return -1;
    if (!flush_writes(s)) return fail(s, ZIP_ER_WRITE);
    return ::lseek(s.wfd, args->offset, args->whence) < 0 ? fail(s, ZIP_ER_SEEK) : 0;
}

zip_int64_t tell_write(Source& s) {
    const off_t at = ::lseek(s.wfd, 0, SEEK_CUR);
    if (at < 0) return fail(s, ZIP_ER_TELL);
    return at + static_cast<zip_int64_t>(s.wbuf.size());
}

// The finished temporary in place of an archive of one name: the two names
// exchanged in one step and the old archive, now under the temporary's
// name, removed. Where the file system exchanges no names (or there is no
// old archive), one rename over it.
bool replace_archive(const Source& s) {
    if (s.exists) {
        if (::renameat2(AT_FDCWD, s.temp.c_str(), AT_FDCWD, s.path.c_str(), RENAME_EXCHANGE) == 0) {
            ::unlink(s.temp.c_str());
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP)
            return false;
    }
    return ::rename(s.temp.c_str(), s.path.c_str()) == 0;
}

// The finished temporary copied into an archive of several names, which
// stays one file. The temporary is on disk before the archive's file
// changes, and signals wait until the copy is done: only a kill can come
// between, and it leaves the temporary, under the mark of a finished one,
// for the next run to copy in.
bool copy_into_archive(Source& s) {
    if (::fsync(s.wfd) != 0) return false;
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    const std::string finished = s.path + kCopyMark + std::to_string(::getpid());
    bool ok = ::rename(s.temp.c_str(), finished.c_str()) == 0;
    if (ok) {
        s.temp = finished;
        set_temp_name(finished);
        const Copied copied = copy_into(finished, s.path);
        ok = copied == Copied::kWhole;
        // A copy cut short is finished by the next run, from the temporary.
        if (copied != Copied::kCutShort) ::unlink(finished.c_str());
        g_temp[0] = '\0';
        s.temp.clear();
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

// Complete, then in place of the old archive.
zip_int64_t commit_write(Source& s) {
    s.writing = false;
    if (!flush_writes(s)) return fail(s, ZIP_ER_WRITE);
    // What the copy did not pass of the entries kept is read from the old
    // archive now, while it is still there to read.
    if (s.check && s.rfd >= 0) s.check->finish(s.rfd);
    const bool in_place = s.exists && s.st.st_nlink > 1;
    if (in_place) {
        const bool ok = copy_into_archive(s);
        ::close(s.wfd);
        s.wfd = -1;
        if (!ok) return fail(s, ZIP_ER_WRITE);
    } else {
        if (s.exists && s.rfd >= 0) copy_attributes(s.rfd, s.wfd);
        if (::close(s.wfd) != 0) {
            s.wfd = -1;
            return fail(s, ZIP_ER_WRITE);
        }
        s.wfd = -1;
        if (!replace_archive(s)) return fail(s, ZIP_ER_RENAME);
        g_temp[0] = '\0';
        s.temp.clear();
    }
    if (s.rfd >= 0) ::close(s.rfd);
    s.rfd = -1;
    s.rbuf_len = 0;
    s.exists = ::stat(s.path.c_str(), &s.st) == 0;
    return 0;
}

zip_int64_t rollback_write(Source& s) {
    s.writing = false;
    s.wbuf.clear();
    if (s.wfd >= 0) ::close(s.wfd);
    s.wfd = -1;
    if (!s.temp.empty()) ::unlink(s.temp.c_str());
    g_temp[0] = '\0';
    s.temp.clear();
    return 0;
}

zip_int64_t remove_archive(Source& s) {
    if (::unlink(s.path.c_str()) != 0 && errno != ENOENT) return fail(s, ZIP_ER_REMOVE);
    s.exists = false;
    return 0;
}

zip_int64_t free_source(Source& s) {
    if (s.rfd >= 0) ::close(s.rfd);
    if (s.wfd >= 0) ::close(s.wfd);
    if (!s.temp.empty()) ::unlink(s.temp.c_str());
    g_temp[0] = '\0';
    delete &s; // libzip's source owned it
    return 0;
}

zip_int64_t callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    Source& s = *static_cast<Source*>(ud);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return supports();
    case ZIP_SOURCE_STAT:
        return stat_archive(s, data, len);
    case ZIP_SOURCE_OPEN:
        return open_for_reading(s);
    case ZIP_SOURCE_READ:
        return read_at(s, static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_SEEK:
        return seek_read(s, data, len);
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(s.rpos);
    case ZIP_SOURCE_BEGIN_WRITE:
        return begin_write(s);
    case ZIP_SOURCE_WRITE:
        return write_data(s, data, len);
    case ZIP_SOURCE_SEEK_WRITE:
        return seek_write(s, data, len);
    case ZIP_SOURCE_TELL_WRITE:
        return tell_write(s);
    case ZIP_SOURCE_COMMIT_WRITE:
        return commit_write(s);
    case ZIP_SOURCE_ROLLBACK_WRITE:
        return rollback_write(s);
    case ZIP_SOURCE_REMOVE:
        return remove_archive(s);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s.error, data, len);
    case ZIP_SOURCE_FREE:
        return free_source(s);
    default:
        zip_error_set(&s.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// An exclusive flock on fd, waited for.
void lock_waiting(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

} // namespace

std::string archive_target(const std::string& host_path) {
    struct stat st {};
    if (::lstat(host_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host_path;
    // The drive's own lookup has found that the link leads to a file
    // inside the drive.
    char* real = ::realpath(host_path.c_str(), nullptr);
    if (!real) return host_path;
    std::string target = real;
    std::free(real);
    return target;
}

ArchiveLock::ArchiveLock(const std::string& host_path) {
    for (;;) {
        const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            lock_waiting(fd);
            // The lock holds only while the name still leads to the file
            // locked: a run that held it before may have put a new file
            // in its place.
            struct stat locked {
            }, now{};
            if (::fstat(fd, &locked) == 0 && ::stat(host_path.c_str(), &now) == 0 &&
                locked.st_dev == now.st_dev && locked.st_ino == now.st_ino) {
                fd_ = fd;
                return;
            }
            ::close(fd);
            continue;
        }
        if (errno != ENOENT) return; // opening it for the update fails the same way
        const int dir = ::open(directory_of(host_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return;
        lock_waiting(dir);
        struct stat st {};
        if (::stat(host_path.c_str(), &st) != 0 && errno == ENOENT) {
            dir_fd_ = dir; // made under this lock
            return;
        }
        ::close(dir); // another run made it meanwhile: lock the file
    }
}

ArchiveLock::~ArchiveLock() {
    if (fd_ >= 0) ::close(fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

zip_source_t* archive_source(const std::string& host_path, CopyCheck* check, zip_error_t* error) {
    static bool cleanup_installed = false;
    if (!cleanup_installed) {
        hostpc::add_signal_cleanup(remove_temp_on_signal);
        cleanup_installed = true;
    }
    auto s = std::make_unique<Source>();
    s->path = host_path;
    s->check = check;
    s->exists = ::stat(host_path.c_str(), &s->st) == 0;
    zip_source_t* src = zip_source_function_create(callback, s.get(), error);
    if (src) s.release(); // the source frees it (ZIP_SOURCE_FREE)
    return src;
}

void remove_stale_temporaries(const std::string& host_path) {
    const auto slash = host_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "./" : host_path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
    // Finding the archive read its directory: a dead run's temporary is in
    // that listing. Only a directory not read yet is read here.
    std::vector<std::string> names;
    if (auto listed = slash == std::string::npos
                          ? std::nullopt
                          : hostpc::dosfs::listed_host_names(hostpc::machine().files,
                                                             host_path.substr(0, slash))) {
        names = std::move(*listed);
    } else {
        DIR* d = ::opendir(dir.c_str());
        if (!d) return;
        while (const dirent* e = ::readdir(d))
            names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        const bool finished = name.starts_with(base + kCopyMark);
        if (!finished && !name.starts_with(base + kTempMark)) continue;
        const std::string digits = name.substr(base.size() + sizeof kTempMark - 1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits.size() > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid != ::getpid() && ::kill(pid, 0) == 0) continue; // that run is still going
        // A finished archive whose copy into the archive's file was cut
        // short: the copy is made again, whole.
        if (finished && copy_into(dir + name, host_path) != Copied::kWhole) continue;
        ::unlink((dir + name).c_str());
    }
}

} // namespace pkzip
