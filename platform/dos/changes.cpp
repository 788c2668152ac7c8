// Changes to the names of a file drive: removing a file, renaming an
// entry, making and removing a directory (DOS functions 41h, 56h, 39h and
// 3Ah), and the space on a drive (36h). Each name goes through the drive
// map, and each host call is made in a directory opened beneath the
// drive's root, so nothing outside a drive is touched.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "dos/attributes.h"
#include "dos/drives.h"
#include "dos/names.h"
#include "dos/paths.h"

namespace hostpc::dosfs {
namespace {

// The directory that holds a resolved entry, opened beneath its drive's
// root, and the entry's host name in it.
struct Parent {
    UniqueFd fd;
    std::string name;
};

bool open_parent(const FileSystem& f, const Resolved& r, Parent& p) {
    const int fd =
        open_beneath(r.d->fd.get(), r.parent_rel, O_PATH | O_DIRECTORY, 0, f.listings.beneath);
    if (fd < 0) return false;
    p.fd = UniqueFd(fd);
    p.name = r.rel.substr(r.parent_rel.empty() ? 0 : r.parent_rel.size() + 1);
    return true;
}

std::string host_of(const Resolved& r, const std::string& rel) {
    return rel.empty() ? r.d->host : r.d->host + "/" + rel;
}

// What was read of the directories a change touched no longer holds.
void changed(FileSystem& f, const Resolved& r) {
    f.listings.forget(host_of(r, r.parent_rel));
    if (r.is_dir) f.listings.forget(host_of(r, r.rel));
}

int error_of(int e) {
    return e == ENOENT ? kFileNotFound : e == ENOTDIR ? kPathNotFound : kAccessDenied;
}

} // namespace

int remove_file(FileSystem& f, std::string_view name) {
    Resolved r;
    if (const int e = resolve(f, name, r)) return e;
    if (r.dos.empty() || !r.exists) return kFileNotFound;
    if (r.is_dir) return kAccessDenied;
    Parent p;
    if (!open_parent(f, r, p)) return kPathNotFound;
    struct stat st {};
    if (fstatat(p.fd.get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return kFileNotFound;
    if (read_only(f, host_of(r, r.rel), st)) return kAccessDenied;
    const int rc = unlinkat(p.fd.get(), p.name.c_str(), 0);
    const int e = errno;
    changed(f, r);
    return rc == 0 ? 0 : error_of(e);
}

int rename_entry(FileSystem& f, std::string_view from, std::string_view to) {
    Resolved a, b;
    if (const int e = resolve(f, from, a)) return e;
    if (a.dos.empty() || !a.exists) return kFileNotFound;
    if (const int e = resolve(f, to, b)) return e == kFileNotFound ? kAccessDenied : e;
    if (b.drive != a.drive) return kNotSameDevice;
    if (b.dos.empty() || b.exists) return kAccessDenied;
    Parent pa, pb;
    if (!open_parent(f, a, pa) || !open_parent(f, b, pb)) return kPathNotFound;
    // A read-only file keeps its name (a directory's attribute does not hold it).
    struct stat st {};
    if (fstatat(pa.fd.get(), pa.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return kFileNotFound;
    if (!S_ISDIR(st.st_mode) && read_only(f, host_of(a, a.rel), st)) return kAccessDenied;
    const int rc =
        renameat2(pa.fd.get(), pa.name.c_str(), pb.fd.get(), pb.name.c_str(), RENAME_NOREPLACE);
    const int e = errno;
    changed(f, a);
    changed(f, b);
    return rc == 0 ? 0 : error_of(e);
}

int make_directory(FileSystem& f, std::string_view name) {
    Resolved r;
    if (const int e = resolve(f, name, r)) return e == kFileNotFound ? kPathNotFound : e;
    if (r.dos.empty() || r.exists) return kAccessDenied;
    if (!joined_length_ok(r.dos)) return kPathNotFound;
    Parent p;
    if (!open_parent(f, r, p)) return kPathNotFound;
    const int rc = mkdirat(p.fd.get(), p.name.c_str(), 0777);
    const int e = errno;
    changed(f, r);
    return rc == 0 ? 0 : error_of(e);
}

int remove_directory(FileSystem& f, std::string_view name) {
    Resolved r;
    if (const int e = resolve(f, name, r)) return e == kFileNotFound ? kPathNotFound : e;
    if (!r.exists || !r.is_dir) return kPathNotFound;
    if (r.dos.empty()) return kAccessDenied;
    // No drive's current directory may go, nor a directory above it.
    const std::vector<std::string>& cwd = r.d->cwd;
    if (cwd.size() >= r.dos.size() &&
        std::equal(r.dos.begin(), r.dos.end(), cwd.begin(),
                   [](const std::string& a, const std::string& b) { return a == upper(b); }))
        return kCurrentDirectory;
    Parent p;
    if (!open_parent(f, r, p)) return kPathNotFound;
    const int rc = unlinkat(p.fd.get(), p.name.c_str(), AT_REMOVEDIR);
    const int e = errno;
    changed(f, r);
    return rc == 0 ? 0 : e == ENOENT ? kPathNotFound : kAccessDenied;
}

bool disk_space(FileSystem& f, int drive, std::uint64_t& free_bytes, std::uint64_t& total_bytes) {
    Drive* d = f.file_drive(drive);
    struct statvfs sv {};
    if (!d || fstatvfs(d->fd.get(), &sv) != 0) return false;
    free_bytes = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
    total_bytes = static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize;
    return true;
}

} // namespace hostpc::dosfs
