// The DOS drives of the machine: which host directory (a file drive) or
// disk image / block device (a sector drive) each letter stands for, the
// current drive, one current directory per drive, and Ctrl-Break checking.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/listing.h"
#include "dos/paths.h"

namespace hostpc {
struct Config;
}

namespace hostpc::dosfs {

enum class DriveKind { none, files, sectors };

struct Drive {
    DriveKind kind = DriveKind::none;
    std::string host;  // absolute host path of the directory, image or device
    std::string label; // HOSTPC_LABEL_x of a file drive, up to 11 characters
    UniqueFd fd;       // the directory (file drive) or the image, read only
    // The current directory: upper-case DOS names below the root.
    std::vector<std::string> cwd;
    // The host path of the current directory, relative to the root ("" there).
    std::string cwd_host;
    // The directories that the last path resolved on the drive went
    // through, the root first: each one's listing as that resolution took
    // it, and its entry in the listing before (none for the root). Only
    // directories reached without a link are kept.
    struct Walked {
        std::shared_ptr<const Listing> listing;
        const Entry* entry = nullptr;
    };
    std::vector<Walked> walked;
};

class FileSystem {
  public:
    explicit FileSystem(const Config& config);

    std::array<Drive, 26> drives;
    int current = 2; // 0 = A:
    bool ctrl_break = false;
    Listings listings;
    // Attributes set while the host file system keeps no extended
    // attributes, by host path.
    std::map<std::string, std::uint8_t> memory_attributes;
    // Directories that searches are open in, by number (the search
    // records carry the number). Grows with the directories searched,
    // never with the number of searches.
    struct SearchDir {
        std::string rel;        // host path from the drive's root
        bool through_link;      // reached through a link to a directory
        int drive = 0;          // 0 = A:
        std::uint32_t hash = 0; // of drive and rel
    };
    std::vector<SearchDir> search_dirs;
    // Their numbers by drive and path: a table of a power of two slots,
    // each free (0) or a hash (high 32 bits) and number + 1, at most half
    // of them taken; a name is at its hash's slot or the first free after.
    std::vector<std::uint64_t> search_dir_slots;
    std::uint32_t last_search_dir = 0; // the number the last search began with
    // The resolution that a change of directory or a find first makes of
    // its name, made in place call after call: its names keep their room.
    Resolved call_resolution;
    // The listing the last find first or next went through.
    std::shared_ptr<const Listing> last_listing;
    // The disk transfer area of DOS functions 4Eh and 4Fh (function 1Ah sets it).
    std::uint16_t dta_seg = 0, dta_off = 0;
    // Host notes (host_notes.h): whether they are given (HOSTPC_NOTES, and
    // not in a program started by a program), the program's arguments
    // (read at the first name not found) and those of them not found.
    bool notes = false;
    std::optional<std::vector<std::string>> arguments;
    std::vector<std::string> not_found;
    // The interrupt functions a program called that this PC does not
    // provide (interrupt << 8 | function), each once; told whenever
    // HOSTPC_NOTES is on, in a program started by a program too.
    bool call_notes = false;
    std::vector<std::uint16_t> unemulated;

    // Map letter (0 = A:) to a host path: a directory gives a file drive,
    // a regular file or block device a sector drive, "" unmaps. False with
    // a message on standard error when the path cannot be used.
    bool map(int letter, const std::string& host, const std::string& label = "");
    Drive* drive(int letter);
    Drive* file_drive(int letter);

    // The "NAME=value" settings that give a child process this machine's
    // drives, current drive and directories and Ctrl-Break setting.
    std::vector<std::string> child_environment() const;
    // The host directory that a child process starts in: the current
    // directory of the current drive (the host's own working directory
    // when that drive is no file drive).
    std::string current_host_directory() const;

    // The current directory of drive letter as "\SUB\DIR" ("\" at the root).
    std::string dos_cwd(int letter) const;
    // Make "\SUB\DIR" (any case) current on a drive; false when
    // it does not name a directory there.
    bool set_cwd(int letter, const std::string& dos_dir);
    // Make a resolved directory its drive's current one (false when it is
    // missing, no directory, or too long for a DOS path).
    bool enter(const Resolved& r);
};

// Whether DOS names below a root fit the longest DOS directory path.
bool joined_length_ok(const std::vector<std::string>& parts);

} // namespace hostpc::dosfs
