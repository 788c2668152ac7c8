// Where an archive's entries lie, and whether their data are sound.
//
// The entries are read from the central directory and their local headers
// by the archiver itself, every size bounded by the file: an archive whose
// entries overlap (two central-directory entries pointing into one entry's
// data), lie beyond the central directory or claim sizes that cannot be
// (a stored entry whose sizes differ, a deflated one that would expand
// more than deflate can) is damaged before anything is read of its data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pkzip {

struct EntryRange {
    std::string name;         // as the archive holds it
    std::uint64_t header = 0; // the local header's offset
    std::uint64_t data = 0;   // where its data begin
    std::uint64_t comp_size = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    // Overlaps another entry, lies beyond the central directory, or its
    // sizes cannot be.
    bool impossible = false;
};

// The entries of the archive open as fd, in the order of its central
// directory. Nothing when its central directory cannot be read.
std::optional<std::vector<EntryRange>> read_entries(int fd);

} // namespace pkzip
