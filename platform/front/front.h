// The front ends: the only code that presents the machine to the host
// (an SDL2 window, the terminal, or nothing) and takes the host's keys.
// They are handed the screen as a capture (front/screen.h) and show it;
// what a person does at the host they hand back as input events, which
// the machine applies: they never read the machine, call into it or end
// the program.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "front/screen.h"
#include "hardware/vga_dac.h"
#include "memory/memory.h"
#include "settings/config.h"

struct HostpcSdlApi;
struct HostpcSdlWindow;

namespace hostpc {

// What a person did at the host, as a front end reports it: a key typed
// (its BIOS key word), the host's Ctrl-Break, the shift state the host's
// keyboard holds now (the BIOS's bits 0-3, 5 and 6), the window closed,
// the window or the terminal resized (or uncovered: to be drawn again),
// the window's display gone (its X server ended or the connection broke).
struct InputEvent {
    enum class Kind { key, ctrl_break, shift_state, close, resize, display_lost };
    Kind kind;
    std::uint16_t value = 0;
    bool operator==(const InputEvent&) const = default;
};
using InputEvents = std::vector<InputEvent>;

// What the display works on: the settings, and the memory image and the
// DAC it captures the screen from for the front ends.
class FrontParts {
  public:
    FrontParts(const Config& config, const Memory& memory, const VgaDac& dac)
        : config(config), memory(memory), dac(dac) {}
    const Config& config;
    const Memory& memory;
    const VgaDac& dac;
};

// Where a window is on the desktop: a program's child opens its window in
// its parent's place.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    bool fullscreen = false;
};

class Front {
  public:
    virtual ~Front() = default;
    // Show the screen as captured.
    virtual void present(const ScreenCapture& screen) = 0;
    // The next present draws the screen whole, new or not, at the host's
    // size as it is then (the host's window was resized or uncovered).
    virtual void redraw() {}
    // The host's events that have come, appended to out in order.
    virtual void pump(InputEvents& /*out*/) {}
    // Whether a key typed by a person can arrive through this front end.
    virtual bool delivers_keys() const { return false; }
    // Block until a host event may be waiting, at most timeout_us.
    virtual void wait_event(std::int64_t timeout_us);
    // The console device is about to write (the screen as the program
    // left it); then the text it wrote (the screen with it), for front
    // ends that pass it on.
    virtual void console_begin(const ScreenCapture&) {}
    virtual void console_bytes(const ScreenCapture&, std::span<const std::uint8_t>) {}
    virtual void console_clear() {}
    // Another program (a child) shows the screen meanwhile, a window in
    // this one's place: a window leaves the desktop until resume.
    virtual void suspend() {}
    // Where the window is; false for a front end that is no window.
    virtual bool place(WindowPlace&) const { return false; }
    // Another program (a child) had the host's screen meanwhile and left
    // the machine's screen as captured: the next frame shows it whole.
    virtual void resume(const ScreenCapture&) {}
    // The program ends with the screen as captured: the host is left
    // showing it as it should stay.
    virtual void end(const ScreenCapture&) {}
    // Put the host back as it was; called from signal handlers, so it may
    // use only async-signal-safe calls.
    virtual void emergency_restore() noexcept {}
};

// An SDL2 window, at place when given; null (and *error set) when no window can be opened.
std::unique_ptr<Front> open_window(const Config& config, std::string* error,
                                   const WindowPlace* place = nullptr);
// The window front end over the SDL plug-in's table and one of its windows,
// which it owns from now (front/sdl_api.h).
std::unique_ptr<Front> window_front(const HostpcSdlApi& api, HostpcSdlWindow* window);
// The terminal that standard output is connected to, showing screen now.
std::unique_ptr<Front> open_terminal(const Config& config, const ScreenCapture& screen);
// The terminal front end on the terminal out (its keys from in, -1 for
// none), whichever descriptors those are.
std::unique_ptr<Front> terminal_front(const Config& config, const ScreenCapture& screen, int out,
                                      int in);

} // namespace hostpc
