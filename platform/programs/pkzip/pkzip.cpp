// pkzip: the archiver that UPDATE starts, as "pkzip -u ARCHIVE FILE...".
// It adds each FILE the archive lacks and replaces each entry older than
// its FILE (DOS times, in steps of two seconds). Names are DOS names,
// resolved through the virtual DOS; entries are named by the file's DOS
// name in upper case, without a path, and matched without regard to case.
//
// Exit levels, as PKZIP's:
//   0  done             3  not a ZIP file, or   12  nothing to do
//                          damaged entries kept
//   13 a FILE not found 14 cannot write         15 archive is read-only
//   16 bad parameters   18 cannot open a file
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include "archive_file.h"
#include "archiver.h"
#include "copy_check.h"
#include "dos/attributes.h"
#include "dos/dos_time.h"
#include "dos/drives.h"
#include "dos/listing.h"
#include "dos/paths.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "member_source.h"
#include "runtime/machine.h"

namespace {

enum Level : int {
    kDone = 0,
    kNotZip = 3,
    kDamaged = 3, // PKZIP's "error in ZIP file"
    kNothingToDo = 12,
    kFileNotFound = 13,
    kCannotWrite = 14,
    kReadOnly = 15,
    kBadParameters = 16,
    kCannotOpen = 18,
};

constexpr zip_uint32_t kNormalCompression = 6;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The DOS name of a file argument: its last component, in upper case.
std::string entry_name(const std::string& arg) {
    const auto cut = arg.find_last_of("\\/:");
    return upper(cut == std::string::npos ? arg : arg.substr(cut + 1));
}

bool has_extension(const std::string& arg) {
    const auto cut = arg.find_last_of("\\/:");
    return arg.find('.', cut == std::string::npos ? 0 : cut + 1) != std::string::npos;
}

// The warning for an entry whose data are damaged. An update copies such
// an entry as it is; it was damaged before and is no more damaged after,
// but the user must know.
void warn_damaged(const char* name, const std::string& archive, bool crc) {
    dos::printf("pkzip: warning: %s in %s is damaged (%s); kept as it is\n", name ? name : "?",
                archive.c_str(), crc ? "CRC error" : "bad data");
}

// Warn of each entry of which (by index) whose data are damaged: read to
// its end, libzip checks its CRC (and the deflate stream). Entries that
// cannot be read for want of a password or a method are not damaged.
bool warn_of_damage(zip_t* za, const std::string& archive, const std::vector<bool>& which) {
    bool damaged = false;
    std::vector<char> buf(65536);
    for (std::size_t i = 0; i < which.size(); ++i) {
        if (!which[i]) continue;
        const auto index = static_cast<zip_uint64_t>(i);
        zip_file_t* f = zip_fopen_index(za, index, 0);
        int code = f ? ZIP_ER_OK : zip_error_code_zip(zip_get_error(za));
        if (f) {
            while (zip_fread(f, buf.data(), buf.size()) > 0) {
            }
            code = zip_error_code_zip(zip_file_get_error(f));
            zip_fclose(f);
        }
        zip_error_clear(za);
        if (code == ZIP_ER_OK || code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD ||
            code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_MEMORY)
            continue;
        warn_damaged(zip_get_name(za, index, ZIP_FL_ENC_RAW), archive, code == ZIP_ER_CRC);
        damaged = true;
    }
    return damaged;
}

// How the entries' data are checked: as the update copies them (check),
// where the archiver read the archive's layout as libzip did, else each
// through libzip before the update.
struct DamageCheck {
    bool in_copy = false;
    std::vector<bool> before; // entries read through libzip before the update
};

DamageCheck plan_damage_check(zip_t* za, const pkzip::CopyCheck& check) {
    const auto n = static_cast<std::size_t>(std::max<zip_int64_t>(zip_get_num_entries(za, 0), 0));
    DamageCheck plan;
    plan.in_copy = check.entries.size() == n;
    for (std::size_t i = 0; plan.in_copy && i < n; ++i) {
        const char* name = zip_get_name(za, i, ZIP_FL_ENC_RAW);
        plan.in_copy = name && check.entries[i].name == name;
    }
    plan.before.assign(n, !plan.in_copy);
    for (std::size_t i = 0; plan.in_copy && i < n; ++i)
        plan.before[i] = !pkzip::checked_here(check.entries[i]);
    return plan;
}

// Warn of each entry whose sizes or place cannot be; true when there is one.
bool warn_of_impossible(const pkzip::CopyCheck& check, const std::string& archive) {
    bool any = false;
    for (const pkzip::EntryRange& e : check.entries)
        if (e.impossible) {
            warn_damaged(e.name.c_str(), archive, false);
            any = true;
        }
    return any;
}

// Warn of each entry kept (not replaced) whose data the copy found damaged.
bool warn_of_copied_damage(const pkzip::CopyCheck& check, const std::vector<bool>& replaced,
                           const std::string& archive) {
    bool damaged = false;
    for (std::size_t i = 0; i < check.entries.size(); ++i) {
        if (i < replaced.size() && replaced[i]) continue;
        const pkzip::Verdict v = check.verdict(i);
        if (v != pkzip::Verdict::kCrcError && v != pkzip::Verdict::kBadData) continue;
        warn_damaged(check.entries[i].name.c_str(), archive, v == pkzip::Verdict::kCrcError);
        damaged = true;
    }
    return damaged;
}

int usage() {
    dos::printf("Usage: pkzip -u ARCHIVE[.ZIP] FILE...\n");
    return kBadParameters;
}

struct Input {
    std::string arg;
    hostpc::dosfs::UniqueFd fd; // the file, open for reading since it was found
    struct stat st {};
};

// The archive's host path in *host; the exit level when it cannot be opened.
std::optional<int> find_archive(const std::string& archive, std::string* host) {
    const auto found = hostpc::dosfs::host_path(hostpc::machine().files, archive);
    if (!found) {
        dos::printf("pkzip: cannot open %s\n", archive.c_str());
        return kCannotOpen;
    }
    struct stat ast {};
    const bool exists = ::stat(found->c_str(), &ast) == 0;
    if (exists && !S_ISREG(ast.st_mode)) {
        dos::printf("pkzip: cannot open %s: not a file\n", archive.c_str());
        return kCannotOpen;
    }
    if (exists && ::access(found->c_str(), R_OK) != 0) {
        dos::printf("pkzip: cannot open %s\n", archive.c_str());
        return kCannotOpen;
    }
    *host = *found;
    return std::nullopt;
}

// Whether an archive may not be changed: read-only to DOS (its attribute,
// as DIR shows it) or to the host (no write permission for its owner, or
// for this user).
bool read_only(const std::string& host, const struct stat& st) {
    const std::uint8_t attrib = hostpc::dosfs::attributes_of(hostpc::machine().files, host, st);
    return (attrib & 0x01) || !(st.st_mode & S_IWUSR) || ::access(host.c_str(), W_OK) != 0;
}

// The files to be archived that are there, in *inputs, each open for
// reading from then on; each one that is not is named and sets *missing.
// Only a regular file is archived, and it is opened without waiting, as
// DOS opens a file: a FIFO, a socket or a device node (that put there
// meanwhile too) is a file that cannot be opened, as an unreadable one is,
// and is never read. The exit level when one cannot be opened.
std::optional<int> find_inputs(const std::vector<std::string>& file_args,
                               std::vector<Input>* inputs, bool* missing) {
    for (const std::string& arg : file_args) {
        int error = 0;
        Input in{arg,
                 hostpc::dosfs::UniqueFd(hostpc::dosfs::open_file(hostpc::machine().files, arg,
                                                                  O_RDONLY | O_CLOEXEC, &error)),
                 {}};
        const bool opened = in.fd && ::fstat(in.fd.get(), &in.st) == 0;
        if (!opened && error == hostpc::dosfs::kAccessDenied) {
            dos::printf("pkzip: cannot open %s\n", arg.c_str());
            return kCannotOpen;
        }
        if (!opened || !S_ISREG(in.st.st_mode)) { // a directory is no file to add
            dos::printf("pkzip: file not found: %s\n", arg.c_str());
            *missing = true;
            continue;
        }
        inputs->push_back(std::move(in));
    }
    return std::nullopt;
}

// The archive opened (or begun, when there is none yet) in *za; the exit
// level when it is no ZIP file or cannot be read.
std::optional<int> open_archive(const std::string& host, const std::string& archive,
                                pkzip::CopyCheck* check, zip_t** za) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = pkzip::archive_source(host, check, &error);
    *za = src ? zip_open_from_source(src, ZIP_CREATE, &error) : nullptr;
    if (!*za) {
        const int code = zip_error_code_zip(&error);
        if (src) zip_source_free(src);
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_CRC) {
            dos::printf("pkzip: %s is not a ZIP file\n", archive.c_str());
            zip_error_fini(&error);
            return kNotZip;
        }
        dos::printf("pkzip: cannot open %s: %s\n", archive.c_str(), zip_error_strerror(&error));
        zip_error_fini(&error);
        return kCannotOpen;
    }
    zip_error_fini(&error);
    return std::nullopt;
}

// What the update does with one file: keep its entry (up to date), replace
// the entry at found, or add one (found < 0).
struct Plan {
    bool keep = false;
    zip_int64_t found = -1;
    bool stored_before = false; // the entry replaced was stored uncompressed
};

Plan plan_entry(zip_t* za, const Input& in, const std::string& name) {
    Plan plan;
    plan.found = zip_name_locate(za, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    if (plan.found >= 0) {
        zip_stat_t zs;
        zip_stat_init(&zs); // nothing valid when the entry's status cannot be read
        if (zip_stat_index(za, static_cast<zip_uint64_t>(plan.found), 0, &zs) == 0 &&
            (zs.valid & ZIP_STAT_MTIME) &&
            !hostpc::dostime::entry_is_older(hostpc::dostime::from_host(zs.mtime),
                                             in.st.st_mtime)) {
            plan.keep = true;
            return plan;
        }
        plan.stored_before = (zs.valid & ZIP_STAT_COMP_METHOD) && zs.comp_method == ZIP_CM_STORE;
    }
    return plan;
}

// The file's data for its entry, and the method they take. Nothing when
// the file cannot be opened.
struct EntryData {
    zip_source_t* source = nullptr;
    zip_int32_t method = ZIP_CM_DEFLATE;
};

// A large file, open as fd, as a source of za that reads it from its own
// descriptor (the name is not opened again); null when that cannot be.
zip_source_t* large_member(zip_t* za, int fd) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* f = own >= 0 ? ::fdopen(own, "rb") : nullptr;
    if (!f) {
        if (own >= 0) ::close(own);
        return nullptr;
    }
    zip_source_t* src = zip_source_filep(za, f, 0, -1); // the source closes f when freed
    if (!src) std::fclose(f);
    return src;
}

EntryData entry_data(zip_t* za, const Input& in, const Plan& plan) {
    // A small file is compressed here (member_source.h), a large one by
    // libzip. A file that replaces an entry stored uncompressed goes to
    // libzip too: it is most likely no more compressible now, and
    // libzip cannot be told to keep such an entry stored (it would
    // deflate it again).
    bool here =
        static_cast<std::uint64_t>(in.st.st_size) <= pkzip::kSmallMember && !plan.stored_before;
    pkzip::SmallMember small;
    if (here) {
        small = pkzip::small_member(za, in.fd.get(), kNormalCompression);
        here = small.source || errno != EFBIG; // grown meanwhile: libzip's after all
    }
    zip_source_t* data = here ? small.source : large_member(za, in.fd.get());
    // PKZIP's normal compression, deflate level 6 (libzip's own default
    // is 9). A small file comes compressed already, or stored where
    // deflate would not make it smaller; one that replaces a stored
    // entry takes libzip's default method, which deflates it where that
    // makes it smaller and else stores it again.
    const zip_int32_t method = here                 ? small.method
                               : plan.stored_before ? ZIP_CM_DEFAULT
                                                    : ZIP_CM_DEFLATE;
    return {data, method};
}

// The data in place of the entry at plan.found, or in a new entry: its
// index, or -1 (the data freed) when libzip refuses it.
zip_int64_t put_entry(zip_t* za, const std::string& name, zip_source_t* data, const Plan& plan) {
    if (plan.found >= 0) {
        const auto found = static_cast<zip_uint64_t>(plan.found);
        if (zip_file_replace(za, found, data, 0) != 0) {
            zip_source_free(data);
            return -1;
        }
        if (zip_get_name(za, found, ZIP_FL_ENC_RAW) != name)
            zip_file_rename(za, found, name.c_str(), ZIP_FL_ENC_CP437);
        dos::printf("  Updating: %s\n", name.c_str());
        return plan.found;
    }
    const zip_int64_t index = zip_file_add(za, name.c_str(), data, ZIP_FL_ENC_CP437);
    if (index < 0) {
        zip_source_free(data);
        return -1;
    }
    dos::printf("  Adding: %s\n", name.c_str());
    return index;
}

// The entry's DOS time, method and attributes, from its file.
void set_entry_details(zip_t* za, zip_uint64_t i, const Input& in, zip_int32_t method) {
    const std::uint32_t file_dos = hostpc::dostime::from_host(in.st.st_mtime);
    zip_file_set_dostime(za, i, hostpc::dostime::time_of(file_dos),
                         hostpc::dostime::date_of(file_dos), 0);
    zip_set_file_compression(za, i, method, kNormalCompression);
    const std::uint32_t dos_attr = 0x20u | ((in.st.st_mode & S_IWUSR) ? 0u : 0x01u);
    zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_DOS, dos_attr);
}

enum class Staged { kKept, kChanged, kCannotOpen };

// One file's entry, planned and handed to libzip; nothing is written yet.
// The entry it replaces is marked in *replaced.
Staged stage_entry(zip_t* za, const Input& in, std::vector<bool>* replaced) {
    const std::string name = entry_name(in.arg);
    const Plan plan = plan_entry(za, in, name);
    if (plan.keep) return Staged::kKept;
    const EntryData data = entry_data(za, in, plan);
    if (!data.source) {
        dos::printf("pkzip: cannot open %s\n", in.arg.c_str());
        return Staged::kCannotOpen;
    }
    const zip_int64_t index = put_entry(za, name, data.source, plan);
    if (index < 0) return Staged::kKept;
    if (plan.found >= 0 && static_cast<std::size_t>(plan.found) < replaced->size())
        (*replaced)[static_cast<std::size_t>(plan.found)] = true;
    set_entry_details(za, static_cast<zip_uint64_t>(index), in, data.method);
    return Staged::kChanged;
}

// The new archive written (to its temporary, then renamed over the old
// one: archive_file.h) and closed; the exit level of a write that fails.
std::optional<int> write_archive(zip_t* za, const std::string& archive) {
    if (zip_close(za) == 0) return std::nullopt;
    zip_error_t* e = zip_get_error(za);
    const int sys = zip_error_code_system(e);
    dos::printf("pkzip: cannot write %s: %s\n", archive.c_str(), zip_error_strerror(e));
    zip_discard(za);
    return sys == EROFS || sys == EACCES || sys == EPERM ? kReadOnly : kCannotWrite;
}

int update(const std::string& archive_arg, const std::vector<std::string>& file_args) {
    const std::string archive = has_extension(archive_arg) ? archive_arg : archive_arg + ".ZIP";
    std::string found;
    if (const auto level = find_archive(archive, &found)) return *level;
    // The archive's own file (a link's target), held by this run alone
    // until it is written.
    const std::string host = pkzip::archive_target(found);
    const pkzip::ArchiveLock lock(host);
    struct stat ast {};
    if (::stat(host.c_str(), &ast) == 0 && read_only(host, ast)) {
        dos::printf("pkzip: cannot update %s: the archive is read-only\n", archive.c_str());
        return kReadOnly;
    }
    pkzip::remove_stale_temporaries(host);

    bool missing = false;
    std::vector<Input> inputs;
    if (const auto level = find_inputs(file_args, &inputs, &missing)) return *level;
    if (inputs.empty()) {
        dos::printf("pkzip: nothing to do\n");
        return missing ? kFileNotFound : kNothingToDo;
    }

    // The layout read from the file locked, which is the one libzip opens.
    auto entries = lock.fd() >= 0 ? pkzip::read_entries(lock.fd()) : std::nullopt;
    pkzip::CopyCheck check(entries ? std::move(*entries) : std::vector<pkzip::EntryRange>{});
    zip_t* za = nullptr;
    if (const auto level = open_archive(host, archive, &check, &za)) return *level;
    if (warn_of_impossible(check, archive)) {
        zip_discard(za);
        return kDamaged;
    }
    const DamageCheck damage = plan_damage_check(za, check);
    bool damaged = warn_of_damage(za, archive, damage.before);
    int changed = 0;
    std::vector<bool> replaced(damage.before.size(), false);
    for (const Input& in : inputs) {
        const Staged staged = stage_entry(za, in, &replaced);
        if (staged == Staged::kCannotOpen) {
            zip_discard(za);
            return kCannotOpen;
        }
        if (staged == Staged::kChanged) ++changed;
    }
    if (changed == 0) {
        // Nothing is copied: the entries not checked yet are read here.
        if (damage.in_copy) {
            check.read_all(lock.fd());
            warn_of_copied_damage(check, replaced, archive);
        }
        zip_discard(za);
        dos::printf("pkzip: nothing to do\n");
        return missing ? kFileNotFound : kNothingToDo;
    }
    if (const auto level = write_archive(za, archive)) return *level;
    if (damage.in_copy && warn_of_copied_damage(check, replaced, archive)) damaged = true;
    return missing ? kFileNotFound : damaged ? kDamaged : kDone;
}

} // namespace

namespace pkzip {

int run(const std::vector<std::string>& args) {
    bool update_mode = false;
    std::vector<std::string> names;
    for (const std::string& a : args) {
        // Options are a dash or slash and letters, before the archive's
        // name: a name with a dot, like -RF.ZIP, is a name.
        if (names.empty() && a.size() >= 2 && (a[0] == '-' || a[0] == '/') &&
            a.find('.') == std::string::npos) {
            if (a == "-u" || a == "/u" || a == "-U" || a == "/U")
                update_mode = true;
            else
                return usage();
        } else {
            names.push_back(a);
        }
    }
    if (!update_mode || names.empty()) return usage();
    const std::string archive = names.front();
    names.erase(names.begin());
    return update(archive, names);
}

} // namespace pkzip
