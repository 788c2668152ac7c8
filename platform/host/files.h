// The host files that the platform reads and writes on its own, named by
// settings (the state file, the CMOS image, screenshots). A setting may
// name anything: a missing file, a regular file, /dev/null, a FIFO, a
// directory. Reading never blocks and takes a bounded number of bytes;
// writing replaces only a regular file (a new file renamed over it, so it
// is never half-written), writes a character device such as /dev/null in
// place, and refuses everything else with a note (a symbolic link that
// leads nowhere among them): nothing that stands at such a name is ever
// replaced.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "host/notes.h"

namespace hostpc::host_files {

// The file's bytes. Nothing, without a note, when nothing is there; an
// empty text for a character device (/dev/null holds nothing to keep).
// Nothing, with a note naming the file as what ("the state file"), when
// it is no regular file, is longer than max_bytes or cannot be read. *st,
// when given, is the file's status as read. Notes go to notes (none when
// it is null).
std::optional<std::string> read(const std::string& path, std::size_t max_bytes, const char* what,
                                struct stat* st = nullptr,
                                notes::Notes* notes = &notes::standard());
// The same, with no note: why holds what a note would say of the file
// ("is too large"), and stays empty when nothing is there.
std::optional<std::string> read(const std::string& path, std::size_t max_bytes, std::string& why,
                                struct stat* st = nullptr);

// Whether path is a symbolic link that leads nowhere.
bool dangling_link(const std::string& path);

// All size bytes from data written to fd, a write cut short by a signal
// resumed. False when the file takes no more (an error, or a write that
// writes nothing).
bool write_all(int fd, const void* data, std::size_t size);

// A regular file replaced whole: its new bytes go to a file of their own
// in the same directory, which commit puts in the file's place in one
// step (a rename over the old file; a new name is only linked in then).
// Until commit, and whenever it fails, the old file stays as it was and
// no new name is made: the bytes being written are in a file without a
// name, which the host frees when the process ends, however it ends.
// Where the file system has no such files, they go to "<name>.~tmp<pid>"
// (which only a kill can leave behind).
class Replacement {
  public:
    // name in the directory dir (an fd, O_PATH is enough), made with mode
    // when it is new. fd() is -1 when no file could be made.
    Replacement(int dir, std::string name, mode_t mode);
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    // Abandons what was written unless committed.
    ~Replacement();
    // Where to write the new bytes.
    int fd() const { return fd_; }
    // The new bytes in place of the old file (or under the new name).
    // False, and nothing changed, when that cannot be done. With durable,
    // the bytes reach the disk before the name does (a user's file that a
    // copy replaces); without, the rename alone keeps it whole (the
    // platform's own files, remade at every program's end).
    bool commit(bool durable = true);

  private:
    int dir_ = -1;
    std::string name_;
    std::string temp_; // the named temporary, when one had to be made
    int fd_ = -1;
};

// The file made to hold exactly bytes. False, with a note, when it
// cannot be written or what is there may not be replaced.
bool write(const std::string& path, std::string_view bytes, const char* what);

} // namespace hostpc::host_files
