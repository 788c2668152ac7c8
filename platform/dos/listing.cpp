#include "dos/listing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

bool same_dos_name(std::string_view dos, std::string_view upper_name) {
    // Names of other lengths never match, the same bytes always do: only
    // the rest is compared a character at a time.
    if (dos.size() != upper_name.size()) return false;
    return dos == upper_name || compare_upper(dos, upper_name) == 0;
}

const Entry* Listing::find_dos(std::string_view upper_name) const {
    const auto it = std::lower_bound(by_dos.begin(), by_dos.end(), upper_name,
                                     [&](std::uint32_t i, std::string_view name) {
                                         return compare_upper(entries[i].dos, name) < 0;
                                     });
    return it != by_dos.end() && compare_upper(entries[*it].dos, upper_name) == 0 ? &entries[*it]
                                                                                  : nullptr;
}

int open_directory_entry(const Listing& dir, const Entry& e) {
    return ::openat(dir.fd.get(), e.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

const Entry* Listing::find_host(std::string_view host_name) const {
    const auto it =
        std::lower_bound(entries.begin(), entries.end(), host_name,
                         [](const Entry& e, std::string_view name) { return e.host < name; });
    return it != entries.end() && it->host == host_name ? &*it : nullptr;
}

// By its one name below its parent where that is known (the descriptor a
// search opened it by, when it was the directory found last), else
// beneath the drive's root.
int Listings::open_listed(int root_fd, const std::string& rel, Below below,
                          struct stat* found_status, struct timespec* found_at) {
    if (below.parent && below.entry == found_.entry && below.parent == found_.parent.get()) {
        // The parent's listing is the one the directory was found in and
        // is still its directory's: the name is the same directory still.
        Found found = std::move(found_);
        found_ = {};
        if (found.fd) {
            *found_status = found.status;
            *found_at = found.at;
            return found.fd.release();
        }
        opens_found_ = true; // one opened would have served
    }
    if (below.parent && below.entry && below.entry->type == DT_DIR) {
        const int fd = open_directory_entry(*below.parent, *below.entry);
        if (fd >= 0) return fd;
    }
    return open_beneath(root_fd, rel, O_RDONLY | O_DIRECTORY, 0, beneath);
}

void Listings::found_directory(std::shared_ptr<const Listing> parent, const Entry* entry,
                               UniqueFd fd, const struct stat& status) {
    if (found_.fd) opens_found_ = false; // the last one opened was not listed
    found_.parent = std::move(parent);
    found_.entry = entry;
    found_.fd = std::move(fd);
    // The status and its time stand for a listing read from that descriptor.
    if (found_.fd) {
        found_.status = status;
        clock_gettime(CLOCK_REALTIME, &found_.at);
    }
}

std::shared_ptr<Listing> Listings::read_listing(int root_fd, const std::string& host_dir,
                                                const std::string& rel, Below below, int* error,
                                                bool& status_now) {
    struct stat st {};
    struct timespec at {};
    const int fd = open_listed(root_fd, rel, below, &st, &at);
    if (fd < 0) {
        if (error) *error = kPathNotFound;
        return nullptr;
    }
    auto l = std::make_shared<Listing>();
    l->host_dir = host_dir;
    l->fd = UniqueFd(fd);
    // The status a search found the directory with, at the call before,
    // stands for the listing read now: a change since then leaves another
    // modification time, or one too close to that read to be trusted.
    status_now = at.tv_sec == 0 && at.tv_nsec == 0;
    if (status_now) {
        fstat(fd, &st);
        clock_gettime(CLOCK_REALTIME, &at);
    }
    l->status = st;
    l->mtime = st.st_mtim;
    l->read_at = at;
    l->ino = st.st_ino;
    l->dev = st.st_dev;
    // The entries straight from the listing's own descriptor (a fresh open
    // starts at the first entry): no second descriptor and directory stream.
    struct Raw {
        std::string name;
        std::uint8_t type;
        ino_t ino;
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
            raw.push_back({std::string(name), e->d_type, e->d_ino});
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
        Entry e{std::move(hosts[i]), std::move(dos[i]), {}, raw[i].type, raw[i].ino};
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

namespace {

// What changes a listing: names made, removed or renamed in the
// directory, and the directory itself removed or renamed (its path then
// names another directory, or none).
constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The look at which a listing is watched. A program's own directory is
// looked at a few times even by a program that lives a few milliseconds
// (the archiver that UPDATE runs for each archive: three times), and a
// watch has its price at the program's end: the kernel lets the process
// end only once its watches are gone, a wait of a millisecond or more.
// A directory on the way to others is looked at again and again.
constexpr unsigned kWatchedFrom = 4;

// File systems whose every change, by any process of the host, inotify
// tells of. Network and user-space file systems are changed elsewhere too:
// their directories are looked at by their modification time.
bool tells_of_changes(decltype(statfs::f_type) type) {
    switch (static_cast<unsigned long>(type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0xF2F52010: // f2fs
    case 0x2FC12FC1: // zfs
    case 0xCA451A4E: // bcachefs
    case 0x794C7630: // overlayfs
    case 0x4D44:     // vfat
    case 0x2011BAB0: // exfat
        return true;
    default:
        return false;
    }
}

// A directory whose modification time is what it was is unchanged, but
// only when that time lay well before the read: the host's file times are
// coarser than its clock, so a change just after the read may keep them.
bool unchanged(const Listing& l, struct stat& st) {
    if (fstat(l.fd.get(), &st) != 0 || st.st_nlink == 0) return false;
    if (st.st_mtim.tv_sec != l.mtime.tv_sec || st.st_mtim.tv_nsec != l.mtime.tv_nsec) return false;
    constexpr std::int64_t kMarginNs = 50'000'000;
    const std::int64_t gap = (l.read_at.tv_sec - l.mtime.tv_sec) * 1'000'000'000LL +
                             (l.read_at.tv_nsec - l.mtime.tv_nsec);
    return gap > kMarginNs;
}

} // namespace

Listings::~Listings() = default;

std::shared_ptr<const Listing> Listings::get(int root_fd, const std::string& root_host,
                                             const std::string& rel, Fresh fresh, int* error,
                                             Below below) {
    // The path put together where the last one was (no allocation a look).
    std::string& host_dir = host_dir_;
    host_dir.assign(root_host);
    if (!rel.empty()) host_dir.append(1, '/').append(rel);
    auto it = index_.find(host_dir);
    if (it != index_.end() && fresh == Fresh::checked && (*it->second)->watch >= 0) {
        // The news of every watched directory, once a DOS call.
        if (!(calls_ > 0 && looked_)) {
            take_news();
            looked_ = calls_ > 0;
            it = index_.find(host_dir);
        }
        if (it != index_.end()) {
            lru_.splice(lru_.begin(), lru_, it->second);
            return *it->second;
        }
    } else if (it != index_.end()) {
        const auto listing = *it->second;
        bool fresh_enough = fresh == Fresh::cached;
        if (fresh == Fresh::checked) {
            // Watched from its kWatchedFrom-th look: the watch is there
            // before the look that finds the listing as it was read.
            const int wd =
                ++listing->checks >= kWatchedFrom ? watch(listing->fd.get(), listing->dev) : -1;
            struct stat now {};
            fresh_enough = unchanged(*listing, now);
            if (fresh_enough && calls_ > 0) status_in_call_ = {listing.get(), now};
            if (wd >= 0 && fresh_enough) {
                listing->watch = wd;
                watched_[wd].push_back(host_dir);
            } else if (wd >= 0 && !watched_.contains(wd)) {
                inotify_rm_watch(notify_.get(), wd);
            }
        }
        if (fresh_enough) {
            lru_.splice(lru_.begin(), lru_, it->second);
            return listing;
        }
        drop(it->second);
    }
    bool status_now = true;
    auto listing = read_listing(root_fd, host_dir, rel, below, error, status_now);
    if (!listing) return nullptr;
    status_in_call_ = {calls_ > 0 && status_now ? listing.get() : nullptr, listing->status};
    lru_.push_front(listing);
    listing->at = lru_.begin();
    index_.emplace(listing->host_dir, lru_.begin());
    if (lru_.size() > kCapacity) drop(std::prev(lru_.end()));
    return listing;
}

std::shared_ptr<const Listing> Listings::get_dir(int root_fd, const std::string& root_host,
                                                 const std::string& rel, ino_t ino, int* error,
                                                 Below below) {
    auto listing = get(root_fd, root_host, rel, Fresh::checked, error, below);
    if (listing && ino && listing->ino != ino)
        listing = get(root_fd, root_host, rel, Fresh::reread, error, below);
    return listing;
}

bool Listings::still_current(const Listing& l) {
    if (l.watch < 0 || l.dropped) return false;
    if (!(calls_ > 0 && looked_)) {
        take_news();
        looked_ = calls_ > 0;
    }
    if (l.dropped) return false;
    lru_.splice(lru_.begin(), lru_, l.at);
    return true;
}

bool Listings::take_again(const Listing& l, const std::string& root_host, const std::string& rel) {
    // Cached under its own path, which is to be root_host/rel.
    const std::string_view path = l.host_dir;
    if (l.dropped || !path.starts_with(root_host)) return false;
    const std::string_view rest = path.substr(root_host.size());
    const bool same =
        rel.empty() ? rest.empty()
                    : rest.size() == rel.size() + 1 && rest[0] == '/' && rest.substr(1) == rel;
    if (!same) return false;
    lru_.splice(lru_.begin(), lru_, l.at);
    return true;
}

void Listings::drop(Lru::iterator it) {
    const std::shared_ptr<const Listing> l = *it;
    l->dropped = true;
    index_.erase(l->host_dir);
    lru_.erase(it);
    if (l->watch < 0) return;
    // A watch is the directory's, whatever the path: two listings of one
    // directory (through a link) share it, and it goes with the last.
    const auto w = watched_.find(l->watch);
    if (w == watched_.end()) return;
    std::erase(w->second, l->host_dir);
    if (w->second.empty()) {
        inotify_rm_watch(notify_.get(), l->watch);
        watched_.erase(w);
    }
}

int Listings::watch(int fd, dev_t dev) {
    if (no_notify_ || by_time) return -1;
    auto t = tells_.find(dev);
    if (t == tells_.end()) {
        struct statfs sf {};
        t = tells_.emplace(dev, fstatfs(fd, &sf) == 0 && tells_of_changes(sf.f_type)).first;
    }
    if (!t->second) return -1;
    if (!notify_) {
        const int n = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (n < 0) {
            no_notify_ = true;
            return -1;
        }
        notify_ = UniqueFd(n);
        notified_.watch(n, news);
    }
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // -1 (no watches left, no /proc): the directory is looked at by its time.
    return inotify_add_watch(notify_.get(), path, kChanges);
}

void Listings::take_news() {
    if (!notify_) return;
    // Most looks find no news: where the host tells so by memory, that
    // costs no system call; otherwise asking how many bytes wait costs
    // less than a read that finds none. What comes after the reset is
    // told at a later look.
    if (!notified_.may_be_ready()) return;
    notified_.reset();
    int waiting = 0;
    if (ioctl(notify_.get(), FIONREAD, &waiting) == 0 && waiting == 0) return;
    alignas(inotify_event) char buf[8192];
    for (;;) {
        const ssize_t n = ::read(notify_.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            // The host can no longer tell: nothing watched is trusted.
            clear();
            no_notify_ = true;
            return;
        }
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                clear(); // news were lost: every listing is read again
                return;
            }
            const auto w = watched_.find(ev->wd);
            if (w == watched_.end()) continue; // a watch given up already
            const std::vector<std::string> dirs = w->second;
            for (const std::string& dir : dirs)
                if (const auto i = index_.find(dir); i != index_.end()) drop(i->second);
        }
    }
}

void Listings::clear() {
    found_ = {};
    for (const auto& l : lru_)
        l->dropped = true;
    index_.clear(); // before the listings whose paths it holds
    lru_.clear();
    watched_.clear();
    notified_.stop();
    notify_ = UniqueFd(); // its watches go with it
}

std::shared_ptr<const Listing> Listings::peek(const std::string& host_dir) const {
    const auto it = index_.find(host_dir);
    return it == index_.end() ? nullptr : *it->second;
}

void Listings::forget(const std::string& host_dir) {
    if (const auto it = index_.find(host_dir); it != index_.end()) drop(it->second);
}

} // namespace hostpc::dosfs
