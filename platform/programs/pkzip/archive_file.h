// The archive file under libzip: read from the file in place, written to a
// temporary file of a name of our own beside it and put in its place when
// complete, so the archive is at every moment either the old one or the
// new one. A temporary file that a killed run left behind is recognised by
// its name and removed (or, where it holds a finished archive not yet
// copied in, copied in) at the next run.
//
// The file replaced is the archive's own: the file a symbolic link names
// (the link stays a link), with its mode, owner and extended attributes
// (user.DOSATTRIB among them). An archive of one name is replaced by its
// temporary in one exchange of the two names; one with several names
// (hard links) keeps its file, into which the finished temporary is copied
// (see the archiver's section of docs/processes.md).
#pragma once

#include <string>
#include <zip.h>

namespace pkzip {

struct CopyCheck;

// The host file that the archive at host_path is: the file a symbolic link
// names, or host_path itself.
std::string archive_target(const std::string& host_path);

// An advisory lock (flock) on the archive at host_path while it is read
// and rewritten: a second run on the same archive waits for the first to
// end. A missing archive is locked through its directory until it is made.
class ArchiveLock {
  public:
    explicit ArchiveLock(const std::string& host_path);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;
    // The archive's file as it was when the lock was taken (it stays
    // readable after the archive is replaced), or -1 when there was none.
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    int dir_fd_ = -1;
};

// A libzip source over host_path (which need not exist yet). The bytes of
// the old archive that libzip copies into the new one are handed to check
// (when given) as they pass. Null when the source cannot be made.
zip_source_t* archive_source(const std::string& host_path, CopyCheck* check, zip_error_t* error);

// Remove the temporaries that runs ended by a signal or a kill left beside
// host_path (their process is gone); a finished archive that a killed run
// was copying into host_path's file is copied in first.
void remove_stale_temporaries(const std::string& host_path);

} // namespace pkzip
