// The archive file under libzip: read from the file in place, written to a
// temporary file of a name of our own beside it and renamed over it when
// complete, so the archive is at every moment either the old one or the
// new one. A temporary file that a killed run left behind is recognised by
// its name and removed at the next run.
#pragma once

#include <string>
#include <zip.h>

namespace pkzip {

// A libzip source over host_path (which need not exist yet). Null when the
// source cannot be made.
zip_source_t* archive_source(const std::string& host_path, zip_error_t* error);

// Remove the temporaries that runs ended by a signal or a kill left beside
// host_path (their process is gone).
void remove_stale_temporaries(const std::string& host_path);

} // namespace pkzip
