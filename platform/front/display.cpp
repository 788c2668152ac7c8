#include "front/display.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/clock.h"

namespace hostpc {

void Front::wait_event(std::int64_t timeout_us) {
    if (timeout_us > 0) usleep(static_cast<useconds_t>(timeout_us));
}

const ScreenCapture& Display::capture(FrontParts& m) {
    capture_screen(m.memory, m.dac, screen_);
    return screen_;
}

bool Display::start(FrontParts& m, std::string* error) {
    switch (m.config.video) {
    case VideoFrontKind::window:
        window_ = open_window(m.config, error, handed_place_ ? &*handed_place_ : nullptr);
        if (!window_) return false;
        break;
    case VideoFrontKind::automatic:
    case VideoFrontKind::terminal:
        // None when neither output nor error is a terminal.
        text_ = open_terminal(m.config, capture(m));
        break;
    case VideoFrontKind::none:
        break;
    }
    return true;
}

void Display::mode_set(FrontParts& m, std::uint8_t mode) {
    if (m.config.video != VideoFrontKind::automatic) {
        present(m, true);
        return;
    }
    // In auto, graphics modes are shown in a window that lives while the
    // mode does; text stays in the terminal. With no display to open a
    // window on, the terminal shows the graphics too.
    const bool display =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
    if (mode == 0x13 && !window_ && !window_failed_ && (display || !text_)) {
        std::string error;
        window_ = open_window(m.config, &error, handed_place_ ? &*handed_place_ : nullptr);
        window_failed_ = !window_;
        // A new window shows nothing until its first frame, which is the
        // screen as the program has drawn it by its next call: a black
        // frame now would only delay the picture that follows it.
        if (window_) {
            gate_.open();
            return;
        }
    } else if (mode != 0x13 && window_) {
        window_.reset();
    }
    present(m, true);
}

void Display::present(FrontParts& m, bool force) {
    if (!window_ && !text_) return;
    if (!gate_.take(host_clock::monotonic_us(), force)) return;
    const ScreenCapture& screen = capture(m);
    if (window_) window_->present(screen);
    // While a window shows mode 13h, the terminal keeps its text.
    if (text_ && !(window_ && screen.graphics)) text_->present(screen);
}

void Display::pump(InputEvents& out) {
    if (window_) window_->pump(out);
    if (text_) text_->pump(out);
}

void Display::redraw() {
    gate_.open();
    if (window_) window_->redraw();
    if (text_) text_->redraw();
}

bool Display::delivers_keys() const {
    return (window_ && window_->delivers_keys()) || (text_ && text_->delivers_keys());
}

void Display::wait_event(std::int64_t timeout_us) {
    if (window_)
        window_->wait_event(timeout_us);
    else if (text_)
        text_->wait_event(timeout_us);
    else if (timeout_us > 0)
        usleep(static_cast<useconds_t>(timeout_us));
}

void Display::console_begin(FrontParts& m) {
    if (text_) text_->console_begin(capture(m));
}

void Display::console_bytes(FrontParts& m, std::span<const std::uint8_t> bytes) {
    if (text_) text_->console_bytes(capture(m), bytes);
}

void Display::console_clear() {
    if (text_) text_->console_clear();
}

void Display::suspend() {
    if (window_) window_->suspend();
}

std::optional<WindowPlace> Display::window_place() const {
    WindowPlace p;
    if (window_ && window_->place(p)) return p;
    return std::nullopt;
}

void Display::resume(FrontParts& m) {
    const ScreenCapture& screen = capture(m);
    if (window_) window_->resume(screen);
    if (text_) text_->resume(screen);
    mode_set(m, screen.mode);
}

void Display::close(FrontParts& m) {
    if (window_ || text_) {
        const ScreenCapture& screen = capture(m);
        if (window_) window_->end(screen);
        if (text_) text_->end(screen);
    }
    window_.reset();
    text_.reset();
}

void Display::emergency_restore() noexcept {
    if (text_) text_->emergency_restore();
    if (window_) window_->emergency_restore();
}

} // namespace hostpc
