// The terminal front end: the text screen in the user's terminal, and the
// keys typed there.
//
// Until the program clears the screen, moves the cursor or writes the
// screen by any way but the console device, its console output continues
// from where the shell left the terminal's cursor, as a teletype would
// write it. From then on the terminal's top-left 80 x 25 cells are the
// screen: each frame sends the cells that changed, in their colours, and
// the cursor where the BIOS has it. The last screen stays when the
// program ends (no alternate screen); the modes, colours and cursor
// visibility are put back, and a cursor shape the program set is kept.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "front/front.h"
#include "front/term_keys.h"
#include "front/term_output.h"
#include "memory/memory_map.h"

namespace hostpc {
namespace {

using namespace memory_map;

std::int64_t host_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000 + ts.tv_nsec / 1'000'000;
}

void write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool env_is(const char* name, std::initializer_list<const char*> values) {
    const char* v = std::getenv(name);
    if (!v) return false;
    for (const char* w : values)
        if (std::strcmp(v, w) == 0) return true;
    return false;
}

// What the BIOS shows now: the active page's cells and cursor.
struct TextState {
    term::Screen cells;
    int row, col;
    bool operator==(const TextState&) const = default;
};

TextState read_text(FrontParts& m) {
    TextState t{};
    const std::uint8_t page = *m.memory.at(kBdaSeg, kBdaActivePage) & 7;
    const std::uint16_t base =
        static_cast<std::uint16_t>(page * m.memory.read16(kBdaSeg, kBdaPageSize));
    for (int i = 0; i < term::kColumns * term::kRows; ++i) {
        const std::uint8_t* cell = m.memory.at(kTextSeg, static_cast<std::uint16_t>(base + i * 2));
        t.cells[i] = {cell[0], cell[1]};
    }
    t.col = *m.memory.at(kBdaSeg, kBdaCursorPos + 2 * page);
    t.row = *m.memory.at(kBdaSeg, kBdaCursorPos + 2 * page + 1);
    return t;
}

std::uint16_t cursor_shape(FrontParts& m) {
    return static_cast<std::uint16_t>(*m.memory.at(kBdaSeg, kBdaCursorShape + 1) << 8 |
                                      *m.memory.at(kBdaSeg, kBdaCursorShape));
}

class TerminalFront final : public Front {
  public:
    TerminalFront(FrontParts& m, int out_fd, int in_fd)
        : m_(m), out_(out_fd), in_(in_fd), linux_console_(env_is("TERM", {"linux"})),
          writer_({env_is("COLORTERM", {"truecolor", "24bit"}), linux_console_}, cursor_shape(m)),
          start_shape_(cursor_shape(m)) {
        // Raw input: no echo, no line editing, Ctrl-C, Ctrl-Z and Ctrl-\ are
        // keys; output as it is sent (the console device sends CR LF itself).
        const int tty = in_ >= 0 ? in_ : out_;
        // A program started in the background leaves the terminal's modes
        // alone (changing them would stop it) and takes no keys from it.
        if (tcgetpgrp(tty) != getpgrp()) {
            in_ = -1;
        } else if (tcgetattr(tty, &saved_) == 0) {
            termios raw = saved_;
            raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            if (in_ >= 0) {
                raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                                      IGNCR | ICRNL | IXON);
                raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
                raw.c_cc[VMIN] = 0;
                raw.c_cc[VTIME] = 0;
            }
            tty_fd_ = tty;
            tcsetattr(tty, TCSANOW, &raw);
        }
        snapshot_ = read_text(m);
    }

    ~TerminalFront() override {
        if (mode_ == Mode::screen) {
            present(m_);
            std::string out = "\x1b[0m";
            const TextState t = read_text(m_);
            const auto [rows, cols] = size();
            out += "\x1b[" + std::to_string(std::min(t.row, rows - 1) + 1) + ';' +
                   std::to_string(std::min(t.col, cols - 1) + 1) + 'H';
            out += "\x1b[?25h";
            // A shape the program left on purpose stays; one it only passed through goes back.
            const std::uint16_t shape = cursor_shape(m_);
            const bool keep =
                shape != start_shape_ && term::cursor_look(shape >> 8, shape & 0xFF).visible;
            if (writer_.shape_sent() && !keep) out += linux_console_ ? "\x1b[?0c" : "\x1b[0 q";
            write_all(out_, out);
        }
        if (tty_fd_ >= 0) tcsetattr(tty_fd_, TCSANOW, &saved_);
    }

    void present(FrontParts& m) override {
        if (*m.memory.at(kBdaSeg, kBdaVideoMode) == 0x13) return; // the window's
        if (mode_ == Mode::teletype) {
            if (read_text(m) == snapshot_) return;
            enter_screen();
        }
        const TextState t = read_text(m);
        std::array<std::uint32_t, 256> dac;
        m.dac.to_argb(dac);
        if (m.dac.generation() != dac_generation_) {
            dac_generation_ = m.dac.generation();
            writer_.invalidate();
        }
        const auto [rows, cols] = size();
        if (rows != rows_ || cols != cols_) {
            if (rows_ != 0) write_all(out_, "\x1b[0m\x1b[2J");
            rows_ = rows;
            cols_ = cols;
            writer_.invalidate();
        }
        const bool blink = *m.memory.at(kBdaSeg, kBdaModeControl) & 0x20;
        const std::uint16_t shape = cursor_shape(m);
        write_all(out_, writer_.update(t.cells, blink, dac, t.row, t.col,
                                       static_cast<std::uint8_t>(shape >> 8),
                                       static_cast<std::uint8_t>(shape), rows, cols));
    }

    void console_begin(FrontParts& m) override {
        if (mode_ == Mode::teletype && !(read_text(m) == snapshot_)) enter_screen();
    }

    void console_bytes(std::span<const std::uint8_t> bytes) override {
        if (mode_ == Mode::screen) {
            for (std::uint8_t b : bytes)
                if (b == 0x07) write_all(out_, "\a");
            present(m_);
            return;
        }
        std::string out;
        out.reserve(bytes.size());
        for (std::uint8_t b : bytes) {
            // Line control passes as it is; every other code shows its glyph.
            if (b == '\r' || b == '\n' || b == '\b' || b == '\a')
                out += static_cast<char>(b);
            else
                term::append_glyph(out, b);
        }
        write_all(out_, out);
        snapshot_ = read_text(m_);
    }

    void console_clear() override { enter_screen(); }

    void pump(FrontParts& m) override {
        if (in_ < 0) return;
        char buf[256];
        for (;;) {
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            const ssize_t n = ::read(in_, buf, sizeof buf);
            if (n > 0) {
                keys_.feed({buf, static_cast<std::size_t>(n)});
                last_byte_ms_ = host_ms();
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            in_ = -1; // the terminal has gone: no key can come from it any more
            break;
        }
        if (keys_.waiting() && host_ms() - last_byte_ms_ >= term::kEscTimeoutMs) keys_.expire();
        while (const auto w = keys_.next())
            m.type(*w);
    }

    bool delivers_keys() const override { return in_ >= 0; }

    void wait_event(std::int64_t timeout_us) override {
        if (in_ < 0) {
            Front::wait_event(timeout_us);
            return;
        }
        int ms = static_cast<int>((timeout_us + 999) / 1000);
        if (keys_.waiting())
            ms = static_cast<int>(
                std::clamp<std::int64_t>(last_byte_ms_ + term::kEscTimeoutMs - host_ms(), 0, ms));
        pollfd p{in_, POLLIN, 0};
        ::poll(&p, 1, ms);
    }

    void emergency_restore() noexcept override {
        // Only async-signal-safe calls here.
        static constexpr char kScreen[] = "\x1b[0m\x1b[?25h\r\n";
        static constexpr char kTeletype[] = "\x1b[0m\x1b[?25h";
        if (mode_ == Mode::screen) {
            char at[16] = "\x1b[25;1H";
            at[2] = static_cast<char>('0' + (rows_ > 0 && rows_ < 25 ? rows_ / 10 : 2));
            at[3] = static_cast<char>('0' + (rows_ > 0 && rows_ < 25 ? rows_ % 10 : 5));
            [[maybe_unused]] ssize_t r = ::write(out_, at, 7);
            r = ::write(out_, kScreen, sizeof kScreen - 1);
        } else {
            [[maybe_unused]] ssize_t r = ::write(out_, kTeletype, sizeof kTeletype - 1);
        }
        if (tty_fd_ >= 0) tcsetattr(tty_fd_, TCSANOW, &saved_);
    }

  private:
    enum class Mode { teletype, screen };

    void enter_screen() {
        mode_ = Mode::screen;
        write_all(out_, "\x1b[0m\x1b[H\x1b[2J");
        writer_.invalidate();
    }

    std::pair<int, int> size() const {
        winsize ws{};
        if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
            return {ws.ws_row, ws.ws_col};
        return {term::kRows, term::kColumns};
    }

    FrontParts& m_;
    int out_, in_;
    bool linux_console_;
    term::ScreenWriter writer_;
    std::uint16_t start_shape_;
    volatile Mode mode_ = Mode::teletype;
    TextState snapshot_{};
    term::KeyDecoder keys_;
    std::int64_t last_byte_ms_ = 0;
    std::uint32_t dac_generation_ = 0xFFFFFFFF;
    int rows_ = 0, cols_ = 0;
    termios saved_{};
    int tty_fd_ = -1;
};

} // namespace

std::unique_ptr<Front> open_terminal(FrontParts& m) {
    // The terminal is standard output, or standard error when output is
    // redirected; keys come from standard input when it is a terminal.
    const int out = isatty(1) ? 1 : isatty(2) ? 2 : -1;
    if (out < 0) return nullptr;
    return std::make_unique<TerminalFront>(m, out, isatty(0) ? 0 : -1);
}

} // namespace hostpc
