// Read-ahead of searches: the status and stored attributes of the next
// entries of a directory listing, read by a few worker threads while the
// program takes the entries one call at a time. A host status call costs
// far more than handing out a record, and the calls of different entries
// overlap well when issued from several threads.
//
// A result read ahead is handed out only while it is young (read at most
// kReadAheadBound before the call that takes it) and nothing this process
// does could have changed it since: every DOS operation that may change a
// file (a write, a close of a file written, a create, an attribute set, a
// child process) moves the change generation on, and a result read under
// an older generation is read again at the call. So a program sees its
// own changes and its children's at once, and another process's changes
// at most kReadAheadBound late.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "dos/listing.h"

namespace hostpc::dosfs {

// How old a result read ahead may be when a call hands it out.
inline constexpr std::chrono::milliseconds kReadAheadBound{20};

// The change generation: moved on by every DOS operation of this process
// that may change a file or directory, read by the read-ahead.
void note_change();
std::uint64_t change_generation();

// Whether searches read ahead at all; off, every entry is read at its own
// call, with the same results. On unless worker threads cannot be started.
void set_read_ahead(bool on);
bool read_ahead_enabled();

// What a search needs of one entry: its own status (not followed through
// a link) and the byte its user.DOSATTRIB holds, if any.
struct EntryStatus {
    bool ok = false; // false: the entry could not be looked at
    struct stat st {};
    std::optional<std::uint8_t> stored;
};

// The status of entry name of the directory dir_fd, whose host path is path.
EntryStatus read_entry_status(int dir_fd, const std::string& name, const std::string& path);

struct Window;

// The read-ahead of one machine's searches: a few windows of entries of
// the listings searched last.
class ReadAhead {
  public:
    ReadAhead() = default;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // The status of entry i of listing, which the search with pattern and
    // attrib takes now, if read ahead under the current generation within
    // the bound; starts reading the entries after it when the program
    // calls quickly enough for that to pay. Empty: read the entry now.
    std::optional<EntryStatus> take(const std::shared_ptr<const Listing>& listing, std::size_t i,
                                    const FcbName& pattern, std::uint8_t attrib);
    // Wait until every read started has ended (tests use it).
    void settle();
    // How many results read ahead calls have handed out.
    std::uint64_t taken() const { return taken_; }

  private:
    using Clock = std::chrono::steady_clock;
    std::shared_ptr<Window> start(const std::shared_ptr<const Listing>& listing, std::size_t i,
                                  const FcbName& pattern, std::uint8_t attrib, std::size_t size);
    std::vector<std::shared_ptr<Window>> windows_; // most recently used first
    std::uint64_t last_generation_ = 0;
    Clock::time_point last_call_{};
    std::size_t next_size_ = 0;
    std::uint64_t taken_ = 0;
};

// Whether a search with pattern and attrib looks at the entry at all:
// directories without the bit asked for are left out whatever else they
// carry, and cost no look at the entry.
bool search_candidate(const Entry& e, const FcbName& pattern, std::uint8_t attrib);

} // namespace hostpc::dosfs
