// Directory listings of file drives as DOS sees them: the host entries in
// byte order of their names, each with its DOS name, kept in a small cache
// so that searches, path lookups and walks read each directory once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

#include "dos/names.h"
#include "host/beneath.h"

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
};

struct Listing {
    std::string host_dir; // absolute host path
    UniqueFd fd;          // the directory, opened beneath its drive's root
    std::vector<Entry> entries;
    // The entries' indices in byte order of their upper-case DOS names (the
    // entries themselves are in that of their host names).
    std::vector<std::uint32_t> by_dos;
    struct timespec mtime {};
    struct timespec read_at {}; // host time of the read
    ino_t ino = 0;
    dev_t dev = 0;
    const Entry* find_dos(std::string_view upper_name) const;
    const Entry* find_host(std::string_view host_name) const;
};

class Listings {
  public:
    static constexpr std::size_t kCapacity = 128;
    // How far a cached listing is trusted: as it is, after a look at the
    // directory's modification time, or not at all.
    enum class Fresh { cached, checked, reread };
    // How every name below a drive's root is opened, the listed
    // directories and the names looked up in them alike: openat2, or one
    // name at a time where the kernel has none (forced in tests).
    host_files::Beneath beneath = host_files::Beneath::automatic;
    // The listing of rel (a host path relative to root_fd, "" for the
    // root). Null and a DOS error when it cannot be read.
    std::shared_ptr<const Listing> get(int root_fd, const std::string& root_host,
                                       const std::string& rel, Fresh fresh, int* error);
    // The cached listing of host_dir (an absolute host path), if there is
    // one, as it was read: no look at the directory.
    std::shared_ptr<const Listing> peek(const std::string& host_dir) const;
    void forget(const std::string& host_dir);
    void clear() { lru_.clear(), index_.clear(); }

  private:
    std::list<std::shared_ptr<const Listing>> lru_;
    std::unordered_map<std::string, std::list<std::shared_ptr<const Listing>>::iterator> index_;
};

} // namespace hostpc::dosfs
