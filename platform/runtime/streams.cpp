// DOS streams over host files: buffered, in text mode (CR LF on disk,
// Ctrl-Z ends a file) unless opened in binary mode, and the standard
// handles, whose output reaches the screen when it is the console.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "conio/console.h"
#include "dos/devices.h"
#include "dos/paths.h"
#include "dos/standard_streams.h"
#include "dos/stdio.h"
#include "host/files.h"
#include "runtime/break.h"
#include "runtime/lifecycle.h"
#include "runtime/machine.h"

namespace dos {
namespace {

enum : unsigned {
    kRead = 1,
    kWrite = 2,
    kAppend = 4,
    kText = 8,
    kConsole = 16, // output goes to the console device
    kStatic = 32,  // one of the standard streams: never freed
    kLastWasRead = 64,
    kLastWasWrite = 128,
};

constexpr std::size_t kBufferSize = 8192;
// Files get a larger buffer: fewer host writes for a program writing blocks.
constexpr std::size_t kFileBufferSize = 65536;
// Reads of this many bytes or more go straight from the file when the
// buffer is empty: a program that seeks and reads blocks (backwards, say)
// reads each byte once.
constexpr std::size_t kDirectRead = 2048;

struct Stream {
    FILE file;
    std::unique_ptr<std::uint8_t[]> storage;
};

// Never destroyed: the exit handlers close the streams still open after
// the static destructors of what was built later have run.
std::list<Stream>& open_streams() {
    static auto& streams = *new std::list<Stream>;
    return streams;
}

FILE std_streams[3] = {
    {0, kRead | kStatic, nullptr, 0, 0, 0, false, false, -1},
    {1, kWrite | kStatic, nullptr, 0, 0, 0, false, false, -1},
    {2, kWrite | kStatic, nullptr, 0, 0, 0, false, false, -1},
};
std::uint8_t std_buffers[3][kBufferSize];

void ensure_standard(FILE* f) {
    if (f->buf) return;
    hostpc::install_exit_handlers(); // pending output is flushed however the program ends
    f->buf = std_buffers[f - std_streams];
    f->cap = kBufferSize;
    // Standard output and error are the console when they are a terminal:
    // unbuffered, each write shown at once. HOSTPC_STDOUT=console makes
    // standard output the console whatever it is, for the program the user
    // started (one started by a program writes to the file it is given).
    // Standard input is the console when it is a terminal, or when keys are
    // scripted: read a line at a time from the keyboard, with echo and
    // editing (once no key can come, from the file or pipe it is).
    if (isatty(f->fd) || (f->fd == 0 && !hostpc::machine().config.keys.empty()) ||
        (f->fd == 1 && hostpc::machine().config.stdout_console &&
         !hostpc::machine().config.started_by_program))
        f->flags |= kConsole;
    if (f->fd == 0) f->flags |= kText;
}

int flush_write(FILE* f) {
    if (!(f->flags & kLastWasWrite) || f->len == 0) {
        f->len = 0;
        return 0;
    }
    const bool ok = hostpc::host_files::write_all(f->fd, f->buf, f->len);
    f->len = 0;
    if (!ok) {
        f->error = true;
        return EOF;
    }
    return 0;
}

// Leave read mode: the host position goes back by the bytes still buffered.
void drop_read_buffer(FILE* f) {
    if ((f->flags & kLastWasRead) && f->pos < f->len)
        lseek(f->fd, -static_cast<off_t>(f->len - f->pos), SEEK_CUR);
    f->pos = f->len = 0;
    f->flags &= ~(kLastWasRead | kStreamRawRead);
}

// Console input: DOS line input from the keyboard while a key can come
// from it (the terminal front end, a window, scripted keys); otherwise the
// terminal's own line discipline.
ssize_t read_console(FILE* f) {
    hostpc::Machine& m = hostpc::machine();
    m.poll();
    if (!m.keyboard.empty() || m.key_source_alive())
        return static_cast<ssize_t>(hostpc::console::read_line(m, {f->buf, f->cap}));
    return ::read(f->fd, f->buf, f->cap);
}

bool refill(FILE* f) {
    ssize_t n;
    if (f == &std_streams[0]) fflush(&std_streams[1]); // the prompt is out before the wait
    do
        n = (f->flags & kConsole) ? read_console(f) : ::read(f->fd, f->buf, f->cap);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) f->error = true;
        f->eof = true;
        f->pos = f->len = 0;
        return false;
    }
    f->pos = 0;
    f->len = static_cast<std::size_t>(n);
    return true;
}

void start_reading(FILE* f) {
    if (f->flags & kLastWasWrite) {
        flush_write(f);
        f->flags &= ~kLastWasWrite;
    }
    if (!(f->flags & kLastWasRead)) {
        f->flags |= kLastWasRead;
        f->pos = f->len = 0;
        if (!(f->flags & kText)) f->flags |= kStreamRawRead;
    }
}

int raw_byte(FILE* f) {
    if (f->pos >= f->len && !refill(f)) return EOF;
    return f->buf[f->pos++];
}

void put_bytes(FILE* f, const std::uint8_t* p, std::size_t n) {
    if (f->flags & kConsole) {
        hostpc::check_break(hostpc::machine()); // DOS checks for a break at console output
        hostpc::console::write_device(hostpc::machine(), {p, n});
        return;
    }
    if (f->flags & kLastWasRead) drop_read_buffer(f);
    f->flags |= kLastWasWrite;
    if (f->flags & kAppend) {
        flush_write(f);
        lseek(f->fd, 0, SEEK_END);
    }
    while (n > 0) {
        const std::size_t room = f->cap - f->len;
        const std::size_t take = std::min(room, n);
        std::memcpy(f->buf + f->len, p, take);
        f->len += take;
        p += take;
        n -= take;
        if (f->len == f->cap && flush_write(f) == EOF) return;
        f->flags |= kLastWasWrite;
    }
}

// Text-mode output: LF becomes CR LF on files. Standard output keeps the
// host's line ends when redirected, and the console device does its own.
void put_text(FILE* f, const std::uint8_t* p, std::size_t n) {
    if (f->flags & kConsole) { // the standard streams are text: LF reaches the console as CR LF
        std::vector<std::uint8_t> out;
        out.reserve(n + n / 8);
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == '\n') out.push_back('\r');
            out.push_back(p[i]);
        }
        hostpc::console::write_device(hostpc::machine(), out);
        return;
    }
    if (!(f->flags & kText) || (f->flags & kStatic)) {
        put_bytes(f, p, n);
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == '\n') {
            put_bytes(f, p + start, i - start);
            static const std::uint8_t crlf[2] = {'\r', '\n'};
            put_bytes(f, crlf, 2);
            start = i + 1;
        }
    put_bytes(f, p + start, n - start);
}

int vformat(FILE* f, const char* fmt, va_list ap) {
    char small[1024];
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return -1;
    if (static_cast<std::size_t>(n) < sizeof small) {
        put_text(f, reinterpret_cast<std::uint8_t*>(small), static_cast<std::size_t>(n));
    } else {
        auto big = std::make_unique<char[]>(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.get(), static_cast<std::size_t>(n) + 1, fmt, ap);
        put_text(f, reinterpret_cast<std::uint8_t*>(big.get()), static_cast<std::size_t>(n));
    }
    return f->error ? -1 : n;
}

FILE* prepared(FILE* f) {
    if (f >= std_streams && f < std_streams + 3) ensure_standard(f);
    return f;
}

} // namespace

FILE* const stdin = &std_streams[0];
FILE* const stdout = &std_streams[1];
FILE* const stderr = &std_streams[2];

FILE* fopen(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    unsigned flags = 0;
    int oflags = 0;
    switch (mode[0]) {
    case 'r':
        flags = kRead;
        oflags = O_RDONLY;
        break;
    case 'w':
        flags = kWrite;
        oflags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = kWrite | kAppend;
        oflags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        return nullptr;
    }
    bool binary = false;
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+') {
            flags |= kRead | kWrite;
            oflags = (oflags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        } else if (*p == 'b') {
            binary = true;
        }
    }
    if (!binary) flags |= kText;
    if (hostpc::dosfs::device_of(name) == hostpc::dosfs::Device::con) flags |= kConsole;
    // Every name goes through the drive map; nothing outside a drive opens.
    const int fd = hostpc::dosfs::open_file(name, oflags);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    Stream& s = open_streams().emplace_back();
    s.storage = std::make_unique<std::uint8_t[]>(kFileBufferSize);
    s.file.fd = fd;
    s.file.flags = flags;
    s.file.buf = s.storage.get();
    s.file.cap = kFileBufferSize;
    return &s.file;
}

int fflush(FILE* f) {
    if (!f) {
        int rc = 0;
        for (FILE& s : std_streams)
            if (s.buf && fflush(&s) == EOF) rc = EOF;
        for (Stream& s : open_streams())
            if (fflush(&s.file) == EOF) rc = EOF;
        return rc;
    }
    prepared(f);
    if (f->flags & kLastWasWrite) return flush_write(f);
    return 0;
}

int fclose(FILE* f) {
    if (!f) return EOF;
    // A stream closed already, as every one is at the program's end (a
    // static object's destructor may close its own after that), is none.
    if (!(f >= std_streams && f < std_streams + 3) &&
        std::none_of(open_streams().begin(), open_streams().end(),
                     [f](const Stream& s) { return &s.file == f; }))
        return EOF;
    int rc = fflush(f);
    if (f->flags & kStatic) return rc;
    if (f->error) rc = EOF; // a write that failed earlier (a full disk) is reported here
    if (::close(f->fd) != 0) rc = EOF;
    auto& list = open_streams();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (&it->file == f) {
            list.erase(it);
            break;
        }
    return rc;
}

int fgetc_slow(FILE* f) {
    prepared(f);
    if (!(f->flags & kRead)) return EOF;
    if (f->ungot >= 0) {
        const int c = f->ungot;
        f->ungot = -1;
        return c;
    }
    if (f->eof) return EOF;
    start_reading(f);
    int c = raw_byte(f);
    if (!(f->flags & kText)) return c;
    while (c == '\r') // carriage returns are dropped, before a line feed or not
        c = raw_byte(f);
    if (c == 0x1A) { // Ctrl-Z ends a text file
        f->eof = true;
        --f->pos;
        return EOF;
    }
    return c;
}

std::size_t fread(void* ptr, std::size_t size, std::size_t n, FILE* f) {
    prepared(f);
    const std::size_t total = size * n;
    if (total == 0 || !(f->flags & kRead)) return 0;
    auto* out = static_cast<std::uint8_t*>(ptr);
    std::size_t got = 0;
    if (!(f->flags & kText) && f->ungot < 0) {
        start_reading(f);
        while (got < total && !f->eof) {
            if (f->pos >= f->len) {
                if (total - got >= kDirectRead) {
                    const ssize_t r = ::read(f->fd, out + got, total - got);
                    if (r <= 0) {
                        if (r < 0 && errno == EINTR) continue;
                        f->eof = r == 0;
                        f->error = r < 0;
                        break;
                    }
                    got += static_cast<std::size_t>(r);
                    continue;
                }
                if (!refill(f)) break;
            }
            const std::size_t take = std::min(total - got, f->len - f->pos);
            std::memcpy(out + got, f->buf + f->pos, take);
            f->pos += take;
            got += take;
        }
    } else {
        while (got < total) {
            const int c = fgetc_slow(f);
            if (c == EOF) break;
            out[got++] = static_cast<std::uint8_t>(c);
        }
    }
    return got / size;
}

std::size_t fwrite(const void* ptr, std::size_t size, std::size_t n, FILE* f) {
    prepared(f);
    if (!(f->flags & kWrite) || size * n == 0) return 0;
    put_text(f, static_cast<const std::uint8_t*>(ptr), size * n);
    return f->error ? 0 : n;
}

int fseek(FILE* f, std::int32_t offset, int whence) {
    prepared(f);
    if (f->flags & kStatic) return -1;
    if (f->flags & kLastWasWrite && flush_write(f) == EOF) return -1;
    if (f->flags & kLastWasRead) drop_read_buffer(f);
    f->flags &= ~kLastWasWrite;
    f->ungot = -1;
    const int w = whence == SEEK_SET ? SEEK_SET : whence == SEEK_CUR ? SEEK_CUR : SEEK_END;
    if (lseek(f->fd, offset, w) < 0) return -1;
    f->eof = false;
    return 0;
}

std::int32_t ftell(FILE* f) {
    prepared(f);
    if (f->flags & kStatic) return -1;
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0) return -1;
    if (f->flags & kLastWasRead) pos -= static_cast<off_t>(f->len - f->pos);
    if (f->flags & kLastWasWrite) pos += static_cast<off_t>(f->len);
    return static_cast<std::int32_t>(pos);
}

char* fgets(char* s, int n, FILE* f) {
    if (n <= 0) return nullptr;
    int i = 0;
    while (i < n - 1) {
        const int c = getc(f);
        if (c == EOF) break;
        s[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (i == 0) return nullptr;
    s[i] = '\0';
    return s;
}

char* gets(char* s, std::size_t size) {
    if (size == 0) return nullptr;
    std::size_t i = 0;
    int c = getc(stdin);
    if (c == EOF) return nullptr;
    for (; c != EOF && c != '\n'; c = getc(stdin))
        if (i + 1 < size) s[i++] = static_cast<char>(c);
    s[i] = '\0';
    return s;
}

int ungetc(int c, FILE* f) {
    if (c == EOF) return EOF;
    prepared(f);
    f->ungot = static_cast<std::uint8_t>(c);
    f->eof = false;
    return f->ungot;
}

int fputs(const char* s, FILE* f) {
    prepared(f);
    put_text(f, reinterpret_cast<const std::uint8_t*>(s), std::strlen(s));
    return f->error ? EOF : 0;
}

int fputc(int c, FILE* f) {
    const auto b = static_cast<std::uint8_t>(c);
    prepared(f);
    put_text(f, &b, 1);
    return f->error ? EOF : b;
}

int feof(FILE* f) {
    return f->eof ? 1 : 0;
}
int ferror(FILE* f) {
    return f->error ? 1 : 0;
}

int printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = vformat(prepared(stdout), fmt, ap);
    va_end(ap);
    return n;
}

int fprintf(FILE* f, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = vformat(prepared(f), fmt, ap);
    va_end(ap);
    return n;
}

int sprintf(char* s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsprintf(s, fmt, ap);
    va_end(ap);
    return n;
}

int puts(const char* s) {
    if (fputs(s, stdout) == EOF) return EOF;
    return fputc('\n', stdout) == EOF ? EOF : 0;
}

int putchar(int c) {
    return fputc(c, stdout);
}

} // namespace dos

namespace dos {
void close_all_streams() {
    for (FILE& s : std_streams)
        if (s.buf) fflush(&s);
    auto& list = open_streams();
    while (!list.empty())
        fclose(&list.front().file);
}
} // namespace dos

namespace hostpc {
void set_standard_output_console(bool console) {
    dos::FILE* f = dos::stdout;
    dos::fflush(f);
    if (console)
        f->flags |= dos::kConsole;
    else
        f->flags &= ~static_cast<unsigned>(dos::kConsole);
}
} // namespace hostpc

namespace hostpc {

bool standard_handle_is_console(int handle) {
    if (handle < 0 || handle > 2) return false;
    dos::FILE* f = dos::prepared(&dos::std_streams[handle]);
    return (f->flags & dos::kConsole) != 0;
}

bool redirect_standard_handle(int handle, int fd, bool console, SavedHandle& saved) {
    if (handle < 0 || handle > 1) return false;
    dos::FILE* f = dos::prepared(&dos::std_streams[handle]);
    if (handle == 1) dos::fflush(f);
    const int old = ::fcntl(handle, F_DUPFD_CLOEXEC, 10);
    if (old < 0) return false;
    if (::dup2(fd, handle) < 0) {
        ::close(old);
        return false;
    }
    saved = SavedHandle{};
    saved.handle = handle;
    saved.fd = old;
    saved.flags = f->flags;
    saved.console = (f->flags & dos::kConsole) != 0;
    if (handle == 0) {
        if ((f->flags & dos::kLastWasRead) && f->pos < f->len)
            saved.pending.assign(f->buf + f->pos, f->buf + f->len);
        saved.eof = f->eof;
        saved.ungot = f->ungot;
        f->pos = f->len = 0;
        f->eof = false;
        f->error = false;
        f->ungot = -1;
        f->flags &= ~(dos::kLastWasRead | dos::kStreamRawRead);
    }
    if (console)
        f->flags |= dos::kConsole;
    else
        f->flags &= ~static_cast<unsigned>(dos::kConsole);
    return true;
}

void restore_standard_handle(SavedHandle& saved) {
    if (saved.fd < 0) return;
    dos::FILE* f = &dos::std_streams[saved.handle];
    if (saved.handle == 1) dos::fflush(f);
    ::dup2(saved.fd, saved.handle);
    ::close(saved.fd);
    saved.fd = -1;
    f->flags = saved.flags;
    if (saved.handle == 0) {
        const std::size_t n = std::min(saved.pending.size(), f->cap);
        if (n) std::memcpy(f->buf, saved.pending.data(), n);
        f->pos = 0;
        f->len = n;
        f->eof = saved.eof;
        f->error = false;
        f->ungot = saved.ungot;
    }
}

} // namespace hostpc
