// The drive, directory and attribute services over the DOS drives.
#include "dos/directories.h"

#include <sys/stat.h>

#include "dos/attributes.h"
#include "dos/drives.h"
#include "dos/paths.h"

namespace hostpc::dosfs {

bool select_drive(FileSystem& f, int letter) {
    if (!f.drive(letter)) return false;
    f.current = letter;
    return true;
}

bool change_directory(FileSystem& f, std::string_view path) {
    Resolved& r = f.call_resolution;
    return resolve(f, path, r) == 0 && f.enter(r);
}

int file_attributes(FileSystem& f, std::string_view name, unsigned& attrib) {
    Resolved r;
    if (const int e = resolve(f, name, r)) return e;
    if (!r.exists) return kFileNotFound;
    const std::string host = r.rel.empty() ? r.d->host : r.d->host + "/" + r.rel;
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return kFileNotFound;
    attrib = attributes_of(f, host, st);
    return 0;
}

int set_file_attributes(FileSystem& f, std::string_view name, unsigned attrib) {
    Resolved r;
    if (const int e = resolve(f, name, r)) return e;
    if (!r.exists) return kFileNotFound;
    if (r.dos.empty() || (attrib & 0x18)) return kAccessDenied;
    return set_attributes(f, r.d->host + "/" + r.rel, static_cast<std::uint8_t>(attrib));
}

} // namespace hostpc::dosfs
