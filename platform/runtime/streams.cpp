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
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "conio/console.h"
#include "dos/devices.h"
#include "dos/paths.h"
#include "dos/stdio.h"
#include "host/files.h"
#include "runtime/break.h"
#include "runtime/lifecycle.h"
#include "runtime/machine.h"
#include "runtime/standard_streams.h"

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
    // 0x100 is kStreamRawRead (dos/stdio.h).
    // Standard input that cannot be set back (a pipe, a FIFO, a socket):
    // read no further than the program asks, so that the next reader of
    // the handle (the command interpreter, a program started after this
    // one) gets the bytes after those this program took.
    kNoReadAhead = 0x200,
    // The read buffer holds bytes of the handle, read ahead on a file,
    // rather than a line typed at the console.
    kBufferFromHandle = 0x400,
    // What standard input that cannot be set back is, for a look at the
    // bytes waiting in it that takes none of them.
    kInputPipe = 0x800,
    kInputSocket = 0x1000,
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

// Whether standard input may be read ahead: a file can be set back to the
// byte the program reads next, and a terminal gives a line at most; a pipe
// can give nothing back.
void note_input_kind(FILE* f) {
    if (f->fd != 0) return;
    f->flags &= ~static_cast<unsigned>(kNoReadAhead | kInputPipe | kInputSocket);
    if (isatty(f->fd) || lseek(f->fd, 0, SEEK_CUR) >= 0) return;
    f->flags |= kNoReadAhead;
    struct stat st {};
    if (fstat(f->fd, &st) != 0) return;
    if (S_ISFIFO(st.st_mode)) f->flags |= kInputPipe;
    if (S_ISSOCK(st.st_mode)) f->flags |= kInputSocket;
}

// While fgets or gets takes a line: how many more characters it may store
// (0 when no line is being read).
std::size_t g_line_wanted = 0;

struct LineRead {
    LineRead() = default;
    LineRead(const LineRead&) = delete;
    LineRead& operator=(const LineRead&) = delete;
    ~LineRead() { g_line_wanted = 0; }
};

// The end of the line among n bytes: just past the first line feed, or
// the Ctrl-Z that ends a text (which a read takes, as a byte-at-a-time
// read would); n when neither is there.
std::size_t line_end(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == '\n' || p[i] == 0x1A) return i + 1;
    return n;
}

// A pipe of this process's own into which tee(2) copies the bytes waiting
// in standard input without taking them; -1 when there is none.
int peek_pipe[2] = {-1, -1};
bool peek_pipe_failed = false;

bool open_peek_pipe() {
    if (peek_pipe[0] >= 0) return true;
    if (peek_pipe_failed) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        peek_pipe_failed = true;
        return false;
    }
    // Above the standard handles, which a redirection may close and reuse.
    for (int i = 0; i < 2; ++i) {
        peek_pipe[i] = fcntl(fds[i], F_DUPFD_CLOEXEC, 10);
        ::close(fds[i]);
    }
    if (peek_pipe[0] < 0 || peek_pipe[1] < 0) {
        for (int& fd : peek_pipe)
            if (fd >= 0) ::close(std::exchange(fd, -1));
        peek_pipe_failed = true;
        return false;
    }
    return true;
}

// Copies up to n of the bytes waiting in standard input, a pipe, into
// f->buf without taking them: how many, 0 at its end, -1 (errno) when none
// can be seen (EAGAIN: none is there yet, with nonblocking set).
ssize_t peek_pipe_bytes(FILE* f, std::size_t n, bool nonblocking) {
    if (!open_peek_pipe()) return -1;
    const ssize_t seen = ::tee(f->fd, peek_pipe[1], n, nonblocking ? SPLICE_F_NONBLOCK : 0);
    // The copy is read back whole: the peek pipe is empty again after.
    ssize_t got = 0;
    while (seen > 0 && got < seen) {
        const ssize_t r = ::read(peek_pipe[0], f->buf + got, static_cast<std::size_t>(seen - got));
        if (r > 0)
            got += r;
        else if (!(r < 0 && errno == EINTR))
            break;
    }
    if (got < seen) { // cannot happen while the pipe is ours alone; never look again
        ::close(std::exchange(peek_pipe[0], -1));
        ::close(std::exchange(peek_pipe[1], -1));
        peek_pipe_failed = true;
        errno = EIO;
        return -1;
    }
    return seen;
}

// How many bytes a line read may take from standard input that cannot be
// set back (at most `wanted`): up to the end of the line among the bytes
// waiting, seen without taking them (a tee(2) copy of a pipe, MSG_PEEK on
// a socket). Standard output is flushed (the prompt is out) only when the
// read must wait, which it does until a byte is there. One when nothing can
// be seen: the line is then read a byte at a time. A look takes in
// kLineLook bytes at most, a line of most texts: a longer line is taken in
// parts, a part without a line feed being the line's whole.
constexpr std::size_t kLineLook = 256;

std::size_t line_room(FILE* f, std::size_t wanted) {
    wanted = std::min({wanted, f->cap, kLineLook});
    ssize_t n = -1;
    for (const bool nonblocking : {true, false}) {
        if (!nonblocking) fflush(&std_streams[1]);
        if (f->flags & kInputSocket)
            n = ::recv(f->fd, f->buf, wanted, MSG_PEEK | (nonblocking ? MSG_DONTWAIT : 0));
        else if (f->flags & kInputPipe)
            n = peek_pipe_bytes(f, wanted, nonblocking);
        if (n > 0) break;
        if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) && !(n < 0 && errno == EINTR)) {
            if (nonblocking) fflush(&std_streams[1]); // at the end, or nothing to see: as any read
            break;
        }
    }
    if (n <= 0) return 1;
    return line_end(f->buf, static_cast<std::size_t>(n));
}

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
    note_input_kind(f);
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
// handle itself (the terminal's own line discipline, or the file or pipe
// once the scripted keys are used up), at most room bytes of it.
ssize_t read_console(FILE* f, std::size_t room, bool& from_handle) {
    hostpc::Machine& m = hostpc::machine();
    m.poll();
    from_handle = false;
    if (!m.keyboard.empty() || m.key_source_alive())
        return static_cast<ssize_t>(hostpc::console::read_line(m, {f->buf, f->cap}));
    from_handle = true;
    return ::read(f->fd, f->buf, room);
}

// Fills the read buffer. A stream that may read ahead fills it whole; one
// that may not (kNoReadAhead) reads at most the `asked` bytes its caller
// is sure to take: one for a character or a line (read up to its line feed
// and not beyond), a block's worth for fread.
bool refill(FILE* f, std::size_t asked = 1) {
    ssize_t n;
    std::size_t room = f->cap;
    if ((f->flags & kNoReadAhead) && g_line_wanted > 1 && !(f->flags & kConsole) &&
        (f->flags & (kInputPipe | kInputSocket))) {
        room = line_room(f, g_line_wanted); // flushes standard output when it waits
    } else {
        if (f == &std_streams[0]) fflush(&std_streams[1]); // the prompt is out before the wait
        if (f->flags & kNoReadAhead) room = std::min(f->cap, std::max<std::size_t>(asked, 1));
    }
    bool from_handle = true;
    do
        n = (f->flags & kConsole) ? read_console(f, room, from_handle)
                                  : ::read(f->fd, f->buf, room);
    while (n < 0 && errno == EINTR);
    if (from_handle)
        f->flags |= kBufferFromHandle;
    else
        f->flags &= ~static_cast<unsigned>(kBufferFromHandle);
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
    const int fd = hostpc::dosfs::open_file(hostpc::machine().files, name, oflags);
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
            // A stream that may not read ahead reads what is left of the
            // block at once (a pipe gives what it holds), not a byte at a time.
            if ((f->flags & kNoReadAhead) && f->ungot < 0 && !f->eof) {
                start_reading(f);
                if (f->pos >= f->len && !refill(f, total - got)) break;
            }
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
    const LineRead line;
    int i = 0;
    while (i < n - 1) {
        g_line_wanted = static_cast<std::size_t>(n - 1 - i);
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
    const LineRead line;
    g_line_wanted = kBufferSize; // the whole line is read, what does not fit dropped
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
void hand_back_standard_input() {
    FILE* f = &std_streams[0];
    if (!f->buf || !(f->flags & kLastWasRead) || !(f->flags & kBufferFromHandle)) return;
    if (lseek(f->fd, 0, SEEK_CUR) < 0) return; // a pipe or a terminal: nothing can go back
    // A character pushed back is the program's next: it goes back too.
    if (f->ungot >= 0) {
        if (f->pos > 0 && f->pos <= f->len)
            --f->pos;
        else if (lseek(f->fd, -1, SEEK_CUR) < 0)
            return;
        f->ungot = -1;
    }
    drop_read_buffer(f);
}

void close_all_streams() {
    for (FILE& s : std_streams)
        if (s.buf) fflush(&s);
    hand_back_standard_input();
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
        f->flags &= ~(dos::kLastWasRead | dos::kStreamRawRead | dos::kBufferFromHandle);
        dos::note_input_kind(f);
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
