// Directory listings of file drives as DOS sees them: the host entries in
// byte order of their names, each with its DOS name, kept in a small cache
// so that searches, path lookups and walks read each directory once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

#include "dos/names.h"
#include "host/beneath.h"
#include "host/readable.h"
#include "host/xattr.h"

namespace hostpc::dosfs {

// An owned host file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    ~UniqueFd();
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// rel opened below dir (host/beneath.h): nothing outside dir is reached,
// through "..", an absolute name or a symbolic link. Returns the fd or
// -errno. how is the drives' way (Listings::beneath).
int open_beneath(int dir, const std::string& rel, int flags, mode_t mode = 0,
                 host_files::Beneath how = host_files::Beneath::automatic);

struct Entry {
    std::string host;  // the host name
    std::string dos;   // the DOS name (CP437), case kept
    FcbName fcb;       // the DOS name upper-cased in FCB form
    std::uint8_t type; // d_type
    ino_t ino = 0;     // d_ino: the inode the name had when listed
};

// Whether a DOS name is upper_name without regard to case, as a listing
// finds names.
bool same_dos_name(std::string_view dos, std::string_view upper_name);

struct Listing {
    std::string host_dir; // absolute host path
    UniqueFd fd;          // the directory, opened beneath its drive's root
    std::vector<Entry> entries;
    // The entries' indices in byte order of their upper-case DOS names (the
    // entries themselves are in that of their host names).
    std::vector<std::uint32_t> by_dos;
    struct stat status {}; // the directory's, at the read
    struct timespec mtime {};
    struct timespec read_at {}; // host time of the read
    ino_t ino = 0;
    dev_t dev = 0;
    // How often it was checked, and the inotify watch that tells of its
    // changes once it is checked again and again (-1: none).
    mutable unsigned checks = 0;
    mutable int watch = -1;
    // Whether the cache has let it go (its directory changed, it was read
    // anew or pushed out): held elsewhere, it no longer stands for the
    // directory. While it is cached, at is its place in the cache.
    mutable bool dropped = false;
    mutable std::list<std::shared_ptr<const Listing>>::iterator at{};
    // The entry of a DOS name (compared without regard to case).
    const Entry* find_dos(std::string_view upper_name) const;
    const Entry* find_host(std::string_view host_name) const;
};

// The directory of entry e in the directory listed as dir, opened for
// reading by its one name there, no link followed: the fd, or -1.
int open_directory_entry(const Listing& dir, const Entry& e);

// Where a directory is, when its parent's listing was taken in the DOS
// call under way: the parent's listing and the directory's entry there.
// The directory is then opened by that one name below the parent's own
// descriptor, which is the directory at the parent's path as this call
// found it; the name is no link (d_type), and one that has become a link
// since is not followed.
struct Below {
    const Listing* parent = nullptr;
    const Entry* entry = nullptr;
};

class Listings {
  public:
    static constexpr std::size_t kCapacity = 128;
    // How far a cached listing is trusted: as it is, after a look at the
    // directory, or not at all. The look is at the directory's modification
    // time; a directory looked at again and again (one on the way to
    // others) is watched instead where its file system tells of every
    // change (inotify, on local file systems), and then one read at a DOS
    // call tells of the changes to all of them.
    enum class Fresh { cached, checked, reread };
    Listings() = default;
    Listings(const Listings&) = delete;
    Listings& operator=(const Listings&) = delete;
    ~Listings();
    // One DOS call: while it is under way, the news of the watched
    // directories are taken once, at its first look (nested calls share it).
    class Call {
      public:
        explicit Call(Listings& l) : l_(l) { ++l_.calls_; }
        ~Call() {
            if (--l_.calls_ == 0) l_.looked_ = false, l_.status_in_call_.listing = nullptr;
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

      private:
        Listings& l_;
    };
    // How every name below a drive's root is opened, the listed
    // directories and the names looked up in them alike: openat2, or one
    // name at a time where the kernel has none (forced in tests).
    host_files::Beneath beneath = host_files::Beneath::automatic;
    // How the attributes of listed entries are read (host/xattr.h): with
    // getxattrat, or as on a kernel without it (forced in tests).
    host_files::EntryXattr xattrs = host_files::EntryXattr::automatic;
    // Every directory looked at by its modification time, none watched (as
    // on a network file system; set in tests).
    bool by_time = false;
    // How a DOS call learns that no watched directory changed
    // (host/readable.h): by a look at memory where the host lets it, or by
    // asking the inotify instance (forced in tests).
    host_files::Readiness news = host_files::Readiness::automatic;
    // The listing of rel (a host path relative to root_fd, "" for the
    // root). Null and a DOS error when it cannot be read.
    // below, when given, is where rel is (see Below).
    std::shared_ptr<const Listing> get(int root_fd, const std::string& root_host,
                                       const std::string& rel, Fresh fresh, int* error,
                                       Below below = {});
    // The same, for a directory whose name was last listed with inode ino
    // (0: not known): a cached listing of another directory at that path
    // (one renamed away and another renamed in) is read again.
    std::shared_ptr<const Listing> get_dir(int root_fd, const std::string& root_host,
                                           const std::string& rel, ino_t ino, int* error,
                                           Below below = {});
    // Whether a listing taken at an earlier call is still its directory's
    // as the directory is now, without a look at the directory: it is
    // watched, and the news of this call (taken as get takes them) did
    // not drop it. It then counts as used, as get would count it.
    bool still_current(const Listing& l);
    // Whether a listing taken earlier is the cached one of rel (no look at
    // the directory, as Fresh::cached takes it); it then counts as used.
    bool take_again(const Listing& l, const std::string& root_host, const std::string& rel);
    // A directory that a search has just found in parent (its entry),
    // with the descriptor the search opened it by (none when it did not):
    // a listing of it read next, below that same parent, starts from
    // that descriptor instead of a second open.
    // status is the directory's as the search found it.
    void found_directory(std::shared_ptr<const Listing> parent, const Entry* entry, UniqueFd fd,
                         const struct stat& status);
    // Whether a search opens the directories it finds to read their
    // status: while the last one it opened was listed next (a walk), and
    // not after one was not (a listing of many directories, DIR's).
    bool opens_found() const { return opens_found_; }
    // The cached listing of host_dir (an absolute host path), if there is
    // one, as it was read: no look at the directory.
    std::shared_ptr<const Listing> peek(const std::string& host_dir) const;
    void forget(const std::string& host_dir);
    void clear();
    // The directory's status as the DOS call under way found it, when it
    // read or checked l by its time; null otherwise.
    const struct stat* status_in_call(const Listing* l) const {
        return calls_ > 0 && l == status_in_call_.listing ? &status_in_call_.status : nullptr;
    }

  private:
    using Lru = std::list<std::shared_ptr<const Listing>>;
    void drop(Lru::iterator it);
    // A watch on the directory open as fd; -1 when the host cannot tell of
    // its changes.
    int watch(int fd, dev_t dev);
    // Drop every cached listing whose directory has changed.
    void take_news();

    // The directory rel opened for a listing (see Below and found_directory).
    // A directory found opened gives the status and host time it was found with.
    int open_listed(int root_fd, const std::string& rel, Below below, struct stat* found_status,
                    struct timespec* found_at);
    // status_now: whether the listing's status was taken at this read.
    std::shared_ptr<Listing> read_listing(int root_fd, const std::string& host_dir,
                                          const std::string& rel, Below below, int* error,
                                          bool& status_now);

    // The directory the last search found.
    struct Found {
        std::shared_ptr<const Listing> parent;
        const Entry* entry = nullptr;
        UniqueFd fd;
        struct stat status {};
        struct timespec at {};
    } found_;
    bool opens_found_ = true;
    Lru lru_;
    // By the host path each cached listing holds (its own host_dir).
    std::unordered_map<std::string_view, Lru::iterator> index_;
    UniqueFd notify_; // the inotify instance, once made
    // Whether it may have news, told by memory where it can be; it goes
    // before the instance it watches.
    host_files::Readable notified_;
    bool no_notify_ = false;
    // Each watch and the cached directories it tells of (two paths, through
    // a link, may reach one directory).
    std::unordered_map<int, std::vector<std::string>> watched_;
    std::unordered_map<dev_t, bool> tells_; // whether a file system tells of changes
    int calls_ = 0;
    bool looked_ = false;
    std::string host_dir_; // the path get looks up
    struct {
        const Listing* listing = nullptr;
        struct stat status {};
    } status_in_call_;
};

} // namespace hostpc::dosfs
