// Which front ends show the machine, and when they are given a frame: the
// display captures the screen (front/screen.h) and hands it to them.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "front/front.h"
#include "front/screen.h"
#include "hardware/vga.h"
#include "settings/config.h"

namespace hostpc {

// When the front ends are given a frame: at most one each frame of the
// VGA (70 a second), and at once when forced (a mode set, a wait for a
// key, the screen back from a child). The one place that decides it.
class FrameGate {
  public:
    // Whether a frame is due at host time now_us; when it is, it is taken.
    bool take(std::int64_t now_us, bool force) {
        if (!force && now_us - last_us_ < vga::kFrameUs) return false;
        last_us_ = now_us;
        return true;
    }
    // The next frame is due at once, whenever it is asked for.
    void open() { last_us_ = kLongAgo; }

  private:
    static constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min() / 2;
    std::int64_t last_us_ = kLongAgo;
};

class Display {
  public:
    // Opens the front ends the settings ask for: false (and *error set)
    // when the window they ask for cannot be opened.
    bool start(FrontParts& m, std::string* error);
    // INT 10h 00h has set a mode: in auto, a window opens for graphics and closes for text.
    void mode_set(FrontParts& m, std::uint8_t mode);
    // Present to every front end if a frame is due (or always when forced).
    void present(FrontParts& m, bool force = false);
    void pump(InputEvents& out);
    // A host's window was resized or uncovered: the next frame is due at
    // once, and every front end draws it whole.
    void redraw();
    bool delivers_keys() const;
    void wait_event(std::int64_t timeout_us);
    void console_begin(FrontParts& m);
    void console_bytes(FrontParts& m, std::span<const std::uint8_t> bytes);
    void console_clear();
    bool has_console_front() const { return text_ != nullptr; }
    // A child program shows the screen from now: a window leaves the desktop.
    void suspend();
    // Where the window is, when there is one.
    std::optional<WindowPlace> window_place() const;
    // Where the window opens (a parent's window, handed on).
    void open_window_at(const WindowPlace& place) { handed_place_ = place; }
    // A child program had the screen meanwhile: every front end shows the
    // screen whole, and in auto a window opens or closes as the mode asks.
    void resume(FrontParts& m);
    // The program ends: the front ends are given the last screen and closed.
    void close(FrontParts& m);
    void emergency_restore() noexcept;
    // The screen as it is now (for the screenshots, with or without front ends).
    const ScreenCapture& capture(FrontParts& m);

  private:
    std::unique_ptr<Front> window_;
    std::unique_ptr<Front> text_;
    FrameGate gate_;
    bool window_failed_ = false;
    std::optional<WindowPlace> handed_place_;
    ScreenCapture screen_; // the last capture, brought up to date at each frame
};

} // namespace hostpc
