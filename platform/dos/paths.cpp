#include "dos/paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/attributes.h"
#include "dos/devices.h"
#include "dos/drives.h"
#include "dos/host_notes.h"
#include "dos/names.h"

namespace hostpc::dosfs {
namespace {

bool separator(char c) {
    return c == '\\' || c == '/';
}

// One name of a path, checked and cut to 8.3 as DOS does; false when DOS
// refuses it (no name before the dot, a second dot, a character DOS
// forbids anywhere in it).
bool dos_component(std::string_view in, bool wildcards, std::string& out) {
    out.clear();
    std::size_t base = 0, ext = 0;
    bool dotted = false;
    for (const char c : in) {
        if (c == '.') {
            if (dotted || base == 0) return false;
            dotted = true;
            continue;
        }
        if (!(wildcards && (c == '*' || c == '?')) &&
            !valid_name_char(static_cast<std::uint8_t>(c)))
            return false;
        std::size_t& n = dotted ? ext : base;
        if (n < (dotted ? 3u : 8u)) {
            if (dotted && n == 0) out += '.';
            out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        ++n;
    }
    return base > 0;
}

std::size_t joined_length(const std::vector<std::string>& parts, std::size_t count) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i)
        n += parts[i].size() + (i ? 1 : 0);
    return n;
}

std::string join_host(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

// A name that is an absolute host path inside a file drive: that drive and
// the host names below its root.
bool host_form(FileSystem& fs, std::string_view name, int& drive,
               std::vector<std::string>& host_names) {
    if (name.empty() || name[0] != '/') return false;
    std::string full(name);
    const auto slash = full.rfind('/');
    std::string dir = slash == 0 ? "/" : full.substr(0, slash);
    const std::string last = full.substr(slash + 1);
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real)) return false;
    const std::string real_dir = real;
    for (int d = 0; d < 26; ++d) {
        const Drive& dr = fs.drives[static_cast<std::size_t>(d)];
        if (dr.kind != DriveKind::files) continue;
        const std::string& root = dr.host;
        if (real_dir != root &&
            !(real_dir.size() > root.size() && real_dir.compare(0, root.size(), root) == 0 &&
              (root == "/" || real_dir[root.size()] == '/')))
            continue;
        drive = d;
        host_names.clear();
        std::string rest = real_dir.substr(root == "/" ? 1 : root.size());
        std::size_t start = 0;
        while (start < rest.size()) {
            auto end = rest.find('/', start);
            if (end == std::string::npos) end = rest.size();
            if (end > start) host_names.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
        if (!last.empty()) host_names.push_back(last);
        return true;
    }
    return false;
}

} // namespace

namespace {

// parse_dos_path, with cwd_of(drive) giving the current directory of a drive.
template <class CwdOf>
int parse_path(std::string_view name, int current_drive, const CwdOf& cwd_of, DosPath& out,
               bool wildcards) {
    int drive = current_drive;
    if (name.size() >= 2 && name[1] == ':') {
        const char l = static_cast<char>(name[0] | 0x20);
        if (l < 'a' || l > 'z') return kInvalidDrive;
        drive = l - 'a';
        name.remove_prefix(2);
    }
    if (drive < 0 || drive > 25) return kInvalidDrive;
    std::vector<std::string>& parts = out.parts;
    parts.clear();
    if (name.empty() || !separator(name[0])) {
        // Room for the names of the current directory and as many more as
        // the name has separators.
        const auto& cwd = cwd_of(drive);
        parts.reserve(cwd.size() + 1 +
                      static_cast<std::size_t>(std::count_if(name.begin(), name.end(), separator)));
        parts.assign(cwd.begin(), cwd.end());
    }
    std::size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && separator(name[i]))
            ++i;
        if (i >= name.size()) break;
        std::size_t end = i;
        while (end < name.size() && !separator(name[end]))
            ++end;
        const std::string_view comp = name.substr(i, end - i);
        const bool final = end >= name.size();
        i = end;
        if (comp == ".") continue;
        if (comp == "..") {
            if (parts.empty()) return kPathNotFound;
            parts.pop_back();
            continue;
        }
        std::string dos;
        if (!dos_component(comp, wildcards && final, dos))
            return final ? kFileNotFound : kPathNotFound;
        parts.push_back(std::move(dos));
    }
    if (!parts.empty() && joined_length(parts, parts.size() - 1) > kMaxDirPath)
        return kPathNotFound;
    if (joined_length(parts, parts.size()) > kMaxFilePath) return kPathNotFound;
    out.drive = drive;
    return 0;
}

} // namespace

int parse_dos_path(std::string_view name, int current_drive,
                   std::span<const std::vector<std::string>, 26> cwds, DosPath& out,
                   bool wildcards) {
    DosPath path;
    const int e = parse_path(
        name, current_drive,
        [&](int drive) -> const std::vector<std::string>& {
            return cwds[static_cast<std::size_t>(drive)];
        },
        path, wildcards);
    if (!e) out = std::move(path);
    return e;
}

int resolve(FileSystem& fs, std::string_view name, Resolved& out, Last last) {
    const Listings::Call call(fs.listings);
    int drive = fs.current;
    std::vector<std::string> host_names;
    const bool by_host = host_form(fs, name, drive, host_names);
    // The names are parsed into the room out's names had (a resolution
    // made in place call after call allocates none).
    DosPath path;
    path.parts.swap(out.dos);
    if (!by_host) {
        const auto cwd_of = [&](int d) -> const std::vector<std::string>& {
            return fs.drives[static_cast<std::size_t>(d)].cwd;
        };
        if (const int e = parse_path(name, fs.current, cwd_of, path, last == Last::pattern)) {
            path.parts.swap(out.dos);
            return e;
        }
        drive = path.drive;
    }
    Drive* d = fs.file_drive(drive);
    if (!d) {
        path.parts.swap(out.dos);
        return kInvalidDrive;
    }
    out.clear();
    out.drive = drive;
    out.d = d;
    out.is_dir = true;
    out.exists = true;
    const std::size_t count = by_host ? host_names.size() : path.parts.size();
    // A DOS path's names are looked up where they become the names found.
    if (by_host)
        out.dos.reserve(count);
    else
        out.dos.swap(path.parts);
    // The names as shown make a current directory, which a pattern never names.
    const bool shows = last != Last::pattern;
    if (shows) out.shown.reserve(count);
    std::string rel;
    std::size_t parent_size = 0; // of rel, the directory that holds the entry last found
    ino_t dir_ino = 0;           // of the directory rel, as its parent listed it
    const Entry* via = nullptr;  // its entry there
    bool plain = !by_host;       // reached from the root without a link
    bool walked = plain;         // and every directory so far as the last resolution took it
    std::shared_ptr<const Listing> held; // the listing of a directory past a link
    const Listing* above = nullptr;      // the listing that holds via, taken in this call
    for (std::size_t k = 0; k < count; ++k) {
        const bool final = k + 1 == count;
        // Where rel is, for a directory reached from the root without a link.
        const Below below = plain && via ? Below{above, via} : Below{};
        if (final && last == Last::pattern) {
            out.parent_rel = rel;
            out.parent_ino = dir_ino;
            out.parent_below = below;
            out.rel = rel;
            if (by_host) out.dos.push_back(upper(host_names[k]));
            return 0;
        }
        if (!out.is_dir) return kPathNotFound;
        // The listing as the directory is now: what another process has
        // made, renamed or removed there is seen (and with it the DOS
        // names, which depend on the whole directory). A directory the
        // last resolution went through is taken again while its listing
        // is still the directory's: the same listing a look would give.
        const Listing* listing = nullptr;
        walked = walked && k < d->walked.size() && d->walked[k].entry == via;
        if (walked && d->walked[k].listing && fs.listings.still_current(*d->walked[k].listing)) {
            listing = d->walked[k].listing.get();
        } else {
            int error = 0;
            auto got = fs.listings.get_dir(d->fd.get(), d->host, rel, dir_ino, &error, below);
            if (plain) d->walked.resize(std::min(d->walked.size(), k));
            if (!got) return kPathNotFound;
            listing = got.get();
            if (plain)
                d->walked.push_back({std::move(got), via});
            else
                held = std::move(got);
            walked = plain;
        }
        const std::string& key = by_host ? host_names[k] : out.dos[k];
        const Entry* e = by_host ? listing->find_host(key) : nullptr;
        // The name the last resolution took from this listing is that
        // entry again (a listing's DOS names differ without regard to case).
        if (!e && walked && k + 1 < d->walked.size() &&
            same_dos_name(d->walked[k + 1].entry->dos, key))
            e = d->walked[k + 1].entry;
        if (!e) e = listing->find_dos(key);
        if (!e) {
            if (!final) return kPathNotFound;
            std::string dos;
            if (by_host) {
                if (!dos_component(key, false, dos)) return kFileNotFound;
                out.dos.push_back(dos);
            }
            out.shown.push_back(out.dos.back());
            out.parent_rel = rel;
            out.rel = join_host(rel, out.dos.back());
            out.exists = false;
            out.is_dir = false;
            return 0;
        }
        above = listing;
        parent_size = rel.size();
        if (!rel.empty()) rel += '/';
        rel += e->host;
        dir_ino = e->type == DT_DIR ? e->ino : 0;
        via = e;
        plain = plain && e->type == DT_DIR;
        // A directory found is kept for the next resolution, its listing
        // once a resolution takes it.
        walked = walked && plain;
        if (walked && (k + 1 >= d->walked.size() || d->walked[k + 1].entry != e)) {
            d->walked.resize(k + 1);
            d->walked.push_back({nullptr, e});
        }
        std::string& found = by_host ? out.dos.emplace_back() : out.dos[k];
        found = e->dos;
        for (char& c : found)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (shows) out.shown.push_back(e->dos);
        bool dir = e->type == DT_DIR;
        bool special = e->type != DT_DIR && e->type != DT_REG;
        if (e->type == DT_UNKNOWN || e->type == DT_LNK) {
            // A link counts only when it leads to something inside the drive.
            struct stat lst {};
            const bool link = e->type == DT_LNK || (fstatat(listing->fd.get(), e->host.c_str(),
                                                            &lst, AT_SYMLINK_NOFOLLOW) == 0 &&
                                                    S_ISLNK(lst.st_mode));
            const int fd = open_beneath(d->fd.get(), rel, O_PATH, 0, fs.listings.beneath);
            if (fd < 0) return final ? kFileNotFound : kPathNotFound;
            struct stat st {};
            fstat(fd, &st);
            ::close(fd);
            dir = S_ISDIR(st.st_mode);
            special = !dir && !S_ISREG(st.st_mode);
            if (dir && link) {
                // One link to a directory on a path, and none back up it.
                if (out.through_link ||
                    loops_back(d->fd.get(), rel.substr(0, parent_size), st, fs.listings.beneath))
                    return final ? kFileNotFound : kPathNotFound;
                out.through_link = true;
            }
        }
        out.is_dir = dir;
        out.special = special;
    }
    out.parent_rel.assign(rel, 0, parent_size);
    out.rel = std::move(rel);
    if (by_host && joined_length(out.dos, out.dos.size()) > kMaxFilePath) return kPathNotFound;
    return 0;
}

bool inside_a_drive(FileSystem& fs, std::string_view host_path) {
    int drive = 0;
    std::vector<std::string> names;
    return host_form(fs, host_path, drive, names);
}

std::string host_of_entry(const Resolved& r) {
    return r.rel.empty() ? r.d->host : r.d->host + "/" + r.rel;
}

bool loops_back(int root_fd, const std::string& dir_rel, const struct stat& target,
                host_files::Beneath how) {
    // The root first, then each directory on the way down to dir_rel.
    for (std::size_t end = 0;;) {
        const int fd = open_beneath(root_fd, dir_rel.substr(0, end), O_PATH | O_DIRECTORY, 0, how);
        struct stat st {};
        const bool same = fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == target.st_dev &&
                          st.st_ino == target.st_ino;
        if (fd >= 0) ::close(fd);
        if (same) return true;
        if (end >= dir_rel.size()) return false;
        end = std::min(dir_rel.find('/', end + 1), dir_rel.size());
    }
}

std::vector<bool> present_in_directory(FileSystem& f, std::string_view dir,
                                       std::span<const std::string> names) {
    std::vector<bool> present(names.size(), false);
    const Listings::Call call(f.listings);
    Resolved r;
    if (resolve(f, dir, r) != 0 || !r.exists || !r.is_dir) return present;
    // Each name as a lookup would take it: upper-cased, cut to 8.3.
    std::vector<std::string> keys;
    for (const std::string& n : names) {
        DosPath p;
        const std::array<std::vector<std::string>, 26> roots{};
        keys.push_back(parse_dos_path(n, 0, roots, p) == 0 && p.parts.size() == 1 ? p.parts[0]
                                                                                  : "");
    }
    // One look at the directory for all of the names, as it is now.
    int error = 0;
    const auto listing =
        f.listings.get(r.d->fd.get(), r.d->host, r.rel, Listings::Fresh::checked, &error);
    if (!listing) return present;
    for (std::size_t i = 0; i < names.size(); ++i)
        present[i] = !keys[i].empty() && listing->find_dos(keys[i]) != nullptr;
    return present;
}

std::optional<std::vector<std::string>> listed_host_names(FileSystem& fs,
                                                          const std::string& host_dir) {
    const auto listing = fs.listings.peek(host_dir);
    if (!listing) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(listing->entries.size());
    for (const Entry& e : listing->entries)
        names.push_back(e.host);
    return names;
}

std::optional<std::string> host_path(FileSystem& fs, std::string_view name, int* error) {
    Resolved r;
    if (const int e = resolve(fs, name, r)) {
        if (error) *error = e;
        return std::nullopt;
    }
    return host_of_entry(r);
}

int open_file(FileSystem& f, std::string_view name, int oflags, int* error) {
    // A device's name is the device wherever it is, never a file of the drive.
    if (device_of(name) != Device::none)
        return ::open("/dev/null", (oflags & O_ACCMODE) | O_CLOEXEC);
    Resolved r;
    int e = resolve(f, name, r);
    if (!e && r.dos.empty()) e = kAccessDenied; // the root itself
    if (!e && !r.exists && !(oflags & O_CREAT)) e = kFileNotFound;
    if (!e && r.exists && r.special) e = kAccessDenied; // not even opened: no device is touched
    auto fail = [&](int why) {
        if (error) *error = why;
        errno = why == kAccessDenied ? EACCES : why == kPathNotFound ? ENOTDIR : ENOENT;
        return -1;
    };
    if (e) {
        if (e != kAccessDenied) note_not_found(f, name);
        return fail(e);
    }
    // Without waiting (a FIFO put there since the listing was read opens at
    // once, and is refused below), and emptied only once it may be.
    const int flags = (oflags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY;
    bool made = false;
    int fd = -ENOENT;
    if (!r.exists && (oflags & O_CREAT)) {
        fd = open_beneath(r.d->fd.get(), r.rel, flags | O_EXCL, 0666, f.listings.beneath);
        made = fd >= 0;
    }
    if (!made) fd = open_beneath(r.d->fd.get(), r.rel, flags, 0666, f.listings.beneath);
    if (fd < 0) {
        if (fd == -ENOENT) note_not_found(f, name);
        return fail(fd == -ENOENT ? kFileNotFound : fd == -ENOTDIR ? kPathNotFound : kAccessDenied);
    }
    struct stat st {};
    const bool writes = (oflags & O_ACCMODE) != O_RDONLY;
    const bool ok =
        fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
        !(writes && !made && read_only(f, host_of_entry(r), st, fd)) &&
        !((oflags & O_TRUNC) && ftruncate(fd, 0) != 0) &&
        ((oflags & O_NONBLOCK) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0);
    if (!ok) {
        ::close(fd);
        return fail(kAccessDenied);
    }
    return fd;
}

} // namespace hostpc::dosfs
