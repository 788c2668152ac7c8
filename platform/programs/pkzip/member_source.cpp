#include "member_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace pkzip {
namespace {

struct Member {
    Member() { zip_error_init(&error); }
    ~Member() { zip_error_fini(&error); }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

    std::vector<unsigned char> data; // as the archive holds it
    zip_uint64_t size = 0;           // of the file
    zip_uint32_t crc = 0;
    zip_int32_t method = ZIP_CM_STORE;
    time_t mtime = 0;
    zip_uint64_t pos = 0;
    zip_error_t error;
};

zip_int64_t callback(void* ud, void* out, zip_uint64_t len, zip_source_cmd_t cmd) {
    Member& m = *static_cast<Member*>(ud);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, -1);
    case ZIP_SOURCE_OPEN:
        m.pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(len, m.data.size() - m.pos);
        if (n > 0) std::memcpy(out, m.data.data() + m.pos, n); // an empty file has no data at all
        m.pos += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, out, len, &m.error);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = m.size;
        st->comp_size = m.data.size();
        st->comp_method = static_cast<zip_uint16_t>(m.method);
        st->encryption_method = ZIP_EM_NONE;
        st->crc = m.crc;
        st->mtime = m.mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                     ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        return sizeof *st;
    }
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t to =
            zip_source_seek_compute_offset(m.pos, m.data.size(), out, len, &m.error);
        if (to < 0) return -1;
        m.pos = static_cast<zip_uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(m.pos);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m.error, out, len);
    case ZIP_SOURCE_FREE:
        delete &m; // libzip's source owned it
        return 0;
    default:
        zip_error_set(&m.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The whole file open as fd, if it is no longer than kSmallMember (as its
// size is now; a file cut short meanwhile gives what it holds).
bool read_whole(int fd, std::vector<unsigned char>& out, time_t& mtime) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (static_cast<std::uint64_t>(st.st_size) > kSmallMember) {
        errno = EFBIG; // grown since the caller looked: not a small file
        return false;
    }
    mtime = st.st_mtime;
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

// Raw deflate of in at level, with a window of at least in's size (so no
// match is lost) and a hash table to match: zlib's smallest window is
// 512 bytes, its largest 32 KiB.
bool deflate_small(const std::vector<unsigned char>& in, int level,
                   std::vector<unsigned char>& out) {
    int bits = 9;
    while (bits < 15 && (std::size_t{1} << bits) < in.size())
        ++bits;
    const int mem_level = std::clamp(bits - 7, 1, 8);
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -bits, mem_level, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace

SmallMember small_member(zip_t* za, int fd, int level) {
    auto m = std::make_unique<Member>();
    std::vector<unsigned char> file;
    if (!read_whole(fd, file, m->mtime)) return {};
    m->size = file.size();
    m->crc = libdeflate_crc32(0, file.data(), file.size());
    std::vector<unsigned char> packed;
    if (!file.empty() && deflate_small(file, level, packed) && packed.size() < file.size()) {
        m->data = std::move(packed);
        m->method = ZIP_CM_DEFLATE;
    } else {
        m->data = std::move(file);
        m->method = ZIP_CM_STORE;
    }
    const zip_int32_t method = m->method;
    zip_source_t* src = zip_source_function(za, callback, m.get());
    if (!src) return {};
    m.release(); // the source frees it (ZIP_SOURCE_FREE)
    return {src, method};
}

} // namespace pkzip
