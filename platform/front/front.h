// The front ends: the only code that presents the machine to the host
// (an SDL2 window, the terminal, or nothing) and takes the host's keys.
// They read the memory image and the DAC; they never change the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "bios/keyboard.h"
#include "hardware/vga_dac.h"
#include "memory/memory.h"
#include "settings/config.h"

namespace hostpc {

// What the front ends ask of the machine they show: a key typed on the
// host, the host's Ctrl-Break, the end of the program (the window closed).
class FrontHost {
  public:
    virtual void type(std::uint16_t word) = 0;
    virtual void ctrl_break() = 0;
    virtual void shutdown() = 0;

  protected:
    ~FrontHost() = default;
};

// What the front ends work on: the settings, the memory image and the DAC
// they show, the key buffer's shift state, and the host they type into.
class FrontParts {
  public:
    FrontParts(const Config& config, Memory& memory, VgaDac& dac, KeyboardBuffer& keyboard,
               FrontHost& host)
        : config(config), memory(memory), dac(dac), keyboard(keyboard), host_(host) {}
    const Config& config;
    Memory& memory;
    VgaDac& dac;
    KeyboardBuffer& keyboard;
    void type(std::uint16_t word) { host_.type(word); }
    void ctrl_break() { host_.ctrl_break(); }
    void shutdown() { host_.shutdown(); }

  private:
    FrontHost& host_;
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
    // Show the screen as the memory image and the DAC hold it now.
    virtual void present(FrontParts& m) = 0;
    // Take pending host events: keys into the BIOS buffer, the shift state,
    // a request to quit.
    virtual void pump(FrontParts&) {}
    // Whether a key typed by a person can arrive through this front end.
    virtual bool delivers_keys() const { return false; }
    // Block until a host event may be waiting, at most timeout_us.
    virtual void wait_event(std::int64_t timeout_us);
    // The console device is about to write (the screen is as the program
    // left it); then the text it wrote, for front ends that pass it on.
    virtual void console_begin(FrontParts&) {}
    virtual void console_bytes(std::span<const std::uint8_t>) {}
    virtual void console_clear() {}
    // Another program (a child) shows the screen meanwhile, a window in
    // this one's place: a window leaves the desktop until resume.
    virtual void suspend() {}
    // Where the window is; false for a front end that is no window.
    virtual bool place(WindowPlace&) const { return false; }
    // Another program (a child) had the host's screen meanwhile and left
    // the machine's screen as it is now: the next frame shows it whole.
    virtual void resume(FrontParts&) {}
    // Put the host back as it was; called from signal handlers, so it may
    // use only async-signal-safe calls.
    virtual void emergency_restore() noexcept {}
};

// An SDL2 window, at place when given; null (and *error set) when no window can be opened.
std::unique_ptr<Front> open_window(FrontParts& m, std::string* error,
                                   const WindowPlace* place = nullptr);
// The terminal that standard output is connected to.
std::unique_ptr<Front> open_terminal(FrontParts& m);

} // namespace hostpc
