// A small file to store in an archive, compressed here rather than by
// libzip. libzip sets deflate up for the largest file: a 32 KiB window and
// a 128 KiB hash table that it clears, in two fresh 128 KiB allocations,
// for every file. For a file of a few kilobytes that is most of the work
// of storing it. Here the file is read whole and deflated with a window
// and a table no larger than it needs; libzip then copies the result into
// the archive as it copies an entry it keeps. A file that deflate does not
// make smaller is stored as it is, as libzip does.
#pragma once

#include <cstdint>
#include <zip.h>

namespace pkzip {

// Files up to this size are compressed here; larger ones are left to libzip,
// for which setting deflate up is no part of the time worth speaking of.
inline constexpr std::uint64_t kSmallMember = 1 << 20;

struct SmallMember {
    zip_source_t* source = nullptr;    // null: the file could not be read (errno tells)
    zip_int32_t method = ZIP_CM_STORE; // how the source's data is compressed
};

// The regular file open as fd (at most kSmallMember bytes long; read from
// its start, the descriptor left open) as a source of za, deflated at level
// when that makes it smaller.
SmallMember small_member(zip_t* za, int fd, int level);

} // namespace pkzip
