#include "dos/attributes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "dos/drives.h"
#include "dos/paths.h"

namespace hostpc::dosfs {
namespace {

constexpr const char* kName = "user.DOSATTRIB";
constexpr std::uint8_t kKept = 0x27; // read-only, hidden, system, archive

std::uint32_t le(std::span<const std::uint8_t> v, std::size_t at, int bytes) {
    std::uint32_t x = 0;
    for (int i = bytes - 1; i >= 0; --i)
        x = (x << 8) | v[at + static_cast<std::size_t>(i)];
    return x;
}

} // namespace

std::optional<std::uint8_t> parse_dosattrib(std::span<const std::uint8_t> v) {
    // One byte: the attribute byte itself, as `setfattr -v 0x21` writes it.
    if (v.size() == 1) return v[0];
    // The ASCII form "0x20", with or without a terminator (and, from
    // Samba 4, a binary blob after it).
    if (v.size() >= 3 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        std::string text(v.begin(), v.end());
        char* end = nullptr;
        const unsigned long a = std::strtoul(text.c_str() + 2, &end, 16);
        if (end != text.c_str() + 2) return static_cast<std::uint8_t>(a);
        return std::nullopt;
    }
    // Samba's binary xattr_DosAttrib: a terminated hex text (often empty),
    // then at an even offset version and level (16 bits each) and the
    // level's DosInfo: level 1 has a 16-bit attribute first; levels 2 to 5
    // a 32-bit word (flags) and the 32-bit attribute, 4-byte aligned.
    std::size_t at = 0;
    while (at < v.size() && v[at] != 0)
        ++at;
    at = (at + 2) & ~std::size_t{1};
    if (at + 4 > v.size()) return std::nullopt;
    const std::uint32_t version = le(v, at, 2);
    at += 4;
    if (version == 1) {
        if (at + 2 > v.size()) return std::nullopt;
        return static_cast<std::uint8_t>(le(v, at, 2));
    }
    if (version >= 2 && version <= 5) {
        at = (at + 3) & ~std::size_t{3};
        if (at + 8 > v.size()) return std::nullopt;
        return static_cast<std::uint8_t>(le(v, at + 4, 4));
    }
    return std::nullopt;
}

std::optional<std::uint8_t> stored_attributes(const std::string& path) {
    std::uint8_t buf[256];
    const ssize_t n = lgetxattr(path.c_str(), kName, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    return parse_dosattrib({buf, static_cast<std::size_t>(n)});
}

std::optional<std::uint8_t> stored_attributes_of(int fd) {
    std::uint8_t buf[256];
    const ssize_t n = fgetxattr(fd, kName, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    return parse_dosattrib({buf, static_cast<std::size_t>(n)});
}

std::optional<std::uint8_t> stored_attributes_at(int dir, const std::string& name,
                                                 const std::string& dir_path,
                                                 host_files::EntryXattr how) {
    std::uint8_t buf[256];
    const ssize_t n =
        host_files::entry_xattr(dir, name.c_str(), dir_path, kName, buf, sizeof buf, how);
    if (n <= 0) return std::nullopt;
    return parse_dosattrib({buf, static_cast<std::size_t>(n)});
}

std::uint8_t attributes_from(const FileSystem& fs, const std::string& path, const struct stat& st,
                             std::optional<std::uint8_t> stored) {
    const std::uint8_t dir = S_ISDIR(st.st_mode) ? 0x10 : 0;
    if (stored) return (*stored & kKept) | dir;
    if (!fs.memory_attributes.empty())
        if (const auto it = fs.memory_attributes.find(path); it != fs.memory_attributes.end())
            return (it->second & kKept) | dir;
    std::uint8_t a = dir ? dir : 0x20;
    if (!(st.st_mode & S_IWUSR)) a |= 0x01;
    return a;
}

std::uint8_t entry_attributes_from(const FileSystem& fs, const std::string& dir_path,
                                   const std::string& name, const struct stat& st,
                                   std::optional<std::uint8_t> stored) {
    if (stored || fs.memory_attributes.empty())
        return attributes_from(fs, std::string(), st, stored);
    return attributes_from(fs, dir_path + "/" + name, st, stored);
}

bool read_only(const FileSystem& fs, const std::string& path, const struct stat& st, int fd) {
    if (S_ISLNK(st.st_mode)) return false;
    std::optional<std::uint8_t> stored;
    if (fd >= 0) {
        stored = stored_attributes_of(fd);
    } else {
        stored = stored_attributes(path);
    }
    if (attributes_from(fs, path, st, stored) & 0x01) return true;
    if (!(st.st_mode & S_IWUSR)) return true;
    // The user's own permission (a file of another owner, or a group's).
    const std::string self = fd >= 0 ? "/proc/self/fd/" + std::to_string(fd) : path;
    return faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) != 0 &&
           (errno == EACCES || errno == EROFS);
}

std::uint8_t attributes_of(FileSystem& fs, const std::string& path, const struct stat& st) {
    return attributes_from(fs, path, st, stored_attributes(path));
}

int set_attributes(FileSystem& fs, const std::string& path, std::uint8_t attrib) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", attrib & kKept);
    const int err = lsetxattr(path.c_str(), kName, text, std::strlen(text), 0) == 0 ? 0 : errno;
    if (err == 0) return 0;
    if (err == ENOTSUP || err == EPERM) {
        // No extended attributes here: keep them for this process.
        fs.memory_attributes[path] = attrib & kKept;
        return 0;
    }
    return err == ENOENT ? kFileNotFound : kAccessDenied;
}

} // namespace hostpc::dosfs
