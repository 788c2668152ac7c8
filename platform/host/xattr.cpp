#include "host/xattr.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace hostpc::host_files {
namespace {

// getxattrat's number: one for every architecture that numbers its calls
// from the common table (the kernel's headers name it from 6.13 on).
#if defined(SYS_getxattrat)
constexpr long kGetxattrat = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__) || defined(__riscv) || defined(__i386__) ||      \
    defined(__arm__) || defined(__powerpc__) || defined(__s390x__) || defined(__loongarch__)
constexpr long kGetxattrat = 464;
#else
constexpr long kGetxattrat = -1;
#endif

// The kernel's struct xattr_args: where the value goes, its room, flags (0).
struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

// Whether the kernel has been found without getxattrat (or refusing it).
std::atomic<bool> no_getxattrat{kGetxattrat < 0};

} // namespace

ssize_t entry_xattr(int dir, const char* name, const std::string& dir_path, const char* attr,
                    void* buf, std::size_t size, EntryXattr how) {
    if (how == EntryXattr::automatic && !no_getxattrat.load(std::memory_order_relaxed)) {
        XattrArgs args{reinterpret_cast<std::uintptr_t>(buf), static_cast<std::uint32_t>(size), 0};
        long n;
        do
            n = syscall(kGetxattrat, dir, name, AT_SYMLINK_NOFOLLOW, attr, &args, sizeof args);
        while (n < 0 && errno == EINTR);
        if (n >= 0) return n;
        // Reading an attribute of an entry takes no privilege: EPERM is a
        // seccomp filter's answer to a call it does not know, as ENOSYS is
        // an older kernel's. Either way it is read the other way from now on.
        if (errno != ENOSYS && errno != EPERM) return -errno;
        no_getxattrat.store(true, std::memory_order_relaxed);
    }
    // The name below the directory as it is open, through /proc, where
    // there is one: the whole path may lead elsewhere by now.
    static const bool proc = access("/proc/self/fd", X_OK) == 0;
    const std::string through =
        proc ? "/proc/self/fd/" + std::to_string(dir) + "/" + name : dir_path + "/" + name;
    ssize_t n;
    do
        n = lgetxattr(through.c_str(), attr, buf, size);
    while (n < 0 && errno == EINTR);
    return n >= 0 ? n : -errno;
}

} // namespace hostpc::host_files
