// open() and open64() as the C library's, and then, when the path holds the
// text of SIGNAL_ON_OPEN, a signal to the process before open returns: the
// signal comes between the file's making and anything its maker does next.
// The signal is SIGTERM, or the number in SIGNAL_ON_OPEN_NUMBER (SIGSTOP
// holds the process there until it is continued).
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

using OpenFn = int (*)(const char*, int, ...);

OpenFn next_open(const char* name) {
    void* sym = dlsym(RTLD_NEXT, name);
    OpenFn fn = nullptr;
    std::memcpy(&fn, &sym, sizeof fn);
    return fn;
}

int open_then_signal(OpenFn real, const char* path, int flags, mode_t mode) {
    const int fd = real(path, flags, mode);
    const char* mark = std::getenv("SIGNAL_ON_OPEN");
    if (fd >= 0 && mark && *mark && path && std::strstr(path, mark)) {
        const char* number = std::getenv("SIGNAL_ON_OPEN_NUMBER");
        std::raise(number && *number ? std::atoi(number) : SIGTERM);
    }
    return fd;
}

mode_t mode_of(int flags, va_list ap) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

} // namespace

extern "C" int open(const char* path, int flags, ...) {
    static const OpenFn real = next_open("open");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return open_then_signal(real, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    static const OpenFn real = next_open("open64");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return open_then_signal(real, path, flags, mode);
}
