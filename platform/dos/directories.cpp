// The runtime's directory, drive and attribute calls over the DOS drives.
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "dos/attributes.h"
#include "dos/dir.h"
#include "dos/drives.h"
#include "dos/find.h"
#include "dos/paths.h"

using namespace hostpc::dosfs;

namespace dos {

int findfirst(const char* path, ffblk* record, int attrib) {
    return find_first(path, static_cast<unsigned>(attrib) & 0xFF,
                      reinterpret_cast<std::uint8_t*>(record))
               ? -1
               : 0;
}
int findnext(ffblk* record) {
    return find_next(reinterpret_cast<std::uint8_t*>(record)) ? -1 : 0;
}
unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* record) {
    return static_cast<unsigned>(
        find_first(path, attrib & 0xFF, reinterpret_cast<std::uint8_t*>(record)));
}
unsigned _dos_findnext(find_t* record) {
    return static_cast<unsigned>(find_next(reinterpret_cast<std::uint8_t*>(record)));
}

unsigned _dos_getfileattr(const char* path, unsigned* attrib) {
    FileSystem& f = fs();
    Resolved r;
    if (const int e = resolve(f, path ? path : "", r)) return static_cast<unsigned>(e);
    if (!r.exists) return kFileNotFound;
    const std::string host = r.rel.empty() ? r.d->host : r.d->host + "/" + r.rel;
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return kFileNotFound;
    *attrib = attributes_of(f, host, st);
    return 0;
}

unsigned _dos_setfileattr(const char* path, unsigned attrib) {
    FileSystem& f = fs();
    Resolved r;
    if (const int e = resolve(f, path ? path : "", r)) return static_cast<unsigned>(e);
    if (!r.exists) return kFileNotFound;
    if (r.dos.empty() || (attrib & 0x18)) return kAccessDenied;
    return static_cast<unsigned>(
        set_attributes(f, r.d->host + "/" + r.rel, static_cast<std::uint8_t>(attrib)));
}

int chdir(const char* path) {
    FileSystem& f = fs();
    Resolved r;
    return path && resolve(f, path, r) == 0 && f.enter(r) ? 0 : -1;
}

char* getcwd(char* buffer, int length) {
    FileSystem& f = fs();
    std::string cwd =
        std::string(1, static_cast<char>('A' + f.current)) + ":" + f.dos_cwd(f.current);
    if (!buffer || length <= 0 || cwd.size() + 1 > static_cast<std::size_t>(length)) return nullptr;
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return buffer;
}

int _chdrive(int drive) {
    FileSystem& f = fs();
    if (f.drive(drive - 1)) f.current = drive - 1;
    return f.current == drive - 1 ? 0 : -1;
}
int _getdrive() {
    return fs().current + 1;
}
int getdisk() {
    return fs().current;
}
int setdisk(int drive) {
    _chdrive(drive + 1);
    return 26;
}

int getcbrk() {
    return fs().ctrl_break ? 1 : 0;
}
int setcbrk(int value) {
    fs().ctrl_break = value != 0;
    return value;
}

int fnsplit(const char* path, char* drive, char* dir, char* name, char* ext) {
    auto put = [](char* out, const char* from, std::size_t n, std::size_t cap) {
        if (!out) return;
        n = std::min(n, cap - 1);
        std::memcpy(out, from, n);
        out[n] = '\0';
    };
    while (*path == ' ')
        ++path;
    int flags = 0;
    const char* p = path;
    if (p[0] && p[1] == ':') {
        put(drive, p, 2, MAXDRIVE);
        flags |= DRIVE;
        p += 2;
    } else {
        put(drive, "", 0, MAXDRIVE);
    }
    const char* last_sep = nullptr;
    for (const char* q = p; *q; ++q)
        if (*q == '\\' || *q == '/') last_sep = q;
    const char* file = last_sep ? last_sep + 1 : p;
    put(dir, p, static_cast<std::size_t>(file - p), MAXDIR);
    if (file > p) flags |= DIRECTORY;
    const char* dot = std::strrchr(file, '.');
    const char* file_end = dot ? dot : file + std::strlen(file);
    put(name, file, static_cast<std::size_t>(file_end - file), MAXFILE);
    if (file_end > file) flags |= FILENAME;
    put(ext, dot ? dot : "", dot ? std::strlen(dot) : 0, MAXEXT);
    if (dot) flags |= EXTENSION;
    if (std::strpbrk(p, "*?")) flags |= WILDCARDS;
    return flags;
}

} // namespace dos
