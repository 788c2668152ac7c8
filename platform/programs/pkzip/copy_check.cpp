#include "copy_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace pkzip {
namespace {

constexpr std::uint16_t kStore = 0;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kEncrypted = 1; // general-purpose flag bit 0
// Deflate's largest expansion: a match of 258 bytes in two bits.
constexpr std::uint64_t kDeflateMostRatio = 1032;
constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kMostComment = 65535;
constexpr std::size_t kZip64Locator = 20;
constexpr std::size_t kZip64EndRecord = 56;
constexpr std::size_t kCentralEntry = 46;
constexpr std::size_t kLocalHeader = 30;
constexpr std::size_t kPiece = 1 << 20;

std::uint64_t le(const unsigned char* p, int bytes) {
    std::uint64_t x = 0;
    for (int i = bytes - 1; i >= 0; --i)
        x = (x << 8) | p[i];
    return x;
}

bool read_exactly(int fd, unsigned char* out, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::size_t>(got);
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t end = 0; // where the records after it begin
};

// The central directory's place, from the end-of-directory record (and
// the ZIP64 one it points to), as libzip finds it: the last record whose
// comment reaches to the end of the file.
std::optional<Directory> find_directory(int fd, std::uint64_t file_size) {
    const std::size_t tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndRecord + kMostComment));
    std::vector<unsigned char> tail(tail_size);
    const std::uint64_t tail_at = file_size - tail_size;
    if (tail_size < kEndRecord || !read_exactly(fd, tail.data(), tail_size, tail_at))
        return std::nullopt;
    for (std::size_t i = tail_size - kEndRecord + 1; i-- > 0;) {
        const unsigned char* r = tail.data() + i;
        if (std::memcmp(r, "PK\5\6", 4) != 0) continue;
        if (i + kEndRecord + le(r + 20, 2) > tail_size) continue;
        Directory d{le(r + 10, 2), le(r + 16, 4), le(r + 12, 4), tail_at + i};
        if (d.entries == 0xFFFF || d.size == 0xFFFFFFFF || d.offset == 0xFFFFFFFF) {
            unsigned char loc[kZip64Locator], rec[kZip64EndRecord];
            if (d.end < kZip64Locator ||
                !read_exactly(fd, loc, sizeof loc, d.end - kZip64Locator) ||
                std::memcmp(loc, "PK\6\7", 4) != 0)
                return std::nullopt;
            const std::uint64_t at = le(loc + 8, 8);
            if (at > d.end - kZip64Locator || d.end - kZip64Locator - at < kZip64EndRecord ||
                !read_exactly(fd, rec, sizeof rec, at) || std::memcmp(rec, "PK\6\6", 4) != 0)
                return std::nullopt;
            d = {le(rec + 32, 8), le(rec + 48, 8), le(rec + 40, 8), at};
        }
        if (d.offset > d.end || d.size > d.end - d.offset) return std::nullopt;
        if (d.entries > d.size / kCentralEntry) return std::nullopt;
        return d;
    }
    return std::nullopt;
}

// The ZIP64 sizes and offset of an entry, from its extra field, in the
// order the format gives them: each only where the 32-bit field is full.
void apply_zip64(const unsigned char* extra, std::size_t len, EntryRange& e) {
    for (std::size_t at = 0; at + 4 <= len;) {
        const std::uint64_t id = le(extra + at, 2), size = le(extra + at + 2, 2);
        if (at + 4 + size > len) return;
        if (id == 0x0001) {
            const unsigned char* p = extra + at + 4;
            std::size_t left = size;
            for (std::uint64_t* field : {&e.size, &e.comp_size, &e.header}) {
                if (*field != 0xFFFFFFFF) continue;
                if (left < 8) return;
                *field = le(p, 8);
                p += 8;
                left -= 8;
            }
            return;
        }
        at += 4 + size;
    }
}

// The sizes an entry's method allows.
bool possible_sizes(const EntryRange& e) {
    if (e.flags & kEncrypted) return true; // the header ahead of the data is counted too
    if (e.method == kStore) return e.size == e.comp_size;
    if (e.method == kDeflate) return e.size / kDeflateMostRatio <= e.comp_size;
    return true;
}

} // namespace

std::optional<std::vector<EntryRange>> read_entries(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto dir = find_directory(fd, static_cast<std::uint64_t>(st.st_size));
    if (!dir) return std::nullopt;
    std::vector<unsigned char> cd(static_cast<std::size_t>(dir->size));
    if (!read_exactly(fd, cd.data(), cd.size(), dir->offset)) return std::nullopt;
    std::vector<EntryRange> entries;
    entries.reserve(static_cast<std::size_t>(dir->entries));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < dir->entries; ++i) {
        if (cd.size() - at < kCentralEntry || std::memcmp(&cd[at], "PK\1\2", 4) != 0)
            return std::nullopt;
        const unsigned char* c = &cd[at];
        const std::size_t name_len = le(c + 28, 2), extra_len = le(c + 30, 2),
                          comment_len = le(c + 32, 2);
        if (cd.size() - at - kCentralEntry < name_len + extra_len + comment_len)
            return std::nullopt;
        EntryRange e;
        e.flags = static_cast<std::uint16_t>(le(c + 8, 2));
        e.method = static_cast<std::uint16_t>(le(c + 10, 2));
        e.crc = static_cast<std::uint32_t>(le(c + 16, 4));
        e.comp_size = le(c + 20, 4);
        e.size = le(c + 24, 4);
        e.header = le(c + 42, 4);
        e.name.assign(reinterpret_cast<const char*>(c + kCentralEntry), name_len);
        apply_zip64(c + kCentralEntry + name_len, extra_len, e);
        at += kCentralEntry + name_len + extra_len + comment_len;
        // The data lie between the local header and the central directory.
        unsigned char local[kLocalHeader];
        if (e.header > dir->offset || dir->offset - e.header < kLocalHeader ||
            !read_exactly(fd, local, sizeof local, e.header) ||
            std::memcmp(local, "PK\3\4", 4) != 0) {
            e.impossible = true;
        } else {
            e.data = e.header + kLocalHeader + le(local + 26, 2) + le(local + 28, 2);
            e.impossible =
                e.data > dir->offset || e.comp_size > dir->offset - e.data || !possible_sizes(e);
        }
        entries.push_back(std::move(e));
    }
    // No two entries share a byte: each begins after the one before it ends.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return entries[a].header < entries[b].header; });
    for (std::size_t k = 1; k < order.size(); ++k) {
        EntryRange& before = entries[order[k - 1]];
        EntryRange& e = entries[order[k]];
        const std::uint64_t before_end =
            before.impossible ? before.header + kLocalHeader : before.data + before.comp_size;
        if (e.header < before_end) before.impossible = e.impossible = true;
    }
    return entries;
}

bool checked_here(const EntryRange& e) {
    return !(e.flags & kEncrypted) && (e.method == kStore || e.method == kDeflate);
}

struct CopyCheck::State {
    State() = default;
    ~State() {
        if (inflating) inflateEnd(&z);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::uint64_t fed = 0; // bytes of the data taken, in order
    bool out_of_order = false;
    std::uint32_t crc = 0;
    std::uint64_t out = 0; // bytes the data come to
    bool inflating = false;
    bool ended = false; // the deflate stream's end was met
    bool bad = false;
    z_stream z{};
};

namespace {

void take(const EntryRange& e, CopyCheck::State& st, const unsigned char* p, std::size_t n,
          std::vector<unsigned char>& scratch) {
    st.fed += n;
    if (st.bad) return;
    if (e.method == kStore) {
        st.crc = libdeflate_crc32(st.crc, p, n);
        st.out += n;
        return;
    }
    if (st.ended) return; // what follows the stream's end within the entry is not read
    if (!st.inflating) {
        if (inflateInit2(&st.z, -MAX_WBITS) != Z_OK) {
            st.bad = true;
            return;
        }
        st.inflating = true;
    }
    st.z.next_in = const_cast<Bytef*>(p);
    st.z.avail_in = static_cast<uInt>(n);
    while (st.z.avail_in > 0 && !st.ended) {
        st.z.next_out = scratch.data();
        st.z.avail_out = static_cast<uInt>(scratch.size());
        const int rc = inflate(&st.z, Z_NO_FLUSH);
        const std::size_t made = scratch.size() - st.z.avail_out;
        st.crc = libdeflate_crc32(st.crc, scratch.data(), made);
        st.out += made;
        if (rc == Z_STREAM_END) {
            st.ended = true;
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && made > 0)) {
            st.bad = true;
            return;
        }
        if (st.out > e.size) {
            st.bad = true; // more than the entry holds
            return;
        }
    }
}

} // namespace

CopyCheck::CopyCheck(std::vector<EntryRange> list) : entries(std::move(list)) {
    states_.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!checked_here(entries[i]) || entries[i].impossible) continue;
        states_[i] = std::make_unique<State>();
        by_data_.push_back(i);
    }
    std::sort(by_data_.begin(), by_data_.end(),
              [&](std::size_t a, std::size_t b) { return entries[a].data < entries[b].data; });
}

CopyCheck::~CopyCheck() = default;

void CopyCheck::feed(std::uint64_t at, const unsigned char* bytes, std::size_t n) {
    if (by_data_.empty() || n == 0) return;
    if (scratch_.empty()) scratch_.resize(64 << 10);
    const std::uint64_t end = at + n;
    // The first entry whose data end after at: the last to begin at or before it, or the next.
    auto it = std::upper_bound(by_data_.begin(), by_data_.end(), at,
                               [&](std::uint64_t v, std::size_t i) { return v < entries[i].data; });
    if (it != by_data_.begin()) --it;
    for (; it != by_data_.end() && entries[*it].data < end; ++it) {
        const EntryRange& e = entries[*it];
        State& st = *states_[*it];
        const std::uint64_t lo = std::max(at, e.data);
        const std::uint64_t hi = std::min(end, e.data + e.comp_size);
        if (lo >= hi) continue;
        if (lo - e.data != st.fed) {
            st.out_of_order = true;
            continue;
        }
        take(e, st, bytes + (lo - at), static_cast<std::size_t>(hi - lo), scratch_);
    }
}

void CopyCheck::finish(int fd) {
    for (const std::size_t i : by_data_) {
        const State& st = *states_[i];
        if (st.fed == 0 && entries[i].comp_size > 0) continue; // not copied: replaced
        if (st.fed == entries[i].comp_size && !st.out_of_order) continue;
        read_whole(i, fd); // passed in part or out of order
    }
}

void CopyCheck::read_all(int fd) {
    for (const std::size_t i : by_data_)
        read_whole(i, fd);
}

void CopyCheck::read_whole(std::size_t i, int fd) {
    const EntryRange& e = entries[i];
    if (scratch_.empty() && e.method != kStore) scratch_.resize(64 << 10);
    // No larger than the entry: zeroing a piece is not free.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, e.comp_size));
    if (piece_.size() < wanted) piece_.resize(wanted);
    states_[i] = std::make_unique<State>();
    State& again = *states_[i];
    for (std::uint64_t done = 0; done < e.comp_size && !again.bad;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece_.size(), e.comp_size - done));
        if (!read_exactly(fd, piece_.data(), want, e.data + done)) {
            again.fed = e.comp_size;
            again.bad = true;
            break;
        }
        take(e, again, piece_.data(), want, scratch_);
        done += want;
    }
}

Verdict CopyCheck::verdict(std::size_t index) const {
    if (index >= states_.size() || !states_[index]) return Verdict::kUnchecked;
    const EntryRange& e = entries[index];
    const State& st = *states_[index];
    if (st.fed != e.comp_size || st.out_of_order) return Verdict::kUnchecked;
    if (st.bad) return Verdict::kBadData;
    if (e.method == kDeflate && (!st.ended || st.out != e.size)) return Verdict::kBadData;
    return st.crc == e.crc ? Verdict::kSound : Verdict::kCrcError;
}

} // namespace pkzip
