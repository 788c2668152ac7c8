#include "dos/drives.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/paths.h"
#include "host/notes.h"
#include "settings/config.h"

namespace hostpc::dosfs {
namespace {

std::string drive_note(int letter, const std::string& host, const char* why) {
    return std::string("drive ") + static_cast<char>('A' + letter) + ": " + host + " " + why;
}

} // namespace

FileSystem::FileSystem(const Config& config)
    : notes(config.notes && !config.started_by_program), call_notes(config.notes) {
    for (int d = 0; d < 26; ++d) {
        const auto& path = config.drive_paths[static_cast<std::size_t>(d)];
        const std::string& label = config.drive_labels[static_cast<std::size_t>(d)];
        if (path)
            map(d, *path, label);
        else if (d == 2)
            map(d, ".", label);
    }
    if (config.current_drive) current = *config.current_drive;
    for (int d = 0; d < 26; ++d)
        if (const auto& dir = config.drive_dirs[static_cast<std::size_t>(d)];
            dir && !set_cwd(d, *dir))
            hostpc::notes::standard().say("HOSTPC_DOS_DIR_" +
                                          std::string(1, static_cast<char>('A' + d)) + "=" + *dir +
                                          " is no directory of that drive; using the root");
    if (config.ctrl_break) ctrl_break = *config.ctrl_break;
}

bool FileSystem::map(int letter, const std::string& host, const std::string& label) {
    Drive& d = drives[static_cast<std::size_t>(letter)];
    d = Drive{};
    if (host.empty()) return true;
    char real[PATH_MAX];
    struct stat st {};
    if (!realpath(host.c_str(), real) || stat(real, &st) != 0) {
        hostpc::notes::standard().say(
            drive_note(letter, host, "cannot be found; the drive is not mapped"));
        return false;
    }
    const bool dir = S_ISDIR(st.st_mode);
    if (!dir && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        hostpc::notes::standard().say(
            drive_note(letter, host, "is no directory, image or block device"));
        return false;
    }
    const int fd = ::open(real, (dir ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        hostpc::notes::standard().say(
            drive_note(letter, host, "cannot be opened; the drive is not mapped"));
        return false;
    }
    d.kind = dir ? DriveKind::files : DriveKind::sectors;
    d.host = real;
    d.fd = UniqueFd(fd);
    d.label = label.substr(0, 11);
    return true;
}

Drive* FileSystem::drive(int letter) {
    if (letter < 0 || letter > 25) return nullptr;
    Drive& d = drives[static_cast<std::size_t>(letter)];
    return d.kind == DriveKind::none ? nullptr : &d;
}

Drive* FileSystem::file_drive(int letter) {
    Drive* d = drive(letter);
    return d && d->kind == DriveKind::files ? d : nullptr;
}

std::string FileSystem::dos_cwd(int letter) const {
    std::string out = "\\";
    const auto& cwd = drives[static_cast<std::size_t>(letter)].cwd;
    for (std::size_t i = 0; i < cwd.size(); ++i)
        out += (i ? "\\" : "") + cwd[i];
    return out;
}

bool FileSystem::set_cwd(int letter, const std::string& dos_dir) {
    if (!file_drive(letter)) return false;
    Resolved r;
    const std::string name =
        std::string(1, static_cast<char>('A' + letter)) + ":" +
        (dos_dir.empty() || (dos_dir[0] != '\\' && dos_dir[0] != '/') ? "\\" : "") + dos_dir;
    return resolve(*this, name, r) == 0 && enter(r);
}

bool FileSystem::enter(const Resolved& r) {
    if (!r.exists || !r.is_dir || !joined_length_ok(r.dos)) return false;
    // The current directory keeps the names' case as listings show it
    // (C:\a\b for host directories a/b); paths built on it still match
    // without regard to case.
    r.d->cwd = r.shown;
    r.d->cwd_host = r.rel;
    return true;
}

bool joined_length_ok(const std::vector<std::string>& parts) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
        n += parts[i].size() + (i ? 1 : 0);
    return n <= kMaxDirPath;
}

std::vector<std::string> FileSystem::child_environment() const {
    std::vector<std::string> env;
    for (int d = 0; d < 26; ++d) {
        const Drive& dr = drives[static_cast<std::size_t>(d)];
        const std::string letter(1, static_cast<char>('A' + d));
        env.push_back("HOSTPC_DRIVE_" + letter + "=" + dr.host);
        if (!dr.label.empty()) env.push_back("HOSTPC_LABEL_" + letter + "=" + dr.label);
        if (dr.kind == DriveKind::files)
            env.push_back("HOSTPC_DOS_DIR_" + letter + "=" + dos_cwd(d));
    }
    env.push_back(std::string("HOSTPC_DOS_DRIVE=") + static_cast<char>('A' + current));
    env.push_back(std::string("HOSTPC_DOS_BREAK=") + (ctrl_break ? "1" : "0"));
    return env;
}

std::string FileSystem::current_host_directory() const {
    const Drive& d = drives[static_cast<std::size_t>(current)];
    if (d.kind != DriveKind::files) {
        char here[PATH_MAX];
        return getcwd(here, sizeof here) ? here : "/";
    }
    return d.cwd_host.empty() ? d.host : d.host + "/" + d.cwd_host;
}

} // namespace hostpc::dosfs
