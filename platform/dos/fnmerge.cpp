// fnmerge: a path from its drive, directory, name and extension.
#include <cstring>
#include <string>

#include "dos/dir.h"

namespace dos {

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
