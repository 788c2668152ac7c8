// Redirections (< > >>) and the temporary files of pipes. A file is opened
// through the drive map like any DOS name; NUL, CON and PRN are devices.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/paths.h"
#include "dos/stdio.h"
#include "parser.h"
#include "runtime/machine.h"
#include "shell.h"

namespace hostcmd {
namespace {

// The file a standard handle had before this interpreter redirected it:
// the console device CON stands for.
const hostpc::SavedHandle* outermost(const Shell& shell, int handle) {
    for (const hostpc::SavedHandle& s : shell.redirections)
        if (s.handle == handle) return &s;
    return nullptr;
}

int open_null(int flags) {
    return ::open("/dev/null", flags | O_CLOEXEC);
}

// Output appended to a text file goes in place of the Ctrl-Z that ends it.
void drop_end_of_file_mark(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    char last = 0;
    if (pread(fd, &last, 1, st.st_size - 1) == 1 && last == 0x1A)
        if (ftruncate(fd, st.st_size - 1) != 0) return;
}

} // namespace

bool Redirection::handle_to(int handle, int fd) {
    return handle_to(handle, fd, false);
}

bool Redirection::handle_to(int handle, int fd, bool console) {
    hostpc::SavedHandle saved;
    if (!hostpc::redirect_standard_handle(handle, fd, console, saved)) return false;
    shell_.redirections.push_back(std::move(saved));
    ++count_;
    return true;
}

bool Redirection::input_from(const std::string& name) {
    int fd = -1, error = 0;
    switch (device_of(name)) {
    case Device::con: {
        const hostpc::SavedHandle* con = outermost(shell_, 0);
        return !con || handle_to(0, con->fd, con->console);
    }
    case Device::nul:
    case Device::prn:
        fd = open_null(O_RDONLY);
        break;
    case Device::none:
        fd = hostpc::dosfs::open_file(hostpc::machine().files, name, O_RDONLY | O_CLOEXEC, &error);
        break;
    }
    if (fd < 0) {
        dos::printf(error == hostpc::dosfs::kAccessDenied ? "Access denied\n" : "File not found\n");
        return false;
    }
    const bool ok = handle_to(0, fd);
    ::close(fd);
    return ok;
}

bool Redirection::output_to(const std::string& name, bool append) {
    int fd = -1, error = 0;
    switch (device_of(name)) {
    case Device::con: {
        const hostpc::SavedHandle* con = outermost(shell_, 1);
        return !con || handle_to(1, con->fd, con->console);
    }
    case Device::nul:
    case Device::prn: // no printer is attached: what is printed is dropped
        fd = open_null(O_WRONLY);
        break;
    case Device::none:
        fd = hostpc::dosfs::open_file(
            hostpc::machine().files, name,
            O_CREAT | O_CLOEXEC | (append ? O_RDWR | O_APPEND : O_WRONLY | O_TRUNC), &error);
        if (fd >= 0 && append) drop_end_of_file_mark(fd);
        break;
    }
    if (fd < 0) {
        dos::printf(error == hostpc::dosfs::kAccessDenied ? "Access denied\n"
                                                          : "File creation error\n");
        return false;
    }
    const bool ok = handle_to(1, fd);
    ::close(fd);
    return ok;
}

void Redirection::restore() {
    for (; count_ > 0; --count_) {
        hostpc::restore_standard_handle(shell_.redirections.back());
        shell_.redirections.pop_back();
    }
}

int pipe_file() {
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = std::string(dir) + "/hostcmd-pipe-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

} // namespace hostcmd
