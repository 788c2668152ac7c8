// libzip's own file source writes to a temporary name that it chooses at
// random, which a later run could not tell from a user's file; this source
// names its temporary "<archive>.~pk<pid>" and cleans up after dead runs.
//
// libzip moves data in 8 KB pieces; the source reads and writes the file in
// pieces of up to 1 MiB instead.
//
// The new archive is not flushed to disk before the rename: the rename alone
// makes a run that is killed leave either the old archive or the new one,
// and on ext4's default mount (the rename is committed after the new
// file's data) it holds across a power loss as well. See the
// archiver's section of docs/processes.md.
#include "archive_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dos/paths.h"
#include "host/files.h"
#include "runtime/lifecycle.h"

namespace pkzip {
namespace {

using hostpc::host_files::write_all;

constexpr char kTempMark[] = ".~pk";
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

struct Source {
    Source() { zip_error_init(&error); }
    ~Source() { zip_error_fini(&error); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    std::string path;
    std::string temp;
    int rfd = -1;
    int wfd = -1;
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

// The temporary made, its name given to the signal handler before it exists.
zip_int64_t begin_write(Source& s) {
    s.temp = s.path + kTempMark + std::to_string(::getpid());
    // A name too long to be removed by the handler is not made at all.
    if (!set_temp_name(s.temp)) {
        s.temp.clear();
        return fail(s, ZIP_ER_TMPOPEN);
    }
    ::unlink(s.temp.c_str());
    s.wfd = ::open(s.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                   s.exists ? (s.st.st_mode & 07777) : 0666);
    if (s.wfd < 0) {
        g_temp[0] = '\0';
        s.temp.clear();
        return fail(s, ZIP_ER_TMPOPEN);
    }
    s.wbuf.clear();
    s.wbuf.reserve(kFirstWrite);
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

// Complete, then in place of the old archive in one rename.
zip_int64_t commit_write(Source& s) {
    if (!flush_writes(s) || ::close(s.wfd) != 0) {
        s.wfd = -1;
        return fail(s, ZIP_ER_WRITE);
    }
    s.wfd = -1;
    if (::rename(s.temp.c_str(), s.path.c_str()) != 0) return fail(s, ZIP_ER_RENAME);
    g_temp[0] = '\0';
    s.temp.clear();
    if (s.rfd >= 0) ::close(s.rfd);
    s.rfd = -1;
    s.rbuf_len = 0;
    s.exists = ::stat(s.path.c_str(), &s.st) == 0;
    return 0;
}

zip_int64_t rollback_write(Source& s) {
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

} // namespace

zip_source_t* archive_source(const std::string& host_path, zip_error_t* error) {
    static bool cleanup_installed = false;
    if (!cleanup_installed) {
        hostpc::add_signal_cleanup(remove_temp_on_signal);
        cleanup_installed = true;
    }
    auto s = std::make_unique<Source>();
    s->path = host_path;
    s->exists = ::stat(host_path.c_str(), &s->st) == 0;
    zip_source_t* src = zip_source_function_create(callback, s.get(), error);
    if (src) s.release(); // the source frees it (ZIP_SOURCE_FREE)
    return src;
}

void remove_stale_temporaries(const std::string& host_path) {
    const auto slash = host_path.rfind('/');
    const std::string dir = slash == std::string::npos ? "./" : host_path.substr(0, slash + 1);
    const std::string prefix =
        (slash == std::string::npos ? host_path : host_path.substr(slash + 1)) + kTempMark;
    // Finding the archive read its directory: a dead run's temporary is in
    // that listing. Only a directory not read yet is read here.
    std::vector<std::string> names;
    if (auto listed = slash == std::string::npos
                          ? std::nullopt
                          : hostpc::dosfs::listed_host_names(host_path.substr(0, slash))) {
        names = std::move(*listed);
    } else {
        DIR* d = ::opendir(dir.c_str());
        if (!d) return;
        while (const dirent* e = ::readdir(d))
            names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid != ::getpid() && ::kill(pid, 0) == 0) continue; // that run is still going
        ::unlink((dir + name).c_str());
    }
}

} // namespace pkzip
