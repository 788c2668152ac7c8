// Find first and next. The reserved bytes of a record hold:
//   0      drive + 1 (0: no search)        1      the search attributes
//   2-12   the pattern in FCB form         13-16  the directory's number
//   17-20  the position of the next entry
// Positions: 0 the volume label, 1 ".", 2 "..", 3 + i the i-th entry of
// the directory's listing (host names in byte order). Nothing is held
// outside the record but the directory's number, so searches never
// disturb each other and never need closing.
#include "dos/find.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/attributes.h"
#include "dos/dir.h"
#include "dos/dos_time.h"
#include "dos/drives.h"
#include "dos/host_notes.h"
#include "dos/paths.h"
#include "dos/sectors.h"

namespace hostpc::dosfs {
namespace {

constexpr std::uint8_t kHiddenSystemDir = 0x16;

// Whether a search with pattern and attrib looks at the entry at all:
// directories without the bit asked for are left out whatever else they
// carry, and cost no look at the entry.
bool search_candidate(const Entry& e, const FcbName& pattern, std::uint8_t attrib) {
    return fcb_match(pattern, e.fcb) && !(e.type == DT_DIR && !(attrib & 0x10u));
}
constexpr std::uint32_t kFirstEntry = 3;

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void dos_time(const struct timespec& t, std::uint16_t& time, std::uint16_t& date) {
    const std::uint32_t packed = dostime::from_host(t.tv_sec, dostime::OddSecond::truncate);
    time = dostime::time_of(packed);
    date = dostime::date_of(packed);
}

void fill(std::uint8_t* record, std::uint8_t attrib, const struct stat* st,
          const std::string& name) {
    dos::find_t f;
    std::memcpy(f.reserved, record, sizeof f.reserved);
    f.attrib = static_cast<char>(attrib);
    f.wr_time = f.wr_date = 0;
    f.size = 0;
    if (st) {
        dos_time(st->st_mtim, f.wr_time, f.wr_date);
        if (!S_ISDIR(st->st_mode))
            f.size = static_cast<std::uint32_t>(std::min<off_t>(st->st_size, 0xFFFFFFFF));
    }
    std::memset(f.name, 0, sizeof f.name);
    std::memcpy(f.name, name.data(), std::min<std::size_t>(name.size(), 12));
    std::memcpy(record, &f, sizeof f);
}

std::uint32_t search_dir_hash(int drive, std::string_view rel) {
    std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(drive); // FNV-1a
    for (const char c : rel)
        h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return h;
}

std::uint64_t search_dir_slot(const FileSystem::SearchDir& dir, std::uint32_t number) {
    return static_cast<std::uint64_t>(dir.hash) << 32 | (number + 1);
}

// Where dir (hash h) is in the table, or the free slot it would take.
std::size_t search_dir_at(const FileSystem& fs, std::uint32_t h, int drive,
                          const std::string& rel) {
    const std::size_t mask = fs.search_dir_slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = fs.search_dir_slots[i];
        if (slot == 0) return i;
        if (static_cast<std::uint32_t>(slot >> 32) != h) continue;
        const auto& dir = fs.search_dirs[static_cast<std::uint32_t>(slot) - 1];
        if (dir.drive == drive && dir.rel == rel) return i;
    }
}

std::uint32_t directory_number(FileSystem& fs, int drive, const std::string& rel,
                               bool through_link) {
    // A search where the one before was (a program lists a directory it
    // has just looked into) takes its number without a look at them all.
    std::uint32_t number = fs.last_search_dir;
    if (number >= fs.search_dirs.size() || fs.search_dirs[number].drive != drive ||
        fs.search_dirs[number].rel != rel) {
        auto& slots = fs.search_dir_slots;
        if (slots.size() < 2 * (fs.search_dirs.size() + 1)) {
            // Twice the room, every directory in its new place.
            slots.assign(std::max<std::size_t>(64, 2 * slots.size()), 0);
            for (std::uint32_t n = 0; n < fs.search_dirs.size(); ++n) {
                const auto& dir = fs.search_dirs[n];
                slots[search_dir_at(fs, dir.hash, dir.drive, dir.rel)] = search_dir_slot(dir, n);
            }
        }
        const std::uint32_t h = search_dir_hash(drive, rel);
        const std::size_t at = search_dir_at(fs, h, drive, rel);
        if (slots[at] == 0) {
            fs.search_dirs.push_back({rel, through_link, drive, h});
            slots[at] = search_dir_slot(fs.search_dirs.back(),
                                        static_cast<std::uint32_t>(fs.search_dirs.size() - 1));
        }
        number = static_cast<std::uint32_t>(slots[at]) - 1;
    }
    fs.search_dirs[number].through_link = through_link;
    fs.last_search_dir = number;
    return number;
}

// The entry at or after the position held in record that the search
// takes; fills the record and moves its position on. 0 or 18.
int advance(FileSystem& fs, std::uint8_t* record, bool first, ino_t dir_ino = 0, Below below = {}) {
    const int drive = record[0] - 1;
    const std::uint8_t attrib = record[1];
    FcbName pattern;
    std::memcpy(pattern.data(), record + 2, pattern.size());
    const std::uint32_t number = get32(record + 13);
    std::uint32_t pos = get32(record + 17);
    Drive* d = fs.drive(drive);
    if (!d || number >= fs.search_dirs.size()) return kNoMoreFiles;
    const std::string& rel = fs.search_dirs[number].rel;
    const bool through_link = fs.search_dirs[number].through_link;
    const bool label_only = (attrib & ~0x21u) == 0x08;

    if (label_only) {
        if (pos != 0) return kNoMoreFiles;
        std::optional<std::string> label;
        if (d->kind == DriveKind::sectors)
            label = fat_label(*d);
        else if (rel.empty() && !d->label.empty())
            label = (d->label + "           ").substr(0, 11);
        put32(record + 17, 1);
        if (!label) return kNoMoreFiles;
        FcbName raw;
        std::memcpy(raw.data(), label->data(), raw.size());
        if (!fcb_match(pattern, fcb_form(from_fcb(raw)))) return kNoMoreFiles;
        fill(record, 0x08, nullptr, from_fcb(raw));
        return 0;
    }
    if (d->kind != DriveKind::files) return kNoMoreFiles;
    int error = 0;
    // A search goes on in the listing the call before went through, while
    // the cache holds it (a program listing a directory call after call).
    std::shared_ptr<const Listing> listing;
    if (!first && fs.last_listing && fs.listings.take_again(*fs.last_listing, d->host, rel))
        listing = fs.last_listing;
    else
        listing = first
                      ? fs.listings.get_dir(d->fd.get(), d->host, rel, dir_ino, &error, below)
                      : fs.listings.get(d->fd.get(), d->host, rel, Listings::Fresh::cached, &error);
    if (!listing) return kNoMoreFiles;
    fs.last_listing = listing;
    if (pos < 1) pos = 1;
    for (;; ++pos) {
        std::string name;
        struct stat st {};
        std::uint8_t a;
        UniqueFd opened; // a directory found, opened by its name
        if (pos < kFirstEntry) {
            if (rel.empty()) continue; // the root has no "." and ".."
            name = pos == 1 ? "." : "..";
            static const FcbName dot = fcb_form("."), dot_dot = fcb_form("..");
            if (!(attrib & 0x10u) || !fcb_match(pattern, pos == 1 ? dot : dot_dot)) continue;
            // The directory's status now: as this call found it when it
            // read or checked the listing.
            if (const struct stat* now = fs.listings.status_in_call(listing.get()))
                st = *now;
            else if (fstat(listing->fd.get(), &st) != 0)
                continue;
            a = 0x10;
        } else {
            const std::size_t i = pos - kFirstEntry;
            if (i >= listing->entries.size()) {
                put32(record + 17, pos);
                return kNoMoreFiles;
            }
            const Entry& e = listing->entries[i];
            if (!search_candidate(e, pattern, attrib)) continue;
            // The entry's status and attributes as they are at this call: a
            // directory's through the directory opened by its name (no link
            // followed), which a walk goes on to list.
            if (e.type == DT_DIR && fs.listings.opens_found())
                opened = UniqueFd(open_directory_entry(*listing, e));
            std::optional<std::uint8_t> stored;
            if (opened && fstat(opened.get(), &st) == 0) {
                stored = stored_attributes_of(opened.get());
            } else {
                opened = UniqueFd();
                if (fstatat(listing->fd.get(), e.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                stored = stored_attributes_at(listing->fd.get(), e.host, listing->host_dir,
                                              fs.listings.xattrs);
            }
            if (S_ISLNK(st.st_mode)) {
                // A link shows as what it leads to, when that is inside the drive.
                const std::string link_rel = rel.empty() ? e.host : rel + "/" + e.host;
                const int fd = open_beneath(d->fd.get(), link_rel, O_PATH, 0, fs.listings.beneath);
                if (fd < 0) continue;
                const bool ok = fstat(fd, &st) == 0;
                ::close(fd);
                // A directory reached through a link lists no links to
                // directories, and no directory lists one back up its path.
                if (!ok ||
                    (S_ISDIR(st.st_mode) &&
                     (through_link || loops_back(d->fd.get(), rel, st, fs.listings.beneath))))
                    continue;
            }
            a = entry_attributes_from(fs, listing->host_dir, e.host, st, stored);
            name = e.dos;
        }
        if ((a & kHiddenSystemDir) & ~attrib) continue;
        if (pos >= kFirstEntry && S_ISDIR(st.st_mode))
            fs.listings.found_directory(listing, &listing->entries[pos - kFirstEntry],
                                        std::move(opened), st);
        put32(record + 17, pos + 1);
        fill(record, a, &st, name);
        return 0;
    }
}

int first_entry(FileSystem& fs, const char* path, unsigned attrib, std::uint8_t* record) {
    const Listings::Call call(fs.listings);
    std::memset(record, 0, 21);
    Resolved& r = fs.call_resolution;
    r.clear();
    if (const int e = resolve(fs, path ? path : "", r, Last::pattern)) {
        // A label search on a sector drive needs no directory.
        DosPath p;
        std::array<std::vector<std::string>, 26> none;
        if ((attrib & ~0x21u) != 0x08 ||
            parse_dos_path(path ? path : "", fs.current, none, p, true) != 0 ||
            !fs.drive(p.drive) || fs.drive(p.drive)->kind != DriveKind::sectors)
            return e == kFileNotFound ? kNoMoreFiles : e;
        r.drive = p.drive;
        r.dos = p.parts;
        r.parent_rel.clear();
    }
    if (r.dos.empty()) return kNoMoreFiles;
    const FcbName pattern = fcb_form(r.dos.back());
    record[0] = static_cast<std::uint8_t>(r.drive + 1);
    record[1] = static_cast<std::uint8_t>(attrib);
    std::memcpy(record + 2, pattern.data(), pattern.size());
    put32(record + 13, directory_number(fs, r.drive, r.parent_rel, r.through_link));
    put32(record + 17, 0);
    return advance(fs, record, true, r.parent_ino, r.parent_below);
}

} // namespace

int find_first(FileSystem& fs, const char* path, unsigned attrib, std::uint8_t* record) {
    const int e = first_entry(fs, path, attrib, record);
    if (e && path) note_not_found(fs, path);
    return e;
}

int find_next(FileSystem& fs, std::uint8_t* record) {
    if (record[0] == 0 || record[0] > 26) return kNoMoreFiles;
    return advance(fs, record, false);
}

} // namespace hostpc::dosfs
