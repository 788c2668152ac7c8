#include "dos/listing.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "dos/paths.h"
#include "host/beneath.h"

namespace hostpc::dosfs {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int open_beneath(int dir, const std::string& rel, int flags, mode_t mode, host_files::Beneath how) {
    return host_files::open_beneath(dir, rel, flags, mode, how);
}

namespace {

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Byte order of two names upper-cased as upper() does: below 0, 0 or above.
int compare_upper(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(ascii_upper(a[i]));
        const auto y = static_cast<unsigned char>(ascii_upper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

const Entry* Listing::find_dos(std::string_view upper_name) const {
    const auto it = std::lower_bound(by_dos.begin(), by_dos.end(), upper_name,
                                     [&](std::uint32_t i, std::string_view name) {
                                         return compare_upper(entries[i].dos, name) < 0;
                                     });
    return it != by_dos.end() && compare_upper(entries[*it].dos, upper_name) == 0 ? &entries[*it]
                                                                                  : nullptr;
}

const Entry* Listing::find_host(std::string_view host_name) const {
    const auto it =
        std::lower_bound(entries.begin(), entries.end(), host_name,
                         [](const Entry& e, std::string_view name) { return e.host < name; });
    return it != entries.end() && it->host == host_name ? &*it : nullptr;
}

namespace {

std::shared_ptr<Listing> read_listing(int root_fd, const std::string& host_dir,
                                      const std::string& rel, host_files::Beneath how, int* error) {
    const int fd = open_beneath(root_fd, rel, O_RDONLY | O_DIRECTORY, 0, how);
    if (fd < 0) {
        if (error) *error = kPathNotFound;
        return nullptr;
    }
    auto l = std::make_shared<Listing>();
    l->host_dir = host_dir;
    l->fd = UniqueFd(fd);
    struct stat st {};
    fstat(fd, &st);
    l->mtime = st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &l->read_at);
    l->ino = st.st_ino;
    l->dev = st.st_dev;
    // The entries straight from the listing's own descriptor (a fresh open
    // starts at the first entry): no second descriptor and directory stream.
    struct Raw {
        std::string name;
        std::uint8_t type;
    };
    std::vector<Raw> raw;
    alignas(8) char buf[32768];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = kPathNotFound;
            return nullptr;
        }
        if (n == 0) break;
        for (long at = 0; at < n;) {
            // glibc's dirent64 is the kernel's record.
            const auto* e = reinterpret_cast<const dirent64*>(buf + at);
            at += e->d_reclen;
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            raw.push_back({std::string(name), e->d_type});
        }
    }
    std::sort(raw.begin(), raw.end(), [](const Raw& a, const Raw& b) { return a.name < b.name; });
    std::vector<std::string> hosts;
    hosts.reserve(raw.size());
    for (const Raw& r : raw)
        hosts.push_back(r.name);
    std::vector<std::string> dos = dos_names(hosts);
    l->entries.reserve(raw.size());
    l->by_dos.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        Entry e{std::move(hosts[i]), std::move(dos[i]), {}, raw[i].type};
        e.fcb = fcb_form(e.dos);
        l->entries.push_back(std::move(e));
        l->by_dos.push_back(static_cast<std::uint32_t>(i));
    }
    // Stable: of two names alike without regard to case (which the aliases
    // never leave), the first in listing order is found.
    std::stable_sort(l->by_dos.begin(), l->by_dos.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compare_upper(l->entries[a].dos, l->entries[b].dos) < 0;
    });
    return l;
}

// A directory whose modification time is what it was is unchanged, but
// only when that time lay well before the read: the host's file times are
// coarser than its clock, so a change just after the read may keep them.
bool unchanged(const Listing& l) {
    struct stat st {};
    if (fstat(l.fd.get(), &st) != 0 || st.st_nlink == 0) return false;
    if (st.st_mtim.tv_sec != l.mtime.tv_sec || st.st_mtim.tv_nsec != l.mtime.tv_nsec) return false;
    constexpr std::int64_t kMarginNs = 50'000'000;
    const std::int64_t gap = (l.read_at.tv_sec - l.mtime.tv_sec) * 1'000'000'000LL +
                             (l.read_at.tv_nsec - l.mtime.tv_nsec);
    return gap > kMarginNs;
}

} // namespace

std::shared_ptr<const Listing> Listings::get(int root_fd, const std::string& root_host,
                                             const std::string& rel, Fresh fresh, int* error) {
    const std::string host_dir = rel.empty() ? root_host : root_host + "/" + rel;
    if (const auto it = index_.find(host_dir); it != index_.end()) {
        auto listing = *it->second;
        if (fresh == Fresh::cached || (fresh == Fresh::checked && unchanged(*listing))) {
            lru_.splice(lru_.begin(), lru_, it->second);
            return listing;
        }
        lru_.erase(it->second);
        index_.erase(it);
    }
    auto listing = read_listing(root_fd, host_dir, rel, beneath, error);
    if (!listing) return nullptr;
    lru_.push_front(listing);
    index_[host_dir] = lru_.begin();
    if (lru_.size() > kCapacity) {
        index_.erase(lru_.back()->host_dir);
        lru_.pop_back();
    }
    return listing;
}

std::shared_ptr<const Listing> Listings::peek(const std::string& host_dir) const {
    const auto it = index_.find(host_dir);
    return it == index_.end() ? nullptr : *it->second;
}

void Listings::forget(const std::string& host_dir) {
    if (const auto it = index_.find(host_dir); it != index_.end()) {
        lru_.erase(it->second);
        index_.erase(it);
    }
}

} // namespace hostpc::dosfs
