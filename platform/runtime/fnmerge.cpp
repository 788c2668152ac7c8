// fnsplit and fnmerge: a path into and from its drive, directory, name and
// extension.
#include <algorithm>
#include <cstring>
#include <string>

#include "dos/dir.h"

namespace dos {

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

void fnmerge(char* path, const char* drive, const char* dir, const char* name, const char* ext) {
    std::string out;
    auto has = [](const char* s) { return s && *s; };
    if (has(drive)) {
        out += drive;
        if (out.back() != ':') out += ':';
    }
    if (has(dir)) {
        out += dir;
        if (out.back() != '\\' && out.back() != '/') out += '\\';
    }
    if (has(name)) out += name;
    if (has(ext)) {
        if (*ext != '.') out += '.';
        out += ext;
    }
    const std::size_t n = std::min<std::size_t>(out.size(), MAXPATH - 1);
    std::memcpy(path, out.data(), n);
    path[n] = '\0';
}

} // namespace dos
