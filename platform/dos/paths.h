// DOS names to host paths. A DOS path (drive, '\' or '/', "." and "..",
// names compared without regard to case) resolves inside its drive's host
// directory or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "dos/listing.h"
#include "host/beneath.h"

namespace hostpc::dosfs {

// DOS error codes the file services report.
enum DosError : int {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kAccessDenied = 5,
    kInvalidDrive = 15,
    kCurrentDirectory = 16,
    kNotSameDevice = 17,
    kNoMoreFiles = 18,
};

// The longest directory path below a drive's root ("SUB\DIR", without
// "C:\"), and the longest path of a file, as DOS keeps them.
inline constexpr std::size_t kMaxDirPath = 63;
inline constexpr std::size_t kMaxFilePath = 76;

// A DOS path made absolute: its drive (0 = A:) and its names below the
// root, upper-cased. The last name may hold wildcards when asked for.
struct DosPath {
    int drive = 0;
    std::vector<std::string> parts;
};

// The pure step: name as a program gives it, the current drive and the
// current directory of each of the 26 drives (upper-case names) to the
// absolute DOS path, or a DOS error. Names longer than 8.3 are cut as DOS
// cuts them; a name with a character DOS forbids, several dots, ".." past
// the root and over-long paths are errors.
int parse_dos_path(std::string_view name, int current_drive,
                   std::span<const std::vector<std::string>, 26> cwds, DosPath& out,
                   bool wildcards = false);

class FileSystem;
struct Drive;

// A DOS path found on a file drive.
struct Resolved {
    int drive = 0;
    Drive* d = nullptr;
    std::vector<std::string> dos; // the DOS names, upper-cased
    // The same names as listings show them (host case kept); none when the
    // last name is a pattern (no current directory is made of it).
    std::vector<std::string> shown;
    std::string parent_rel; // host path of the directory of the last name, from the root
    std::string rel;        // host path of the entry (the name to create when it is missing)
    bool exists = false;
    bool is_dir = false;
    // Neither a regular file nor a directory (a FIFO, socket or device
    // node), which DOS has no file for.
    bool special = false;
    // The path takes a symbolic link to a directory (at most one may).
    bool through_link = false;
    // The inode that the directory parent_rel had in its parent's listing
    // (0: the root, a link, or not known).
    ino_t parent_ino = 0;
    // Where the directory parent_rel is, for a pattern's directory reached
    // from the root without a link: valid while the DOS call lasts.
    Below parent_below;
    // As a new one, the names' room kept.
    void clear() {
        const Resolved fresh;
        dos.clear();
        shown.clear();
        parent_rel.clear();
        rel.clear();
        drive = fresh.drive;
        d = fresh.d;
        exists = fresh.exists;
        is_dir = fresh.is_dir;
        special = fresh.special;
        through_link = fresh.through_link;
        parent_ino = fresh.parent_ino;
        parent_below = fresh.parent_below;
    }
};

enum class Last {
    entry,   // the last name is looked up; it may be missing
    pattern, // the last name is a search pattern and is not looked up
};

// Resolve a program's name against the machine's drives. A name that is
// an absolute host path ('/' first) inside a file drive's host directory
// stands for that drive's file. Gives 0 or a DOS error.
int resolve(FileSystem& fs, std::string_view name, Resolved& out, Last last = Last::entry);

// Whether a directory reached through a symbolic link in the directory
// dir_rel of a drive (its root open as root_fd) is that directory itself
// or one on the way to it (the directories that the host path dir_rel
// reaches, through the links in it). Such a link is no subdirectory to
// DOS: a tree walk through it would never end. Links to anywhere else
// inside the drive lead where they lead, but a DOS path takes at most one
// link to a directory: in a directory reached through one, links to
// directories are no subdirectories either, so that links joining again
// (two to the same place, level after level) never make a walk visit a
// directory once for every way to it.
bool loops_back(int root_fd, const std::string& dir_rel, const struct stat& target,
                host_files::Beneath how);

// Whether an absolute host path is a file drive's host directory or lies
// below one (what DOS reaches through that drive).
bool inside_a_drive(FileSystem& fs, std::string_view host_path);
// The host path of a resolved entry.
std::string host_of_entry(const Resolved& r);
// The host path of a DOS file name, or the DOS error when it has none.
std::optional<std::string> host_path(FileSystem& fs, std::string_view dos_name,
                                     int* error = nullptr);

// Which of names (single DOS names) are entries of the DOS directory dir:
// one look at the directory, as it is now, for all of them.
std::vector<bool> present_in_directory(FileSystem& fs, std::string_view dir,
                                       std::span<const std::string> names);
// The host names in the host directory host_dir as the last look at it
// found them, or nothing when it has not been read.
std::optional<std::vector<std::string>> listed_host_names(FileSystem& fs,
                                                          const std::string& host_dir);
// Open a DOS file with host open flags (O_CREAT makes a missing file under
// its upper-case DOS name). Only a regular file or a directory opens, and
// the open never waits (a FIFO, a socket or a device node is access
// denied); a file that is read-only (attributes.h) is not opened for
// writing, and nothing is emptied before that is known. The fd, or -1 and
// the DOS error (errno ENOENT, ENOTDIR or EACCES, as the C library's open).
int open_file(FileSystem& fs, std::string_view dos_name, int oflags, int* error = nullptr);

// Changes to the names of a file drive (DOS functions 41h, 56h, 39h,
// 3Ah): 0 or the DOS error. A read-only file (attributes.h) is neither
// removed nor renamed; a rename never replaces an entry and stays on its
// drive; a directory is removed
// only when it is empty and no drive's current directory is in it.
int remove_file(FileSystem& fs, std::string_view name);
int rename_entry(FileSystem& fs, std::string_view from, std::string_view to);
int make_directory(FileSystem& fs, std::string_view name);
int remove_directory(FileSystem& fs, std::string_view name);
// The free and total bytes of the file system that holds a file drive
// (0 = A:); false when the letter is no file drive.
bool disk_space(FileSystem& fs, int drive, std::uint64_t& free_bytes, std::uint64_t& total_bytes);

} // namespace hostpc::dosfs
