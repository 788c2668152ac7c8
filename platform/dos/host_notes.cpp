#include "dos/host_notes.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/drives.h"
#include "dos/paths.h"
#include "host/notes.h"

namespace hostpc::dosfs {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

// The command line as the host gave it.
std::vector<std::string> own_arguments() {
    std::vector<std::string> args;
    std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return args;
    std::string arg;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c) {
            arg += static_cast<char>(c);
        } else {
            args.push_back(std::move(arg));
            arg.clear();
        }
    }
    std::fclose(f);
    return args;
}

bool separator(char c) {
    return c == '/' || c == '\\';
}

// A DOS name whose components are names of existing entries of a file
// drive, each as the host or as DOS names it: the same path in DOS names
// alone, as the name was typed (drive and root kept, relative to the
// current directory when it was so). None when a component is no entry.
std::optional<std::string> dos_form(FileSystem& fs, std::string_view name) {
    if (name.empty() || name[0] == '/') return std::nullopt; // a host path: the other case
    int drive = fs.current;
    std::string out;
    if (name.size() >= 2 && name[1] == ':') {
        drive = (name[0] | 0x20) - 'a';
        out = std::string(name.substr(0, 2));
        name.remove_prefix(2);
    }
    Drive* d = fs.file_drive(drive);
    if (!d) return std::nullopt;
    std::string rel = d->cwd_host;
    if (!name.empty() && separator(name[0])) {
        rel.clear();
        out += '\\';
    }
    bool first = true;
    while (!name.empty()) {
        while (!name.empty() && separator(name[0]))
            name.remove_prefix(1);
        std::size_t end = 0;
        while (end < name.size() && !separator(name[end]))
            ++end;
        const std::string_view part = name.substr(0, end);
        name.remove_prefix(end);
        if (part.empty()) break;
        if (part == "." || part == "..") return std::nullopt;
        int error = 0;
        const auto listing =
            fs.listings.get(d->fd.get(), d->host, rel, Listings::Fresh::cached, &error);
        if (!listing) return std::nullopt;
        const Entry* e = listing->find_host(part);
        if (!e) e = listing->find_dos(upper(part));
        if (!e) return std::nullopt;
        if (!first) out += '\\';
        first = false;
        out += e->dos;
        rel = rel.empty() ? e->host : rel + "/" + e->host;
    }
    return first ? std::nullopt : std::optional<std::string>(out);
}

// The DOS name that a host file would have in its directory, were that
// directory a drive.
std::string dos_name_in(const std::string& dir, const std::string& host_name) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") names.emplace_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    const auto it = std::find(names.begin(), names.end(), host_name);
    if (it == names.end()) return upper(host_name);
    return dos_names(names)[static_cast<std::size_t>(it - names.begin())];
}

bool inside(const std::string& path, const std::string& root) {
    return path == root || root == "/" ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
            path[root.size()] == '/');
}

// An argument as a POSIX shell takes it back.
std::string quoted(std::string_view arg) {
    const bool plain = !arg.empty() && arg[0] != '~' &&
                       arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                             "0123456789_./:=+,@%~-") == std::string_view::npos;
    if (plain) return std::string(arg);
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'') out += "'\\'";
        out += c;
    }
    out += '\'';
    return out;
}

// The command line again, with the argument at index given as instead.
std::string command(std::span<const std::string> args, std::size_t index,
                    const std::string& instead) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ' ';
        out += quoted(i == index ? instead : args[i]);
    }
    return out;
}

std::string drive_map(const FileSystem& fs) {
    std::string out;
    for (int d = 0; d < 26; ++d) {
        const Drive& dr = fs.drives[static_cast<std::size_t>(d)];
        if (dr.kind == DriveKind::none) continue;
        if (!out.empty()) out += ", ";
        out += static_cast<char>('A' + d);
        out += ": is ";
        out += dr.host;
    }
    return out.empty() ? "no drive is mapped" : out;
}

} // namespace

void note_not_found(FileSystem& fs, std::string_view name) {
    if (!fs.notes || name.empty()) return;
    if (!fs.arguments) fs.arguments = own_arguments();
    const auto& args = *fs.arguments;
    const bool given = std::any_of(args.begin() + std::min<std::size_t>(1, args.size()), args.end(),
                                   [&](const std::string& a) { return same_name(a, name); });
    if (!given) return;
    if (std::none_of(fs.not_found.begin(), fs.not_found.end(),
                     [&](const std::string& n) { return n == name; }))
        fs.not_found.emplace_back(name);
}

std::vector<HostNote> host_notes(FileSystem& fs, std::span<const std::string> args,
                                 const std::string& host_cwd) {
    std::vector<HostNote> notes;
    for (const std::string& name : fs.not_found) {
        if (name.find_first_of("*?") != std::string::npos) continue; // a search pattern
        Resolved r;
        if (resolve(fs, name, r) == 0 && r.exists) continue; // there by now
        std::size_t index = 0;
        for (std::size_t i = 1; i < args.size() && !index; ++i)
            if (same_name(args[i], name)) index = i;
        if (!index) continue;
        const std::string& typed = args[index];
        if (const auto dos = dos_form(fs, typed); dos && !same_name(*dos, typed)) {
            notes.push_back({"\"" + typed + "\" was not found: DOS names it " + *dos + " (" +
                                 drive_map(fs) + "). Type instead:",
                             command(args, index, *dos)});
            continue;
        }
        if (typed.find('\\') != std::string::npos ||
            (typed.size() >= 2 && typed[1] == ':' && typed[0] != '/'))
            continue; // a DOS path, no host one
        const std::string host = typed[0] == '/' ? typed : host_cwd + "/" + typed;
        char real[PATH_MAX];
        struct stat st {};
        if (!realpath(host.c_str(), real) || stat(real, &st) != 0 || S_ISDIR(st.st_mode)) continue;
        const std::string path = real;
        if (std::any_of(fs.drives.begin(), fs.drives.end(), [&](const Drive& d) {
                return d.kind == DriveKind::files && inside(path, d.host);
            }))
            continue;
        const auto slash = path.rfind('/');
        const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
        const std::string dos = dos_name_in(dir, path.substr(slash + 1));
        notes.push_back({"\"" + typed +
                             "\" was not found: that host file lies outside every DOS drive (" +
                             drive_map(fs) + "). Type instead:",
                         "HOSTPC_DRIVE_C=" + quoted(dir) + " " + command(args, index, dos)});
    }
    return notes;
}

void note_unemulated(FileSystem& fs, int intno, int function) {
    const auto key = static_cast<std::uint16_t>((intno & 0xFF) << 8 | (function & 0xFF));
    if (fs.call_notes &&
        std::find(fs.unemulated.begin(), fs.unemulated.end(), key) == fs.unemulated.end())
        fs.unemulated.push_back(key);
}

std::vector<std::string> unemulated_notes(const FileSystem& fs) {
    std::vector<std::string> notes;
    for (const std::uint16_t key : fs.unemulated) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "hostpc: the program called INT %02Xh function %02Xh, which this PC does "
                      "not provide; the call returned with the carry flag set",
                      key >> 8, key & 0xFF);
        notes.emplace_back(line);
    }
    return notes;
}

void write_host_notes(FileSystem& fs) {
    for (const std::string& note : unemulated_notes(fs))
        std::fprintf(::stderr, "%s\n", note.c_str());
    fs.unemulated.clear();
    if (!fs.notes || fs.not_found.empty() || !fs.arguments) return;
    char here[PATH_MAX];
    const std::string cwd = ::getcwd(here, sizeof here) ? here : "/";
    for (const HostNote& note : host_notes(fs, *fs.arguments, cwd))
        hostpc::notes::standard().say(note.text, note.then);
    fs.not_found.clear();
}

} // namespace hostpc::dosfs
