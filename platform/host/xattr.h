// Extended attributes of the entries of a host directory, read by the
// entry's name in the directory: getxattrat (Linux 6.13 and later) looks
// up one name below a directory already open, where a path is looked up
// from the host's root name by name. Where the kernel has no getxattrat
// (or a seccomp filter refuses it), the name is read below the open
// directory through /proc/self/fd, and only without /proc by the entry's
// whole path (which may lead elsewhere once the directory has moved).
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace hostpc::host_files {

// How entry attributes are read: with getxattrat where the kernel has it,
// or as where it has none (forced in tests).
enum class EntryXattr { automatic, without_getxattrat };

// The value of the extended attribute attr of the entry name in the
// directory open as dir, never followed through a symbolic link, into buf
// (at most size bytes): its length, or -errno. dir_path is the
// directory's whole host path: the entry is read as dir_path/name where
// neither getxattrat nor /proc is there (and the path made only then).
ssize_t entry_xattr(int dir, const char* name, const std::string& dir_path, const char* attr,
                    void* buf, std::size_t size, EntryXattr how = EntryXattr::automatic);

} // namespace hostpc::host_files
