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
//
// The terminal's size is read when the screen or a picture is first
// shown, and after a frame that used it at the next look for keys: a
// changed size is handed back as a resize, and the next frame is drawn
// whole at the new size.
//
// Mode 13h is shown as a picture (front/term_graphics.h): kitty graphics,
// iTerm2 inline images, sixels or Unicode symbols, as the terminal answers
// it can show them, filling the window at 4:3. Leaving mode 13h draws the
// text screen anew; a program that ends in mode 13h leaves a cleared
// screen. When the terminal can show no picture at all, the program says
// so on standard error once the terminal is restored.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "front/front.h"
#include "front/screen.h"
#include "front/term_chafa.h"
#include "front/term_geometry.h"
#include "front/term_graphics.h"
#include "front/term_keys.h"
#include "front/term_output.h"
#include "host/clock.h"
#include "host/files.h"

namespace hostpc {
namespace {

std::int64_t host_us() {
    return host_clock::monotonic_us();
}

std::int64_t host_ms() {
    return host_us() / 1000;
}

// The pictures take at most a sixteenth of a core over time: processor
// time for frames is earned at a sixteenth of the time that passes, and
// kept up to 30 ms, so that the first frames of a picture go at once.
constexpr std::int64_t kBudgetShare = 16, kBudgetCapUs = 30'000;

std::int64_t process_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1'000'000 + ts.tv_nsec / 1000;
}
// Sent whole; what a terminal that takes no more refuses is dropped.
void write_all(int fd, std::string_view s) {
    host_files::write_all(fd, s.data(), s.size());
}

bool env_is(const char* name, std::initializer_list<const char*> values) {
    const char* v = std::getenv(name);
    if (!v) return false;
    for (const char* w : values)
        if (std::strcmp(v, w) == 0) return true;
    return false;
}

// An answer the terminal owes: after a query whose answer must not reach
// the shell (the sixel colour registers' reset is answered), the primary
// device attributes are asked, which every terminal answers after all it
// answered before. Until their answer (ESC [ ? ... c) has come, what the
// terminal sends is looked through for it; at the end the program waits
// for it a little before it gives the terminal back. Only
// async-signal-safe calls: the signal handlers wait too.
class OwedAnswer {
  public:
    // How long the end of the program waits for it.
    static constexpr int kWaitMs = 50;

    void ask(int out) noexcept {
        static constexpr char kDeviceAttributes[] = "\x1b[c";
        [[maybe_unused]] const ssize_t r = ::write(out, kDeviceAttributes, 3);
        state_ = 0;
        owed_ = true;
    }
    bool owed() const noexcept { return owed_; }
    void feed(const char* bytes, std::size_t n) noexcept {
        for (std::size_t i = 0; i < n && owed_; ++i) {
            const char c = bytes[i];
            if (c == '\x1b')
                state_ = 1;
            else if (state_ == 1)
                state_ = c == '[' ? 2 : 0;
            else if (state_ == 2)
                state_ = c == '?' ? 3 : 0;
            else if (state_ == 3 && c == 'c')
                owed_ = false;
            else if (state_ == 3 && !((c >= '0' && c <= '9') || c == ';'))
                state_ = 0;
        }
    }
    // Takes in what the terminal sends until the answer has come, at most kWaitMs.
    void await(int in) noexcept {
        if (in < 0) return;
        const std::int64_t start_ms = host_clock::monotonic_us() / 1000;
        char buf[256];
        while (owed_) {
            const std::int64_t left = kWaitMs - (host_clock::monotonic_us() / 1000 - start_ms);
            if (left <= 0) break;
            pollfd p{in, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            feed(buf, static_cast<std::size_t>(n));
        }
        owed_ = false;
    }

  private:
    volatile bool owed_ = false;
    volatile int state_ = 0;
};

// The text screen as captured: the active page's cells and the cursor.
struct TextState {
    term::Screen cells;
    int row, col;
    bool operator==(const TextState&) const = default;
};

TextState text_of(const ScreenCapture& s) {
    return {s.cells, s.cursor_row, s.cursor_col};
}

std::uint16_t cursor_shape(const ScreenCapture& s) {
    return static_cast<std::uint16_t>(s.cursor_start << 8 | s.cursor_end);
}

class TerminalFront final : public Front {
  public:
    TerminalFront(const Config& config, const ScreenCapture& screen, int out_fd, int in_fd)
        : config_(config), out_(out_fd), in_(in_fd), linux_console_(env_is("TERM", {"linux"})),
          writer_({term::terminal_colours(term::TermEnvironment::from_process(), nullptr) ==
                       term::SymbolColours::truecolour,
                   linux_console_},
                  cursor_shape(screen)),
          start_shape_(cursor_shape(screen)) {
        // Raw input: no echo, no line editing, Ctrl-C, Ctrl-Z and Ctrl-\ are
        // keys; output as it is sent (the console device sends CR LF itself).
        const int tty = in_ >= 0 ? in_ : out_;
        // A program started in the background of its terminal leaves the
        // terminal's modes alone (changing them would stop it) and takes no
        // keys from it. (A terminal that is not the program's own cannot
        // stop it.)
        const pid_t foreground = tcgetpgrp(tty);
        if (foreground >= 0 && foreground != getpgrp()) {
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
        snapshot_ = text_of(screen);
        read_size();
    }

    void end(const ScreenCapture& screen) override {
        if (mode_ != Mode::screen) return;
        // The last screen stays, the cursor below it where the BIOS has it.
        read_size();
        present(screen);
        std::string out = "\x1b[0m";
        const auto [rows, cols] = size();
        out += "\x1b[" + std::to_string(std::min<int>(screen.cursor_row, rows - 1) + 1) + ';' +
               std::to_string(std::min<int>(screen.cursor_col, cols - 1) + 1) + 'H';
        out += "\x1b[?25h";
        // A shape the program left on purpose stays; one it only passed through goes back.
        const std::uint16_t shape = cursor_shape(screen);
        const bool keep =
            shape != start_shape_ && term::cursor_look(shape >> 8, shape & 0xFF).visible;
        if (writer_.shape_sent() && !keep) out += linux_console_ ? "\x1b[?0c" : "\x1b[0 q";
        write_all(out_, out);
    }

    ~TerminalFront() override {
        if (mode_ == Mode::graphics) {
            // A program that ends in mode 13h leaves the screen cleared.
            write_all(out_, unsent_ + (picture_ ? picture_->remove() : std::string()) +
                                "\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
            if (removal_answered_) answer_.ask(out_);
        }
        if (answer_.owed()) answer_.await(in_);
        if (tty_fd_ >= 0) tcsetattr(tty_fd_, TCSANOW, &saved_);
        if (frame_fd_ != out_ && frame_fd_ >= 0) ::close(frame_fd_);
        if (note_[0]) write_all(2, note_);
    }

    void present(const ScreenCapture& screen) override {
        if (screen.graphics) {
            present_graphics(screen);
            return;
        }
        if (mode_ == Mode::graphics) {
            // Back to text: the picture goes, and the text screen is drawn whole.
            write_all(out_, unsent_ + picture_->remove());
            unsent_.clear();
            if (removal_answered_) answer_.ask(out_);
            enter_screen();
        }
        const TextState t = text_of(screen);
        if (mode_ == Mode::teletype) {
            if (t == snapshot_) return;
            enter_screen();
        }
        if (screen.dac != shown_dac_) {
            shown_dac_ = screen.dac;
            writer_.invalidate();
        }
        const auto [rows, cols] = size();
        size_owed_ = true;
        if (redraw_ || rows != rows_ || cols != cols_) {
            if (rows_ != 0) write_all(out_, "\x1b[0m\x1b[2J");
            rows_ = rows;
            cols_ = cols;
            redraw_ = false;
            writer_.invalidate();
        }
        write_all(out_, writer_.update(t.cells, screen.blink, screen.dac, t.row, t.col,
                                       screen.cursor_start, screen.cursor_end, rows, cols));
    }

    void console_begin(const ScreenCapture& screen) override {
        if (mode_ == Mode::graphics) return;
        if (mode_ == Mode::teletype && !(text_of(screen) == snapshot_)) enter_screen();
    }

    void console_bytes(const ScreenCapture& screen, std::span<const std::uint8_t> bytes) override {
        if (mode_ == Mode::graphics) {
            for (std::uint8_t b : bytes)
                if (b == 0x07) {
                    write_all(out_, unsent_ + "\a"); // a BEL inside a picture would end it
                    unsent_.clear();
                }
            return;
        }
        if (mode_ == Mode::screen) {
            for (std::uint8_t b : bytes)
                if (b == 0x07) write_all(out_, "\a");
            present(screen);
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
        snapshot_ = text_of(screen);
    }

    void console_clear() override {
        if (mode_ != Mode::graphics) enter_screen();
    }

    void redraw() override {
        if (mode_ == Mode::screen) redraw_ = true;
        if (mode_ == Mode::graphics) picture_->invalidate();
    }

    void pump(InputEvents& out) override {
        if (!unsent_.empty()) send_unsent();
        // The size a frame was drawn at, looked at again once.
        if (size_owed_) {
            size_owed_ = false;
            const term::Geometry before = geometry();
            read_size();
            if (!(geometry() == before)) out.push_back({InputEvent::Kind::resize});
        }
        if (in_ < 0) return;
        char buf[256];
        for (;;) {
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            const ssize_t n = ::read(in_, buf, sizeof buf);
            if (n > 0) {
                if (answer_.owed()) answer_.feed(buf, static_cast<std::size_t>(n));
                feed_keys({buf, static_cast<std::size_t>(n)});
                last_byte_ms_ = host_ms();
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            in_ = -1; // the terminal has gone: no key can come from it any more
            break;
        }
        if (keys_.waiting() && host_ms() - last_byte_ms_ >= term::kEscTimeoutMs) keys_.expire();
        while (const auto w = keys_.next())
            out.push_back({InputEvent::Kind::key, *w});
    }

    bool delivers_keys() const override { return in_ >= 0; }

    void wait_event(std::int64_t timeout_us) override {
        if (in_ < 0 && unsent_.empty()) {
            Front::wait_event(timeout_us);
            return;
        }
        // While the program waits, the rest of a frame goes out as fast as
        // the terminal takes it.
        const std::int64_t end_ms = host_ms() + (timeout_us + 999) / 1000;
        for (;;) {
            std::int64_t ms = std::max<std::int64_t>(end_ms - host_ms(), 0);
            if (keys_.waiting())
                ms = std::clamp<std::int64_t>(last_byte_ms_ + term::kEscTimeoutMs - host_ms(), 0,
                                              ms);
            pollfd p[2] = {{in_, POLLIN, 0}, {unsent_.empty() ? -1 : frame_fd_, POLLOUT, 0}};
            if (::poll(p, 2, static_cast<int>(ms)) <= 0 || p[0].revents ||
                !(p[1].revents & POLLOUT))
                return;
            send_unsent();
        }
    }

    void resume(const ScreenCapture& screen) override {
        switch (mode_) {
        case Mode::teletype:
            // The child wrote on from where this program was, as this one goes on.
            snapshot_ = text_of(screen);
            break;
        case Mode::screen:
            enter_screen();
            break;
        case Mode::graphics:
            write_all(out_, "\x1b[0m\x1b[?25l\x1b[H\x1b[2J");
            picture_->invalidate();
            read_size();
            break;
        }
    }

    void emergency_restore() noexcept override {
        // Only async-signal-safe calls here.
        static constexpr char kScreen[] = "\x1b[0m\x1b[?25h\r\n";
        static constexpr char kTeletype[] = "\x1b[0m\x1b[?25h";
        // ST first: it ends a picture cut off in the middle.
        static constexpr char kGraphics[] = "\x1b\\\x1b[0m\x1b[H\x1b[2J\x1b[?25h";
        if (mode_ == Mode::graphics) {
            [[maybe_unused]] ssize_t r = ::write(out_, kGraphics, 2);
            if (remove_len_ > 0) r = ::write(out_, remove_text_, remove_len_);
            r = ::write(out_, kGraphics + 2, sizeof kGraphics - 3);
            if (removal_answered_) answer_.ask(out_);
        } else if (mode_ == Mode::screen) {
            char at[16] = "\x1b[25;1H";
            at[2] = static_cast<char>('0' + (rows_ > 0 && rows_ < 25 ? rows_ / 10 : 2));
            at[3] = static_cast<char>('0' + (rows_ > 0 && rows_ < 25 ? rows_ % 10 : 5));
            [[maybe_unused]] ssize_t r = ::write(out_, at, 7);
            r = ::write(out_, kScreen, sizeof kScreen - 1);
        } else {
            [[maybe_unused]] ssize_t r = ::write(out_, kTeletype, sizeof kTeletype - 1);
        }
        if (answer_.owed()) answer_.await(in_);
        if (tty_fd_ >= 0) tcsetattr(tty_fd_, TCSANOW, &saved_);
        if (note_[0]) {
            [[maybe_unused]] ssize_t r = ::write(2, note_, std::strlen(note_));
        }
    }

  private:
    enum class Mode { teletype, screen, graphics };

    // Bytes from the terminal: answers to the graphics probe are taken out
    // until all have come, the rest are keys.
    void feed_keys(std::string_view bytes) {
        if (answers_ && !answers_->complete()) {
            // Late answers come whole; a key's ESC is not held back.
            answers_->feed(bytes);
            answers_->finish();
            keys_.feed(answers_->take_keys());
            return;
        }
        keys_.feed(bytes);
    }

    // Asks the terminal what it shows, waiting a little for the answers.
    void probe() {
        answers_ = std::make_unique<term::AnswerReader>();
        write_all(out_, term::kProbeQueries);
        const std::int64_t end = host_ms() + term::kProbeTimeoutMs;
        char buf[256];
        while (!answers_->complete()) {
            const std::int64_t left = end - host_ms();
            if (left <= 0) break;
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            const ssize_t n = ::read(in_, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            answers_->feed({buf, static_cast<std::size_t>(n)});
        }
        if (answers_->complete()) answers_->finish();
        keys_.feed(answers_->take_keys());
        last_byte_ms_ = host_ms();
    }

    // Sends what the terminal takes now of the frame being sent, in
    // pieces it has room for; true once the whole frame is out. The
    // program never waits for a slow terminal: the rest goes at the next
    // frame's time, and no new frame is made before.
    bool send_unsent() {
        std::size_t at = 0;
        while (at < unsent_.size()) {
            if (frame_fd_ == out_) {
                pollfd writable{out_, POLLOUT, 0};
                if (::poll(&writable, 1, 0) == 0) break;
            }
            const ssize_t n = ::write(frame_fd_, unsent_.data() + at,
                                      std::min<std::size_t>(unsent_.size() - at, 1 << 16));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            if (n <= 0) {
                at = unsent_.size(); // the terminal has gone
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        unsent_.erase(0, at);
        return unsent_.empty();
    }

    void start_graphics() {
        // Frames are written through a descriptor of the terminal's own that
        // never blocks (the shell's, shared with the program, stays as it is).
        const char* tty = ttyname(out_);
        const int fd = tty ? ::open(tty, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
        frame_fd_ = fd >= 0 ? fd : out_;
        const TerminalGraphicsKind setting = config_.terminal_graphics;
        // Only a terminal whose keys reach the program can be asked; the
        // forced choices ask nothing but the cell size.
        if (in_ >= 0 &&
            (setting == TerminalGraphicsKind::automatic || setting == TerminalGraphicsKind::sixel ||
             setting == TerminalGraphicsKind::symbols))
            probe();
        term::GraphicsChoice choice = term::choose_graphics(
            setting, answers_ && answers_->complete() ? answers_.get() : nullptr,
            term::TermEnvironment::from_process());
        // A terminal that answered it keeps 24-bit colour gets it for text too.
        if (choice.colours == term::SymbolColours::truecolour) writer_.set_truecolour();
        const HostpcChafaApi* chafa = nullptr;
        if (choice.graphics == term::Graphics::symbols) {
            const char* error = "";
            chafa = chafa_api(config_.chafa_plugin, &error);
            if (!chafa) {
                choice.why_none = error;
                choice.graphics = term::Graphics::none;
            }
        }
        if (choice.graphics == term::Graphics::none)
            std::snprintf(note_, sizeof note_,
                          "hostpc: the program's graphics (mode 13h) were not shown: %s\n",
                          choice.why_none.c_str());
        picture_ = std::make_unique<term::PictureWriter>(std::move(choice), chafa);
        // The sixel registers' reset is answered; where the program takes
        // the terminal's keys, the answer is taken in before the end.
        removal_answered_ = picture_->graphics() == term::Graphics::sixel && in_ >= 0;
        remove_text_ = picture_->remove_text().data();
        remove_len_ = picture_->remove_text().size();
    }

    void present_graphics(const ScreenCapture& screen) {
        if (!picture_) start_graphics();
        if (mode_ != Mode::graphics) {
            mode_ = Mode::graphics;
            read_size();
            write_all(out_, "\x1b[0m\x1b[?25l\x1b[H\x1b[2J");
            picture_->invalidate();
            // The first frame is the screen as the program has drawn it by
            // its next call, as in a new window: the cleared screen of the
            // mode switch would only hold up the picture that follows.
            return;
        }
        // Within the budget, and none while the terminal has not taken the
        // last one yet: a frame that cannot go now is dropped, and a later
        // one shows the screen as it is then.
        if (!send_unsent()) return;
        const std::int64_t now = host_us();
        budget_us_ = std::min(kBudgetCapUs, budget_us_ + (now - budget_at_us_) / kBudgetShare);
        budget_at_us_ = now;
        if (budget_us_ <= 0) return;
        int queued = 0;
        if (ioctl(out_, TIOCOUTQ, &queued) == 0 && queued > 0) return;
        pollfd writable{out_, POLLOUT, 0};
        if (::poll(&writable, 1, 0) == 0) return;
        const auto [rows, cols, cell_w, cell_h] = geometry();
        size_owed_ = true;
        const std::int64_t cpu_start = process_cpu_us();
        const std::string out =
            picture_->update(screen.pixels.data(), screen.dac, rows, cols, cell_w, cell_h);
        if (out.empty()) return;
        unsent_ = out;
        send_unsent();
        budget_us_ -= process_cpu_us() - cpu_start;
        rows_ = rows;
        cols_ = cols;
    }

    void enter_screen() {
        mode_ = Mode::screen;
        write_all(out_, "\x1b[0m\x1b[H\x1b[2J");
        writer_.invalidate();
        read_size();
    }

    // The window's size as the terminal reports it now.
    void read_size() {
        winsize ws{};
        reported_ = ioctl(out_, TIOCGWINSZ, &ws) == 0
                        ? term::ReportedGeometry{ws.ws_row, ws.ws_col, ws.ws_xpixel, ws.ws_ypixel}
                        : term::ReportedGeometry{};
    }
    // The window as the terminal last reported it, bounded (front/term_geometry.h).
    term::Geometry geometry() const {
        term::ReportedGeometry r = reported_;
        if (answers_) {
            r.answer_cell_w = answers_->cell_w;
            r.answer_cell_h = answers_->cell_h;
        }
        return term::bounded_geometry(r);
    }
    std::pair<int, int> size() const {
        const term::Geometry g = geometry();
        return {g.rows, g.cols};
    }

    const Config& config_;
    int out_, in_;
    bool linux_console_;
    term::ScreenWriter writer_;
    std::uint16_t start_shape_;
    volatile Mode mode_ = Mode::teletype;
    TextState snapshot_{};
    term::KeyDecoder keys_;
    std::int64_t last_byte_ms_ = 0;
    std::array<std::uint32_t, 256> shown_dac_{}; // the colours the text was drawn in
    int rows_ = 0, cols_ = 0;                    // the size the screen was drawn at
    term::ReportedGeometry reported_;            // the window's size as last read
    bool size_owed_ = false;                     // a frame used it since
    bool redraw_ = false;                        // the next frame draws the screen whole
    std::unique_ptr<term::AnswerReader> answers_;
    std::unique_ptr<term::PictureWriter> picture_;
    std::string unsent_;                                       // the rest of the frame being sent
    int frame_fd_ = -1;                                        // where frames are written
    std::int64_t budget_us_ = kBudgetCapUs, budget_at_us_ = 0; // processor time for frames
    // What takes the picture away, for the signal handlers.
    const char* volatile remove_text_ = nullptr;
    volatile std::size_t remove_len_ = 0;
    volatile bool removal_answered_ = false;
    OwedAnswer answer_;
    char note_[256] = {};
    termios saved_{};
    int tty_fd_ = -1;
};

} // namespace

std::unique_ptr<Front> terminal_front(const Config& config, const ScreenCapture& screen, int out,
                                      int in) {
    return std::make_unique<TerminalFront>(config, screen, out, in);
}

std::unique_ptr<Front> open_terminal(const Config& config, const ScreenCapture& screen) {
    // The terminal is standard output, or standard error when output is
    // redirected; keys come from standard input when it is a terminal.
    const int out = isatty(1) ? 1 : isatty(2) ? 2 : -1;
    if (out < 0) return nullptr;
    return terminal_front(config, screen, out, isatty(0) ? 0 : -1);
}

} // namespace hostpc
