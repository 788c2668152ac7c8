// Where an archive's entries lie, and whether their data are sound.
//
// The entries are read from the central directory and their local headers
// by the archiver itself, every size bounded by the file: an archive whose
// entries overlap (two central-directory entries pointing into one entry's
// data), lie beyond the central directory or claim sizes that cannot be
// (a stored entry whose sizes differ, a deflated one that would expand
// more than deflate can) is damaged before anything is read of its data.
//
// The data of each entry kept are checked as libzip copies them into the
// new archive (libzip copies an entry's bytes as they are): a stored
// entry's CRC over the bytes, a deflated one inflated alongside and its
// CRC and size over what it inflates to. What the copy did not pass in
// order is read from the old archive before it is replaced.
#pragma once

#include <cstdint>
#include <memory>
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

enum class Verdict {
    kUnchecked, // not copied (replaced), or of a kind not checked here
    kSound,
    kCrcError,
    kBadData,
};

// Whether the data of the entry are checked here: stored or deflated,
// not encrypted.
bool checked_here(const EntryRange& e);

struct CopyCheck {
    explicit CopyCheck(std::vector<EntryRange> entries);
    ~CopyCheck();
    CopyCheck(const CopyCheck&) = delete;
    CopyCheck& operator=(const CopyCheck&) = delete;

    // The bytes at offset at of the old archive, on their way into the new one.
    void feed(std::uint64_t at, const unsigned char* bytes, std::size_t n);
    // The copy is over: each entry it passed in part or out of order is
    // read whole from the old archive, open as fd.
    void finish(int fd);
    // Nothing was copied: every entry is read whole from the archive, open as fd.
    void read_all(int fd);
    Verdict verdict(std::size_t index) const;

    struct State;
    std::vector<EntryRange> entries;

  private:
    void read_whole(std::size_t index, int fd);

    std::vector<std::unique_ptr<State>> states_; // by entry, null where not checked here
    std::vector<std::size_t> by_data_;           // the entries checked here, by data offset
    std::vector<unsigned char> scratch_;         // inflated bytes, for their CRC
    std::vector<unsigned char> piece_;           // bytes read from the archive
};

} // namespace pkzip
