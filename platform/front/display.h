// Which front ends show the machine, and when they are given a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "front/front.h"
#include "hardware/vga.h"
#include "settings/config.h"

namespace hostpc {

class Display {
  public:
    // Opens the front ends the settings ask for: false (and *error set)
    // when the window they ask for cannot be opened.
    bool start(FrontParts& m, std::string* error);
    // INT 10h 00h has set a mode: in auto, a window opens for graphics and closes for text.
    void mode_set(FrontParts& m, std::uint8_t mode);
    // Present to every front end if a frame is due (or always when forced).
    void present(FrontParts& m, bool force = false);
    void pump(FrontParts& m, InputEvents& out);
    bool delivers_keys() const;
    void wait_event(std::int64_t timeout_us);
    void console_begin(FrontParts& m);
    void console_bytes(std::span<const std::uint8_t> bytes);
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
    void close();
    void emergency_restore() noexcept;

  private:
    std::unique_ptr<Front> window_;
    std::unique_ptr<Front> text_;
    std::int64_t last_present_us_ = -vga::kFrameUs;
    bool window_failed_ = false;
    std::optional<WindowPlace> handed_place_;
};

} // namespace hostpc
