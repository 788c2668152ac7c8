// The starter's side of programs forked from one already started
// (runtime/starter.h). Linked only into a program that calls serve_starts,
// which thereby carries the starter's mark.
#include "runtime/starter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "runtime/machine.h"

extern char** environ;

namespace hostpc::process {
namespace {

// An ELF note (name "TESSERA", type 2, the mark as its description); the
// linker puts notes in the first page of the file.
struct Note {
    std::uint32_t name_size = 8;
    std::uint32_t desc_size = sizeof kStarterMark;
    std::uint32_t type = 2;
    char name[8] = "TESSERA";
    char desc[(sizeof kStarterMark + 3) / 4 * 4] = {};
};
constexpr Note make_note() {
    Note n;
    for (std::size_t i = 0; i < sizeof kStarterMark; ++i)
        n.desc[i] = kStarterMark[i];
    return n;
}
[[gnu::used, gnu::section(".note.tessera"), gnu::aligned(4)]] constexpr Note kNote = make_note();

// The signals a process can set (all but KILL and STOP, and glibc's own
// two below SIGRTMIN).
bool settable(int sig) {
    return sig != SIGKILL && sig != SIGSTOP && (sig < 32 || sig >= SIGRTMIN);
}

// A start as it came: the bytes (the strings point into them) and the
// handles.
struct Start {
    std::vector<char> bytes;
    StartHead head{};
    std::vector<int> handles; // as received
    std::vector<int> numbers; // each one's number in the child
    int directory = -1;       // the current directory, when it came as a handle
    std::vector<char*> argv, envp;
    const char* cwd = "";
};

void close_all(std::vector<int>& fds) {
    for (const int fd : fds)
        ::close(fd);
    fds.clear();
}

// One message; false at the end of the socket (the program that started
// this one has ended) or on a message that is no start.
bool receive(int sock, Start& s) {
    s.bytes.assign(kMaxStartBytes, '\0');
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kMaxStartHandles + 1))];
    iovec iov{s.bytes.data(), s.bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(sock, &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    std::vector<int> got;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
            for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                got.push_back(fd);
            }
    const std::size_t size = static_cast<std::size_t>(n);
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || size < sizeof(StartHead)) {
        close_all(got);
        return false;
    }
    std::memcpy(&s.head, s.bytes.data(), sizeof s.head);
    const StartHead& h = s.head;
    std::size_t at = sizeof h + std::size_t{h.handles} * sizeof(std::int32_t);
    if (h.magic != kStartMagic || h.handles > kMaxStartHandles || at > size ||
        (got.size() != h.handles && got.size() != h.handles + 1u)) {
        close_all(got);
        return false;
    }
    s.numbers.resize(h.handles);
    for (std::uint32_t i = 0; i < h.handles; ++i) {
        std::int32_t v;
        std::memcpy(&v, s.bytes.data() + sizeof h + i * sizeof v, sizeof v);
        s.numbers[i] = v;
    }
    s.handles.assign(got.begin(), got.begin() + h.handles);
    s.directory = got.size() > h.handles ? got.back() : -1;
    // The strings, each ended within the message.
    std::vector<char*> strings;
    const std::size_t want = 1 + std::size_t{h.argc} + h.envc;
    while (strings.size() < want && at < size) {
        char* p = s.bytes.data() + at;
        const void* end = std::memchr(p, '\0', size - at);
        if (!end) break;
        strings.push_back(p);
        at = static_cast<std::size_t>(static_cast<const char*>(end) - s.bytes.data()) + 1;
    }
    if (strings.size() != want || h.argc < 1 || (!strings[0][0]) != (s.directory >= 0)) {
        close_all(s.handles);
        if (s.directory >= 0) ::close(s.directory);
        return false;
    }
    s.cwd = strings[0];
    s.argv.assign(strings.begin() + 1, strings.begin() + 1 + h.argc);
    s.argv.push_back(nullptr);
    s.envp.assign(strings.begin() + 1 + h.argc, strings.end());
    s.envp.push_back(nullptr);
    return true;
}

void reply(int sock, StartReply r) {
    while (::send(sock, &r, sizeof r, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Every handle of the process closed but those in keep (sorted): by
// ranges, or one by one as /proc lists them where the kernel closes no
// ranges.
void close_others(const std::vector<int>& keep) {
    int from = 0;
    bool ranges = true;
    for (const int k : keep) {
        if (ranges && k > from)
            ranges =
                ::close_range(static_cast<unsigned>(from), static_cast<unsigned>(k - 1), 0) == 0;
        from = k + 1;
    }
    if (ranges && ::close_range(static_cast<unsigned>(from), ~0U, 0) == 0) return;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) std::_Exit(127); // what it would hand on is not known
    std::vector<int> open;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] >= '0' && e->d_name[0] <= '9') open.push_back(std::atoi(e->d_name));
    const int own = ::dirfd(d);
    for (const int fd : open)
        if (fd != own && !std::binary_search(keep.begin(), keep.end(), fd)) ::close(fd);
    ::closedir(d);
}

// In the fork: the handles at their numbers and nothing else open, the
// signals as the starting program has them, its environment and arguments.
void become(Start& s, std::uint64_t ignored_here, int& argc, char**& argv) {
    int above = 0;
    for (const int fd : s.numbers)
        above = std::max(above, fd + 1);
    for (const int fd : s.handles)
        above = std::max(above, fd + 1);
    // First out of the way of every number wanted, then into place.
    for (int& fd : s.handles) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, above);
        if (moved < 0) std::_Exit(127);
        ::close(fd);
        fd = moved;
    }
    for (std::size_t i = 0; i < s.handles.size(); ++i)
        if (::dup2(s.handles[i], s.numbers[i]) < 0) std::_Exit(127);
    std::vector<int> keep = s.numbers;
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    close_others(keep);
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    for (int sig = 1; sig < 65 && sig < NSIG; ++sig) {
        const std::uint64_t bit = std::uint64_t{1} << (sig - 1);
        if (!settable(sig) || (s.head.ignored & bit) == (ignored_here & bit)) continue;
        sa.sa_handler = (s.head.ignored & bit) ? SIG_IGN : SIG_DFL;
        ::sigaction(sig, &sa, nullptr);
    }
    sigset_t mask;
    sigemptyset(&mask);
    for (int sig = 1; sig < 65 && sig < NSIG; ++sig)
        if (settable(sig) && (s.head.blocked >> (sig - 1) & 1)) sigaddset(&mask, sig);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    // The start's strings live as long as the process, as exec's do.
    static Start* kept = nullptr;
    kept = new Start(std::move(s));
    environ = kept->envp.data();
    argc = static_cast<int>(kept->head.argc);
    argv = kept->argv.data();
    program_invocation_name = argv[0];
    const char* slash = std::strrchr(argv[0], '/');
    program_invocation_short_name = slash ? const_cast<char*>(slash + 1) : argv[0];
    // Its arguments are these, not the starter's (/proc/self/cmdline).
    machine().files.arguments = std::vector<std::string>(argv, argv + argc);
}

} // namespace

void serve_starts(int& argc, char**& argv) {
    const char* v = std::getenv(kStarterVariable);
    if (!v) return;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    int type = 0;
    socklen_t len = sizeof type;
    if (end == v || *end || n < 0 || n > 1 << 20 ||
        ::getsockopt(static_cast<int>(n), SOL_SOCKET, SO_TYPE, &type, &len) != 0 ||
        type != SOCK_SEQPACKET) {
        ::unsetenv(kStarterVariable); // no starter's socket: a program as any other
        return;
    }
    const int sock = static_cast<int>(n);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    // Nothing of the program that started this one stays open here: each
    // start brings its own handles.
    close_others({sock});
    // A break at the keyboard reaches the whole group: it is the child's
    // and its parent's to take, and the starter stays to give the child's
    // end. Its other signals are those it was started with.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    std::uint64_t ignored = 0;
    for (int sig = 1; sig < 65 && sig < NSIG; ++sig) {
        struct sigaction was {};
        if (settable(sig) && ::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            ignored |= std::uint64_t{1} << (sig - 1);
    }
    for (;;) {
        Start s;
        if (!receive(sock, s)) std::_Exit(0);
        const bool there = s.directory >= 0 ? ::fchdir(s.directory) == 0 : ::chdir(s.cwd) == 0;
        if (s.directory >= 0) ::close(s.directory);
        if (!there) {
            reply(sock, {errno, 0});
            close_all(s.handles);
            continue;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(sock);
            become(s, ignored, argc, argv);
            return;
        }
        const int error = child < 0 ? errno : 0;
        close_all(s.handles);
        int status = 0;
        if (child > 0)
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        reply(sock, {error, status});
    }
}

} // namespace hostpc::process
