// Opening a name below a host directory so that nothing outside it is
// reached: not through "..", an absolute name or a symbolic link that leads
// out. The kernel does it in one call, openat2 with RESOLVE_BENEATH (Linux
// 5.6 and later). Where openat2 is missing or refused (an older kernel, a
// seccomp policy that denies it, valgrind), the same confinement is kept by
// opening one name at a time with O_NOFOLLOW and following each link by
// hand.
#pragma once

#include <string_view>
#include <sys/types.h>

namespace hostpc::host_files {

enum class Beneath {
    // openat2, unless the kernel answers ENOSYS, or EPERM (a seccomp
    // filter), to a plain look at the directory: then one name at a time.
    // Decided at the first automatic open and kept for the process.
    automatic,
    openat2, // openat2 only
    by_name, // one name at a time
};

// rel (a relative host path, "" for dir itself) opened below dir with
// flags (and mode when they create): the fd, or -errno. A name that would
// leave dir gives -EXDEV, more than 40 links on the way -ELOOP, a link
// that leads out -EXDEV; ".." above dir is refused, a ".." below it is the
// parent of the directory reached (after links, as the kernel takes it).
// Magic links (/proc/.../fd/N) are never followed into what they name.
int open_beneath(int dir, std::string_view rel, int flags, mode_t mode = 0,
                 Beneath how = Beneath::automatic);

} // namespace hostpc::host_files
