// The window and the speaker's sound through SDL2, in a plug-in
// (hostpc-sdl.so, front/sdl/): its interface is a plain C table of
// functions over plain data. The program hands it frames of pixels and
// tones; it hands back the host's events. It takes nothing from the
// program that loads it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct HostpcSdlWindow;
struct HostpcSdlTone;

// What the window reports, in the PC's terms where it has them.
enum HostpcSdlEventKind {
    HOSTPC_SDL_KEY = 1,        // a key went down: scan (the PC's scan code), mods
    HOSTPC_SDL_TEXT = 2,       // a character typed: code point (Unicode)
    HOSTPC_SDL_CTRL_BREAK = 3, // Ctrl+Pause, the PC's Ctrl-Break
    HOSTPC_SDL_CLOSE = 4,      // the window was closed
    HOSTPC_SDL_EXPOSED = 5,    // the window must be drawn again (shown, resized)
    HOSTPC_SDL_LOST = 6,       // the window's display has gone (its connection broke)
};
// Modifiers of a key, as keys::Modifier counts them.
enum HostpcSdlMods { HOSTPC_SDL_SHIFT = 1, HOSTPC_SDL_CTRL = 2, HOSTPC_SDL_ALT = 4 };

struct HostpcSdlEvent {
    int kind;
    std::uint32_t scan;       // HOSTPC_SDL_KEY: 0 for a key the PC has not
    std::uint32_t mods;       // HOSTPC_SDL_KEY
    std::uint32_t code_point; // HOSTPC_SDL_TEXT
};

// Where a window is on the desktop: its position and size, and whether it
// fills the screen.
struct HostpcSdlPlace {
    int x, y, width, height;
    int fullscreen;
};

struct HostpcSdlApi {
    // A window, hidden until its first frame, at place (null: centred, at
    // the VGA's 640 x 480); null, with a reason in error (error_size bytes
    // at most), when none can be opened. The window's connection to the
    // display is not inherited by programs started later.
    HostpcSdlWindow* (*open_window)(const HostpcSdlPlace* place, char* error,
                                    std::size_t error_size);
    void (*close_window)(HostpcSdlWindow*);
    // Where the window is now.
    void (*place)(HostpcSdlWindow*, HostpcSdlPlace* out);
    // Takes the window off the desktop (0) while another program shows
    // the screen in its place, and puts it back (1).
    void (*show)(HostpcSdlWindow*, int shown);
    // Shows a frame of width x height pixels, 0xAARRGGBB row by row, over
    // the window's 4:3 area.
    void (*present)(HostpcSdlWindow*, const std::uint32_t* argb, int width, int height);
    // Up to max events that have come, in order; their number. Once the
    // display has gone, the window reports HOSTPC_SDL_LOST and shows
    // nothing more; closing it is still called for.
    int (*events)(HostpcSdlWindow*, HostpcSdlEvent* out, int max);
    // The shift state as the BIOS keeps it (bit 0 right Shift, 1 left
    // Shift, 2 Ctrl, 3 Alt, 5 Num Lock, 6 Caps Lock).
    std::uint8_t (*shift_state)(HostpcSdlWindow*);
    // Blocks until an event may have come, at most timeout_ms.
    void (*wait_event)(HostpcSdlWindow*, int timeout_ms);

    // The speaker's output; null when no sound device can be opened (said
    // on standard error when required).
    HostpcSdlTone* (*open_tone)(int required);
    void (*close_tone)(HostpcSdlTone*);
    // The timer's divisor of the square wave (1193182 Hz / frequency); 0 is silence.
    void (*set_tone)(HostpcSdlTone*, std::uint32_t divisor);
};

// The plug-in's one entry point.
const HostpcSdlApi* hostpc_sdl_api();
}
