// The internal commands on files: COPY, DEL/ERASE, REN/RENAME, MD/MKDIR,
// RD/RMDIR and TYPE. Every name goes through the drive map (the DOS
// services of the platform); devices are NUL, CON and PRN.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/command_line.h"
#include "dos/dir.h"
#include "dos/drives.h"
#include "dos/listing.h"
#include "dos/names.h"
#include "dos/paths.h"
#include "dos/stdio.h"
#include "host/files.h"
#include "parser.h"
#include "runtime/machine.h"
#include "runtime/standard_streams.h"
#include "shell.h"

namespace hostcmd {

Words split_switches(std::string_view tail) {
    Words w;
    for (const std::string& word : hostpc::cmdline::split(tail)) {
        std::size_t i = 0;
        while (i < word.size()) {
            const std::size_t slash = word.find('/', i + 1);
            const std::string piece = word.substr(i, slash - i);
            if (piece.front() == '/') {
                if (piece.size() > 1) w.switches.push_back(upper(piece.substr(1)));
            } else {
                w.args.push_back(piece);
            }
            if (slash == std::string::npos) break;
            i = slash;
        }
    }
    return w;
}

std::string dir_part(std::string_view name) {
    const std::size_t cut = name.find_last_of("\\/:");
    return cut == std::string_view::npos ? "" : std::string(name.substr(0, cut + 1));
}

std::string base_part(std::string_view name) {
    return std::string(name.substr(dir_part(name).size()));
}

std::vector<Match> find_matches(const std::string& pattern, unsigned attrib) {
    std::vector<Match> out;
    dos::ffblk ff;
    for (int done = dos::findfirst(pattern.c_str(), &ff, static_cast<int>(attrib)); done == 0;
         done = dos::findnext(&ff))
        out.push_back({ff.ff_name, static_cast<unsigned>(ff.ff_attrib) & 0xFF, ff.ff_fsize,
                       ff.ff_fdate, ff.ff_ftime});
    return out;
}

bool is_directory(const std::string& name) {
    unsigned attrib = 0;
    return !name.empty() && dos::_dos_getfileattr(name.c_str(), &attrib) == 0 &&
           (attrib & dos::FA_DIREC);
}

bool file_exists(const std::string& name) {
    if (device_of(name) == Device::nul) {
        const std::string dir = dir_part(name);
        return dir.empty() || is_directory(dir) || is_directory(dir + ".");
    }
    return !find_matches(name, 0).empty();
}

namespace {

// A name that stands for every file of its directory, as DEL asks about it.
bool every_file(const std::string& pattern) {
    const hostpc::dosfs::FcbName fcb = hostpc::dosfs::fcb_form(base_part(pattern));
    for (char c : fcb)
        if (c != '?') return false;
    return true;
}

// The host file a DOS name stands for, if it exists (for "onto itself").
std::optional<std::pair<dev_t, ino_t>> identity(const std::string& name) {
    const auto host = hostpc::dosfs::host_path(hostpc::machine().files, name);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Where COPY writes: a file, standard output (CON) or nowhere (NUL, PRN).
// A file is written to a replacement beside it that takes its place only
// when the copy is complete: a copy cut short by a kill, a full disk or an
// error leaves the old file whole, and a new name is not made at all.
class Sink {
  public:
    explicit Sink(std::string name) : name_(std::move(name)), device_(device_of(name_)) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink() {
        if (in_place_ >= 0) ::close(in_place_);
    }
    // With append, the new file starts with the old one's bytes, up to
    // the Ctrl-Z that may end them.
    bool open(bool append) {
        if (device_ != Device::none || fd() >= 0) return true;
        hostpc::dosfs::Resolved r;
        if (hostpc::dosfs::resolve(hostpc::machine().files, name_, r) != 0 || r.dos.empty() ||
            r.is_dir)
            return false;
        mode_t mode = 0666;
        hostpc::dosfs::UniqueFd old, dir;
        std::string host_name = r.rel.substr(r.rel.rfind('/') + 1);
        if (r.exists) {
            // Opened as any write to it is, so that DOS's rules for it hold;
            // then replaced where it really is (through a link, its target).
            old = hostpc::dosfs::UniqueFd(hostpc::dosfs::open_file(
                hostpc::machine().files, name_,
                (append ? O_RDWR : O_WRONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, &error_));
            struct stat st {};
            if (!old || fstat(old.get(), &st) != 0) return false;
            if (!S_ISREG(st.st_mode)) { // a device: written as it is
                in_place_ = old.release();
                return true;
            }
            mode = st.st_mode & 07777;
            char real[PATH_MAX];
            const std::string self = "/proc/self/fd/" + std::to_string(old.get());
            const ssize_t n = ::readlink(self.c_str(), real, sizeof real - 1);
            if (n <= 0) return false;
            const std::string path(real, static_cast<std::size_t>(n));
            const auto slash = path.rfind('/');
            host_name = path.substr(slash + 1);
            dir = hostpc::dosfs::UniqueFd(::open(slash == 0 ? "/" : path.substr(0, slash).c_str(),
                                                 O_PATH | O_DIRECTORY | O_CLOEXEC));
            // Still the file opened (not one removed meanwhile, whose name reads "... (deleted)").
            struct stat there {};
            if (!dir || fstatat(dir.get(), host_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                there.st_ino != st.st_ino || there.st_dev != st.st_dev)
                return false;
        } else {
            const int fd =
                hostpc::dosfs::open_beneath(r.d->fd.get(), r.parent_rel, O_PATH | O_DIRECTORY, 0,
                                            hostpc::machine().files.listings.beneath);
            dir = hostpc::dosfs::UniqueFd(fd < 0 ? -1 : fd);
        }
        if (!dir) return false;
        file_.emplace(dir.get(), host_name, mode);
        if (file_->fd() < 0) return false;
        if (append && old) {
            // Appended text goes in place of the Ctrl-Z that ends the file.
            char buf[65536];
            ssize_t n;
            while ((n = ::read(old.get(), buf, sizeof buf)) > 0)
                if (!write(buf, static_cast<std::size_t>(n))) return false;
            if (n < 0) return false;
            struct stat st {};
            char last = 0;
            const off_t end = fstat(fd(), &st) == 0 ? st.st_size : 0;
            if (end > 0 && pread(old.get(), &last, 1, end - 1) == 1 && last == 0x1A) {
                if (ftruncate(fd(), end - 1) != 0 || ::lseek(fd(), end - 1, SEEK_SET) < 0)
                    return false;
            }
        }
        return true;
    }
    bool write(const char* p, std::size_t n) {
        if (device_ == Device::con) return dos::fwrite(p, 1, n, dos::stdout) == n || n == 0;
        if (device_ != Device::none) return true;
        return hostpc::host_files::write_all(fd(), p, n);
    }
    // The copy complete: the new file in the old one's place.
    bool commit() { return !file_ || file_->commit(); }
    int fd() const { return file_ ? file_->fd() : in_place_; }
    // DOS's message for an open that failed.
    const char* refusal() const {
        return error_ == hostpc::dosfs::kAccessDenied ? "Access denied" : "File creation error";
    }

  private:
    std::string name_;
    Device device_;
    std::optional<hostpc::host_files::Replacement> file_;
    int in_place_ = -1;
    int error_ = 0;
};

struct Source {
    std::string name;
    bool ascii = false;
};

// Copies the sources, in order, into target. Gives false, with DOS's
// message written, when nothing could be written.
// A file copied alone keeps its time (keep_time), as DOS copies a
// directory entry's; a merge is a new file.
bool copy_into(const std::vector<Source>& sources, const std::string& target, bool dest_ascii,
               bool show_names, bool keep_time) {
    const auto target_id = device_of(target) == Device::none ? identity(target) : std::nullopt;
    Sink sink(target);
    bool opened = false, appending = false, wrote_any = false;
    struct stat first_st {};
    std::size_t copied = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        const bool from_con = device_of(s.name) == Device::con;
        const bool from_null = device_of(s.name) != Device::none && !from_con;
        if (show_names) dos::printf("%s\n", s.name.c_str());
        if (!from_con && !from_null && target_id && identity(s.name) == target_id) {
            if (i == 0 && sources.size() > 1) {
                appending = true; // COPY A+B: B is appended to A
                continue;
            }
            dos::printf(i == 0 ? "File cannot be copied onto itself\n"
                               : "Content of destination lost before copy\n");
            if (i == 0) return false;
            continue;
        }
        int in = -1;
        if (!from_con && !from_null) {
            int error = 0;
            in = hostpc::dosfs::open_file(hostpc::machine().files, s.name, O_RDONLY | O_CLOEXEC,
                                          &error);
            if (error == hostpc::dosfs::kAccessDenied) {
                dos::printf("Access denied - %s\n", s.name.c_str());
                continue;
            }
            struct stat st {};
            if (in >= 0 && (fstat(in, &st) != 0 || S_ISDIR(st.st_mode))) {
                ::close(in);
                in = -1;
            }
            if (in < 0) {
                dos::printf("File not found - %s\n", s.name.c_str());
                continue;
            }
        }
        if (!opened) {
            if (!sink.open(appending)) {
                if (in >= 0) ::close(in);
                dos::printf("%s\n", sink.refusal());
                return false;
            }
            opened = true;
        }
        if (in >= 0 && copied == 0) fstat(in, &first_st);
        char buf[65536];
        bool end = false;
        while (!end) {
            std::size_t n = 0;
            if (from_con) {
                // The console's text up to Ctrl-Z (or the end of standard
                // input); a script's taken as the interpreter takes its
                // lines, so that the lines after the Ctrl-Z are its next.
                const bool console = hostpc::standard_handle_is_console(0);
                while (n < sizeof buf) {
                    const int c = console ? dos::fgetc(dos::stdin) : input_byte();
                    if (c == EOF || c < 0 || c == 0x1A) {
                        end = true;
                        break;
                    }
                    if (c != '\r' || console) buf[n++] = static_cast<char>(c);
                }
            } else if (in >= 0) {
                const ssize_t r = ::read(in, buf, sizeof buf);
                if (r <= 0) break;
                n = static_cast<std::size_t>(r);
            } else {
                break;
            }
            if (s.ascii)
                if (const void* z = std::memchr(buf, 0x1A, n)) {
                    n = static_cast<std::size_t>(static_cast<const char*>(z) - buf);
                    end = true;
                }
            if (!sink.write(buf, n)) {
                if (in >= 0) ::close(in);
                dos::printf("Insufficient disk space\n");
                return false;
            }
        }
        if (in >= 0) ::close(in);
        ++copied;
        wrote_any = true;
    }
    if (!opened && appending) {
        if (!sink.open(true)) {
            dos::printf("%s\n", sink.refusal());
            return false;
        }
        opened = true;
    }
    if (!opened) return false;
    if (dest_ascii && !sink.write("\x1a", 1)) {
        dos::printf("Insufficient disk space\n");
        return false;
    }
    if (keep_time && copied == 1 && !appending && sink.fd() >= 0 && first_st.st_ino) {
        const timespec times[2] = {first_st.st_atim, first_st.st_mtim};
        futimens(sink.fd(), times);
    }
    if (!sink.commit()) {
        dos::printf("Insufficient disk space\n");
        return false;
    }
    return wrote_any || appending;
}

// A name of COPY's and the /A or /B that holds for it (0: neither).
struct CopyItem {
    std::string name;
    char mode;
};

// COPY's names in groups: the sources joined by '+', then the destination.
// /A and /B after a name hold for it and those that follow, before all of
// them for all. False (and the complaint shown) for an unknown switch.
bool read_copy_names(const std::string& tail, std::vector<std::vector<CopyItem>>& groups) {
    std::string spaced;
    for (char c : tail) {
        if (c == '+') {
            spaced += " + ";
        } else if (c == '/') {
            spaced += " /";
        } else {
            spaced += c;
        }
    }
    char mode = 0;
    bool join = false;
    for (const std::string& word : hostpc::cmdline::split(spaced)) {
        if (word == "+") {
            join = true;
            continue;
        }
        if (word[0] == '/') {
            const char c = upper(word.substr(1, 1)).c_str()[0];
            if (c == 'A' || c == 'B') {
                mode = c;
                if (!groups.empty()) groups.back().back().mode = c;
            } else if (c != 'V' || word.size() != 2) {
                dos::printf("Invalid switch - %s\n", word.c_str());
                return false;
            }
            continue;
        }
        if (join && !groups.empty())
            groups.back().push_back({word, mode});
        else
            groups.push_back({{word, mode}});
        join = false;
    }
    return true;
}

// The files a group of source names stands for: a directory for all its
// files, a pattern for its matches. wild tells whether a pattern was among them.
std::vector<Source> copy_sources(const std::vector<CopyItem>& group, char default_mode,
                                 bool& wild) {
    std::vector<Source> sources;
    for (const CopyItem& item : group) {
        const bool ascii = (item.mode ? item.mode : default_mode) == 'A';
        std::string pattern = item.name;
        if (device_of(pattern) == Device::none && !has_wildcards(pattern) && is_directory(pattern))
            pattern += (pattern.back() == '\\' || pattern.back() == ':') ? "*.*" : "\\*.*";
        if (has_wildcards(pattern)) {
            wild = true;
            const std::string dir = dir_part(pattern);
            for (const Match& m : find_matches(pattern, 0))
                sources.push_back({dir + m.name, ascii});
        } else {
            sources.push_back({pattern, ascii});
        }
    }
    return sources;
}

// Where one source goes when each is copied on its own.
std::string copy_target(const Source& s, const std::string& dest, bool dest_is_file) {
    const std::string base = base_part(s.name);
    if (dest.empty()) return base;
    if (has_wildcards(dest)) return dir_part(dest) + apply_pattern(base, base_part(dest));
    if (dest_is_file) return dest;
    return dest + (dest.back() == '\\' || dest.back() == ':' ? "" : "\\") + base;
}

} // namespace

void cmd_copy(const std::string& tail) {
    std::vector<std::vector<CopyItem>> groups;
    if (!read_copy_names(tail, groups)) return;
    if (groups.empty()) {
        dos::printf("Required parameter missing\n");
        return;
    }
    if (groups.size() > 2 || (groups.size() == 2 && groups[1].size() > 1)) {
        const std::string& extra = groups.size() > 2 ? groups[2][0].name : groups[1][1].name;
        dos::printf("Too many parameters - %s\n", extra.c_str());
        return;
    }
    const bool joined = groups[0].size() > 1;
    bool wild = false;
    const std::vector<Source> sources = copy_sources(groups[0], joined ? 'A' : 'B', wild);
    if (sources.empty()) {
        dos::printf("File not found - %s\n", groups[0][0].name.c_str());
        dos::printf("%9d file(s) copied\n", 0);
        return;
    }
    const std::string dest = groups.size() > 1 ? groups[1][0].name : "";
    int count = 0;
    const bool dest_is_file = !dest.empty() && device_of(dest) == Device::none &&
                              !has_wildcards(dest) && dest.back() != '\\' && dest.back() != ':' &&
                              !is_directory(dest);
    // A wildcard, a + list or a directory into one file is a merge, even of
    // a single match.
    if (joined || (wild && dest_is_file) || device_of(dest) != Device::none) {
        // Everything into one file (the first source when none is named).
        std::vector<Source> all = sources;
        if (wild && !joined)
            for (Source& s : all)
                s.ascii = groups[0][0].mode ? groups[0][0].mode == 'A' : true;
        const std::string target = dest.empty() ? sources[0].name : dest;
        const bool ascii_end = groups.size() > 1 && groups[1][0].mode
                                   ? groups[1][0].mode == 'A'
                                   : all[0].ascii && device_of(target) == Device::none;
        if (copy_into(all, target, ascii_end, joined || wild, false)) count = 1;
    } else {
        const bool ascii_end = groups.size() > 1 && groups[1][0].mode == 'A';
        for (const Source& s : sources)
            if (copy_into({s}, copy_target(s, dest, dest_is_file), ascii_end, wild, true)) ++count;
    }
    dos::printf("%9d file(s) copied\n", count);
}

void cmd_del(const Words& w) {
    const bool ask_each = !w.switches.empty(); // /P, the one switch it takes
    std::string pattern = w.args[0];
    if (pattern.back() == '\\' || pattern.back() == ':')
        pattern += "*.*";
    else if (!has_wildcards(pattern) && is_directory(pattern))
        pattern += "\\*.*";
    if (every_file(pattern) && !ask_each &&
        !ask_yes_no("All files in directory will be deleted! Are you sure (Y/N)?"))
        return;
    const std::vector<Match> found = find_matches(pattern, 0);
    if (found.empty()) {
        dos::printf("File not found\n");
        return;
    }
    const std::string dir = dir_part(pattern);
    for (const Match& m : found) {
        const std::string name = dir + m.name;
        if (ask_each) {
            const std::string q = name + ",    Delete (Y/N)?";
            if (!ask_yes_no(q.c_str())) continue;
        }
        if (hostpc::dosfs::remove_file(hostpc::machine().files, name) ==
            hostpc::dosfs::kAccessDenied)
            dos::printf("Access denied - %s\n", name.c_str());
    }
}

void cmd_ren(const Words& w) {
    const std::string& to = w.args[1];
    if (!dir_part(to).empty()) {
        dos::printf("Invalid parameter\n");
        return;
    }
    const std::vector<Match> found = find_matches(w.args[0], 0);
    const std::string dir = dir_part(w.args[0]);
    bool failed = found.empty();
    for (const Match& m : found)
        if (hostpc::dosfs::rename_entry(hostpc::machine().files, dir + m.name,
                                        dir + apply_pattern(m.name, to)) != 0)
            failed = true;
    if (failed) dos::printf("Duplicate file name or file not found\n");
}

void cmd_md(const Words& w) {
    if (hostpc::dosfs::make_directory(hostpc::machine().files, w.args[0]) != 0)
        dos::printf("Unable to create directory\n");
}

void cmd_rd(const Words& w) {
    if (hostpc::dosfs::remove_directory(hostpc::machine().files, w.args[0]) != 0)
        dos::printf("Invalid path, not directory, or directory not empty\n");
}

void cmd_type(const Words& w) {
    const std::string& name = w.args[0];
    if (device_of(name) != Device::none) return; // NUL and PRN give nothing; CON is not read here
    dos::FILE* f = has_wildcards(name) ? nullptr : dos::fopen(name.c_str(), "rb");
    if (!f) {
        dos::printf(errno == EACCES ? "Access denied - %s\n" : "File not found - %s\n",
                    name.c_str());
        return;
    }
    char buf[4096];
    std::size_t n;
    while ((n = dos::fread(buf, 1, sizeof buf, f)) > 0) {
        const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, n)); // Ctrl-Z ends a text
        dos::fwrite(buf, 1, end ? static_cast<std::size_t>(end - buf) : n, dos::stdout);
        if (end) break;
    }
    dos::fclose(f);
}

} // namespace hostcmd
