// Child programs: the PATH search, and running a child with the DOS
// environment and machine state. A child is started with vfork and execve
// and an argument vector; nothing is ever handed to /bin/sh.
#include "runtime/children.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <span>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/env.h"
#include "dos/paths.h"
#include "dos/process.h"
#include "dos/stdlib.h"
#include "runtime/c_runtime.h"
#include "runtime/handover.h"
#include "runtime/lifecycle.h"
#include "runtime/machine.h"
#include "runtime/starter.h"
#include "runtime/state.h"

namespace hostpc::process {
namespace {

// access() first: a PATH search mostly meets names that are not there,
// and that answer takes one call.
bool is_executable(const std::string& host) {
    struct stat st {};
    return ::access(host.c_str(), X_OK) == 0 && ::stat(host.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool has_extension(std::string_view name) {
    const auto slash = name.find_last_of("\\/:");
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return last.find('.') != std::string_view::npos;
}

std::vector<std::string> candidates(std::string_view name, bool batch_files = false) {
    std::vector<std::string> out{std::string(name)};
    if (!has_extension(name)) {
        out.push_back(std::string(name) + ".COM");
        out.push_back(std::string(name) + ".EXE");
        if (batch_files) out.push_back(std::string(name) + ".BAT");
    }
    return out;
}

bool is_batch_name(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'b' && (ext[2] | 0x20) == 'a' &&
           (ext[3] | 0x20) == 't';
}

// A program file, or with batch_files a batch file, which is read rather
// than executed and needs no execute permission.
bool is_runnable(const std::string& host, std::string_view dos_name, bool batch_files) {
    if (batch_files && is_batch_name(dos_name)) {
        struct stat st {};
        return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    return is_executable(host);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The names a host directory of PATH is searched for: as given, then in
// lower case (the suite's programs are lower case; DOS names are typed in
// any case), each once ("pkzip" is its own lower case).
std::vector<std::string> host_names(std::string_view name) {
    std::vector<std::string> names;
    for (const std::string& c : candidates(name))
        for (std::string n : {c, lower(c)})
            if (std::find(names.begin(), names.end(), n) == names.end())
                names.push_back(std::move(n));
    return names;
}

std::optional<Program> in_host_dir(const std::string& dir, const std::vector<std::string>& names) {
    std::string host;
    for (const std::string& n : names) {
        host.assign(dir).append(1, '/').append(n);
        if (is_executable(host)) return Program{host, host};
    }
    return std::nullopt;
}

// dir is a DOS directory, or a host directory inside a drive ('/' first).
std::optional<Program> in_dos_dir(const std::string& dir, std::string_view name, bool batch_files) {
    const std::vector<std::string> names = candidates(name, batch_files);
    const std::vector<bool> present = dosfs::present_in_directory(machine().files, dir, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!present[i]) continue;
        std::string dos = dir;
        if (!dos.empty() && dos.back() != '\\' && dos.back() != '/' && dos.back() != ':')
            dos += dir.front() == '/' ? '/' : '\\';
        dos += names[i];
        if (const auto host = dosfs::host_path(machine().files, dos);
            host && is_runnable(*host, dos, batch_files))
            return Program{*host, dos};
    }
    return std::nullopt;
}

// A program started without a state file of its own hands its children one
// temporary file, made at the first child and removed when the program
// ends; so too the file of the machine the children continue. Each is one
// of the user's runtime files ($XDG_RUNTIME_DIR, else the temporary
// directory), named hostpc-state-<pid>-XXXXXX and hostpc-machine-<pid>-XXXXXX:
// a program killed outright cannot remove its own, so the next one to make
// a file removes those whose process is gone.
struct HandoverFile {
    const char* prefix;
    const char* empty; // what it holds until the first child
    char path[PATH_MAX];
    int made; // -1: not tried yet
};
HandoverFile g_handover_files[] = {{"hostpc-state-", "{}\n", {}, -1},
                                   {"hostpc-machine-", "", {}, -1}};
HandoverFile& g_state_handover = g_handover_files[0];
HandoverFile& g_machine_handover = g_handover_files[1];

void remove_handover_files() noexcept {
    for (const HandoverFile& f : g_handover_files)
        if (f.path[0]) ::unlink(f.path);
}

std::string runtime_directory() {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* dir = std::getenv(var);
        struct stat st {};
        if (dir && dir[0] == '/' && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
            ::access(dir, W_OK | X_OK) == 0)
            return dir;
    }
    return "/tmp";
}

void remove_stale_handover_files(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        for (const HandoverFile& f : g_handover_files) {
            if (!name.starts_with(f.prefix)) continue;
            const std::size_t prefix = std::strlen(f.prefix);
            const std::size_t dash = name.find('-', prefix);
            if (dash == std::string_view::npos || dash == prefix || dash - prefix > 9) continue;
            const std::string_view digits = name.substr(prefix, dash - prefix);
            if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(std::string(digits)));
            // Only a process that is gone: one of another user is there (EPERM).
            if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
                ::unlinkat(::dirfd(d), e->d_name, 0);
        }
    }
    ::closedir(d);
}

const char* handover_file(HandoverFile& f) {
    if (f.made < 0) {
        f.made = 0;
        const std::string dir = runtime_directory();
        static const bool cleaned = (remove_stale_handover_files(dir), true);
        (void)cleaned;
        std::string name = dir + "/" + f.prefix + std::to_string(::getpid()) + "-XXXXXX";
        if (name.size() >= sizeof f.path) return nullptr;
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return nullptr;
        const std::size_t n = std::strlen(f.empty);
        const bool ok = n == 0 || ::write(fd, f.empty, n) == static_cast<ssize_t>(n);
        ::close(fd);
        if (!ok) {
            ::unlink(name.c_str());
            return nullptr;
        }
        std::memcpy(f.path, name.c_str(), name.size() + 1);
        static const bool cleanup = [] {
            add_signal_cleanup(remove_handover_files);
            std::atexit(remove_handover_files);
            return true;
        }();
        (void)cleanup;
        f.made = 1;
    }
    return f.made ? f.path : nullptr;
}

// The machine state travels to the child through a state file (the
// program's own HOSTPC_STATE, or the handover file for the child's run),
// and the machine it continues through its machine file (the one this
// program was handed, or its own handover file).
class StateHandover {
  public:
    explicit StateHandover(Machine& m) : m_(m) {
        borrowed_ = borrow(m_.config.state_file, g_state_handover);
        borrowed_machine_ = borrow(m_.config.machine_file, g_machine_handover);
        save_state(m_);
        if (!m_.config.machine_file.empty())
            save_machine_file(m_, m_.config.machine_file, Handing::to_child);
        // The child shows the screen from now, a window in this one's place.
        m_.display.suspend();
    }
    ~StateHandover() {
        // What the child left is the state now: the settings this program
        // itself was started with no longer come first.
        m_.config.current_drive.reset();
        m_.config.drive_dirs = {};
        m_.config.ctrl_break.reset();
        load_state(m_);
        if (!m_.config.machine_file.empty())
            load_machine_file(m_, m_.config.machine_file, Handing::back);
        m_.display.resume(m_);
        if (borrowed_) m_.config.state_file.clear();
        if (borrowed_machine_) m_.config.machine_file.clear();
    }
    StateHandover(const StateHandover&) = delete;
    StateHandover& operator=(const StateHandover&) = delete;
    const std::string& file() const { return m_.config.state_file; }
    const std::string& machine_file() const { return m_.config.machine_file; }

  private:
    static bool borrow(std::string& setting, HandoverFile& f) {
        if (!setting.empty()) return false;
        const char* file = handover_file(f);
        if (!file) return false;
        setting = file;
        return true;
    }

    Machine& m_;
    bool borrowed_ = false, borrowed_machine_ = false;
};

} // namespace

std::optional<Program> find_program(std::string_view name, bool batch_files) {
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') {
        // A host path, as COMSPEC names the suite's interpreter.
        const std::string host(name);
        if (is_executable(host)) return Program{host, host};
        const auto slash = host.rfind('/');
        if (auto p = in_host_dir(host.substr(0, slash), host_names(host.substr(slash + 1))))
            return p;
    }
    if (name.find_first_of("\\/:") != std::string_view::npos) {
        for (const std::string& c : candidates(name, batch_files))
            if (const auto host = dosfs::host_path(machine().files, c);
                host && is_runnable(*host, c, batch_files))
                return Program{*host, c};
        return std::nullopt;
    }
    if (auto p = in_dos_dir(".", name, batch_files)) return p;
    const std::vector<std::string> entries = c_runtime().environment.path_entries();
    const std::vector<std::string> in_host = host_names(name);
    const bool host_programs = machine().config.host_programs;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (std::find(entries.begin(), it, *it) != it) continue; // searched already
        std::optional<Program> p;
        if (it->front() != '/' || dosfs::inside_a_drive(machine().files, *it))
            p = in_dos_dir(*it, name, batch_files);
        else if (*it == dosenv::programs_dir() || host_programs)
            p = in_host_dir(*it, in_host); // the suite's own, or what the setting lets in
        if (p) return p;
    }
    return std::nullopt;
}

namespace {

// The child's environment: the DOS environment, then the machine's drives,
// current drive and directories and Ctrl-Break setting, which replace any
// the host gave, and the state file when there is one.
std::vector<std::string> child_environment(Machine& m, const std::string& state_file,
                                           const std::string& machine_file) {
    std::vector<std::string> env = c_runtime().environment.settings();
    std::vector<std::string> machine_env = m.files.child_environment();
    // An unmapped drive other than C: is what a child has anyway: its empty
    // setting goes along only to undo one the environment holds.
    std::erase_if(machine_env, [&](const std::string& e) {
        return e.size() == 15 && e.starts_with("HOSTPC_DRIVE_") && e[13] != 'C' && e[14] == '=' &&
               std::none_of(env.begin(), env.end(),
                            [&](const std::string& s) { return s.starts_with(e); });
    });
    std::erase_if(env, [&](const std::string& s) {
        const std::string_view name = std::string_view(s).substr(0, s.find('=') + 1);
        if (name == "HOSTPC_STATE=" || name == "HOSTPC_DOS_MACHINE=") return true;
        return std::any_of(machine_env.begin(), machine_env.end(),
                           [&](const std::string& e) { return e.starts_with(name); });
    });
    env.insert(env.end(), machine_env.begin(), machine_env.end());
    if (!state_file.empty()) env.push_back("HOSTPC_STATE=" + state_file);
    if (!machine_file.empty()) env.push_back("HOSTPC_DOS_MACHINE=" + machine_file);
    return env;
}

// Starts path as a child, in directory cwd (when given): 0 and its pid, or
// an errno. posix_spawn would do, but glibc's sets all 64 signals back to
// their defaults in the child, two calls each, which is most of a start's
// system calls here; only the platform's own handlers need it
// (runtime/lifecycle.h). As posix_spawn does, the child borrows this
// process's memory until it runs the program (vfork), with every signal
// held off until its handlers are the defaults.
// keep, when given, is a handle the child keeps open (a starter's socket).
int start_child(const char* path, char* const argv[], char* const envp[], const char* cwd,
                pid_t* pid, int keep = -1) {
    const std::span<const int> caught = caught_signals();
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    volatile int child_error = 0; // written by the child, which shares this memory
    const pid_t child = vfork();
    if (child == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (const int sig : caught)
            sigaction(sig, &dfl, nullptr);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        if (keep >= 0) fcntl(keep, F_SETFD, 0);
        if (!cwd || chdir(cwd) == 0) execve(path, argv, envp);
        child_error = errno;
        _exit(127);
    }
    const int error = child < 0 ? errno : child_error;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (child > 0 && error) {
        // It never ran the program: collect it and report why.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (error) return error;
    *pid = child;
    return 0;
}

// Argument and environment vectors over the strings, as exec takes them.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// What a program file is now, to tell whether it is still the file a
// starter was started from.
struct FileStamp {
    dev_t dev;
    ino_t ino;
    off_t size;
    std::int64_t sec, nsec;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> file_stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The programs that serve starts (runtime/starter.h), each started once
// as a starter, and the files looked at for the mark.
struct Starter {
    std::string path;
    FileStamp stamp;
    int sock;
    pid_t pid;
};
std::vector<Starter> g_starters;
struct Marked {
    std::string path;
    FileStamp stamp;
    bool serves;
};
std::vector<Marked> g_marked;

void end_starter(const Starter& s) {
    ::close(s.sock); // its end of the socket: the starter ends
    while (::waitpid(s.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// At this program's end, or before it is replaced: every starter ended
// and collected (its processor time then counts as this program's
// children's, as that of the programs it started).
void end_starters() {
    for (const Starter& s : g_starters)
        end_starter(s);
    g_starters.clear();
}

bool serves_starts(const std::string& path, const FileStamp& stamp) {
    for (const Marked& m : g_marked)
        if (m.path == path && m.stamp == stamp) return m.serves;
    std::erase_if(g_marked, [&](const Marked& m) { return m.path == path; });
    const bool serves = carries_mark(path, kStarterMark);
    g_marked.push_back({path, stamp, serves});
    return serves;
}

// The starter of the program at path (started now, with env, when there is
// none for the file as it is), or null when the program serves no starts.
Starter* starter_for(const std::string& path, const std::vector<std::string>& env) {
    const auto stamp = file_stamp(path);
    const auto it = std::find_if(g_starters.begin(), g_starters.end(),
                                 [&](const Starter& s) { return s.path == path; });
    if (it != g_starters.end()) {
        if (stamp && it->stamp == *stamp) return &*it;
        end_starter(*it); // the file was replaced: its starter is another program
        g_starters.erase(it);
    }
    if (!stamp || !serves_starts(path, *stamp)) return nullptr;
    int socks[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, socks) != 0) return nullptr;
    std::vector<std::string> starter_env = env;
    starter_env.push_back(std::string(kStarterVariable) + "=" + std::to_string(socks[1]));
    std::vector<char*> envp;
    for (const std::string& e : starter_env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = start_child(path.c_str(), argv, envp.data(), nullptr, &pid, socks[1]);
    ::close(socks[1]);
    if (rc != 0) {
        ::close(socks[0]);
        return nullptr;
    }
    static const bool at_end = (std::atexit(end_starters), true);
    (void)at_end;
    g_starters.push_back({path, *stamp, socks[0], pid});
    return &g_starters.back();
}

// This process's handles that a program it executed would have: all but
// those closed on exec (false when there are more than a start carries).
bool inherited_handles(std::vector<int>& fds) {
    DIR* d = ::opendir("/proc/self/fd"); // its own handle is closed on exec
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const int fd = std::atoi(e->d_name);
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.push_back(fd);
    }
    ::closedir(d);
    return fds.size() <= kMaxStartHandles;
}

enum class ByStarter { ran, failed, not_sent };

// One start through the starter s, as start_child and waitpid would make
// it: not_sent when the starter cannot take it (the start then goes the
// usual way), failed with errno set when it was not started.
ByStarter start_by(Starter& s, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& cwd, int* status) {
    std::vector<int> fds;
    if (!inherited_handles(fds)) return ByStarter::not_sent;
    StartHead head{kStartMagic,
                   static_cast<std::uint32_t>(fds.size()),
                   static_cast<std::uint32_t>(args.size()),
                   static_cast<std::uint32_t>(env.size()),
                   0,
                   0};
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int sig = 1; sig < 65 && sig < NSIG; ++sig) {
        const std::uint64_t bit = std::uint64_t{1} << (sig - 1);
        struct sigaction was {};
        if (sigismember(&mask, sig) == 1) head.blocked |= bit;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) head.ignored |= bit;
    }
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
    for (const int fd : fds) {
        const std::int32_t n = fd;
        bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
    }
    bytes.append(cwd).append(1, '\0');
    for (const std::string& a : args)
        bytes.append(a).append(1, '\0');
    for (const std::string& e : env)
        bytes.append(e).append(1, '\0');
    if (bytes.size() > kMaxStartBytes) return ByStarter::not_sent;
    // Without a directory of its own the child starts in this one's.
    const int here = cwd.empty() ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (cwd.empty() && here < 0) return ByStarter::not_sent;
    if (here >= 0) fds.push_back(here);
    std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
    iovec iov{bytes.data(), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (!fds.empty()) {
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t sent;
    while ((sent = ::sendmsg(s.sock, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    const int send_error = errno;
    if (here >= 0) ::close(here);
    const auto gone = [&] {
        end_starter(s);
        g_starters.erase(g_starters.begin() + (&s - g_starters.data()));
    };
    if (sent < 0) {
        // A starter that has ended took nothing: the start goes the usual way.
        if (send_error == EPIPE || send_error == ECONNRESET) gone();
        errno = send_error;
        return send_error == EPIPE || send_error == ECONNRESET ? ByStarter::not_sent
                                                               : ByStarter::failed;
    }
    StartReply reply{};
    ssize_t got;
    while ((got = ::recv(s.sock, &reply, sizeof reply, 0)) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof reply)) {
        gone(); // ended in the middle of the start: what became of it is not known
        errno = ECHILD;
        return ByStarter::failed;
    }
    if (reply.error) {
        errno = reply.error;
        return ByStarter::failed;
    }
    *status = reply.status;
    return ByStarter::ran;
}

} // namespace

int run(const Program& program, const std::vector<std::string>& args) {
    Machine& m = machine();
    if (m.programs_loaded >= kMaxPrograms) {
        errno = ENOMEM; // no memory left for one more
        return -1;
    }
    flush_program_output();
    const StateHandover state(m);
    const std::vector<std::string> env = child_environment(m, state.file(), state.machine_file());
    const std::vector<char*> argv = pointers(args);
    const std::vector<char*> envp = pointers(env);
    const std::string cwd = m.files.current_host_directory();
    int status = 0;
    ByStarter by = ByStarter::not_sent;
    if (Starter* s = starter_for(program.host_path, env))
        by = start_by(*s, args, env, cwd, &status);
    if (by == ByStarter::failed) return -1;
    if (by == ByStarter::not_sent) {
        pid_t pid = 0;
        const int rc = start_child(program.host_path.c_str(), argv.data(), envp.data(),
                                   cwd.empty() ? nullptr : cwd.c_str(), &pid);
        if (rc != 0) {
            errno = rc;
            return -1;
        }
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void replace_process(const Program& program, const std::vector<std::string>& args) {
    Machine& m = machine();
    if (m.programs_loaded >= kMaxPrograms) {
        m.shutdown();
        errno = ENOMEM;
        return;
    }
    const std::string cwd = m.files.current_host_directory();
    // The state file, if this program was handed one, passes on to the
    // program, which leaves its state there for whoever started this one.
    const std::vector<std::string> env =
        child_environment(m, m.config.state_file, m.config.machine_file);
    const std::vector<char*> argv = pointers(args);
    const std::vector<char*> envp = pointers(env);
    m.shutdown();
    end_starters();
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) return;
    ::execve(program.host_path.c_str(), argv.data(), envp.data());
}

bool carries_mark(const std::string& host_path, std::string_view mark) {
    const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char head[4096];
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n <= 0) return false;
    const std::string_view text(head, static_cast<std::size_t>(n));
    return text.starts_with("\x7f"
                            "ELF") &&
           text.find(std::string_view(mark.data(), mark.size() + 1)) != text.npos;
}

} // namespace hostpc::process

namespace dos {

char* getenv(const char* name) {
    if (!name) return nullptr;
    return const_cast<char*>(hostpc::c_runtime().environment.lookup(name));
}

int putenv(const char* setting) {
    if (!setting) return -1;
    return hostpc::c_runtime().environment.put(setting) ? 0 : -1;
}

int system(const char* command) {
    const char* comspec = hostpc::c_runtime().environment.lookup("COMSPEC");
    const bool have = comspec && *comspec;
    if (!command) return have ? 1 : 0;
    if (!have) {
        errno = ENOENT;
        return -1;
    }
    if (std::strlen(command) > hostpc::process::kMaxCommand) {
        errno = E2BIG;
        return -1;
    }
    const auto program = hostpc::process::find_program(comspec);
    if (!program) {
        errno = ENOENT;
        return -1;
    }
    // The interpreter gets the command as DOS hands it over: "/c" and the
    // text, which the interpreter itself splits.
    if (hostpc::process::run(*program, {comspec, "/c", command}) < 0) return -1;
    return 0;
}

int spawnvp(int mode, const char* path, char* const argv[]) {
    if (mode != P_WAIT || !path) {
        errno = EINVAL;
        return -1;
    }
    const auto program = hostpc::process::find_program(path);
    if (!program) {
        errno = ENOENT;
        return -1;
    }
    std::vector<std::string> args;
    for (char* const* a = argv; a && *a; ++a)
        args.emplace_back(*a);
    if (args.empty()) args.push_back(program->name);
    return hostpc::process::run(*program, args);
}

int spawnlp(int mode, const char* path, const char* arg0, ...) {
    std::vector<char*> argv;
    va_list ap;
    va_start(ap, arg0);
    for (const char* a = arg0; a; a = va_arg(ap, const char*))
        argv.push_back(const_cast<char*>(a));
    va_end(ap);
    argv.push_back(nullptr);
    return spawnvp(mode, path, argv.data());
}

} // namespace dos
