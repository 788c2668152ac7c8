// Writes to the file LOG names, a line each: "pid", "ppid", "argv" and each
// argument, "env PROBE", "cwd", each handle above 2 it was given open as
// "fd N TARGET", "ignored" and "blocked" with the signals among USR1, USR2,
// PIPE, INT and QUIT, and the arguments the machine takes as its own. Then
// ends: argv[1] "exit N" with N, "signal N" by that signal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "runtime/machine.h"
#include "runtime/starter.h"

int main(int argc, char* argv[]) {
    hostpc::process::serve_starts(argc, argv);
    const char* log = std::getenv("LOG");
    std::FILE* out = log ? std::fopen(log, "w") : nullptr;
    if (!out) return 100;
    std::fprintf(out, "pid %d\nppid %d\n", static_cast<int>(getpid()), static_cast<int>(getppid()));
    for (int i = 0; i < argc; ++i)
        std::fprintf(out, "argv %s\n", argv[i]);
    const char* probe = std::getenv("PROBE");
    std::fprintf(out, "env PROBE %s\n", probe ? probe : "(none)");
    char cwd[4096];
    std::fprintf(out, "cwd %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    const int own = fileno(out);
    if (DIR* d = opendir("/proc/self/fd")) {
        const int listing = dirfd(d);
        while (const dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            // Those it was given: its own (the machine's among them) close on exec.
            if (e->d_name[0] == '.' || fd <= 2 || fd == own || fd == listing ||
                (fcntl(fd, F_GETFD) & FD_CLOEXEC))
                continue;
            char target[4096] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) < 0) std::strcpy(target, "?");
            std::fprintf(out, "fd %d %s\n", fd, target);
        }
        closedir(d);
    }
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    for (const auto& [sig, name] : {std::pair{SIGUSR1, "USR1"},
                                    {SIGUSR2, "USR2"},
                                    {SIGPIPE, "PIPE"},
                                    {SIGINT, "INT"},
                                    {SIGQUIT, "QUIT"}}) {
        struct sigaction was {};
        sigaction(sig, nullptr, &was);
        if (was.sa_handler == SIG_IGN) std::fprintf(out, "ignored %s\n", name);
        if (sigismember(&mask, sig)) std::fprintf(out, "blocked %s\n", name);
    }
    const auto& machine_args = hostpc::machine().files.arguments;
    if (machine_args)
        for (const std::string& a : *machine_args)
            std::fprintf(out, "machine argv %s\n", a.c_str());
    std::fclose(out);
    if (argc > 2 && std::strcmp(argv[1], "signal") == 0) {
        std::signal(std::atoi(argv[2]), SIG_DFL);
        sigprocmask(SIG_UNBLOCK, &mask, nullptr);
        raise(std::atoi(argv[2]));
    }
    return argc > 2 && std::strcmp(argv[1], "exit") == 0 ? std::atoi(argv[2]) : 0;
}
