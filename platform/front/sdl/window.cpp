// The window (SDL2) of the plug-in (front/sdl_api.h): the frames it is
// given at 4:3 with sharp scaling, the keys typed into it as the PC's scan
// codes and the characters typed (Ctrl+Pause as Ctrl-Break), Alt+Enter
// for full screen, and the loss of its display.
#include <SDL.h>
#include <SDL_syswm.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "front/sdl/driver_libraries.h"
#include "front/sdl/frames.h"
#include "front/sdl_api.h"
#include "text/utf8.h"

namespace hostpc {
namespace {

// SDL (USB HID) scancodes of the PC/AT keys, by PC scan code.
struct ScanPair {
    SDL_Scancode sdl;
    std::uint8_t pc;
};
constexpr ScanPair kScanMap[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
};

std::uint8_t pc_scan(SDL_Scancode s) {
    for (const ScanPair& p : kScanMap)
        if (p.sdl == s) return p.pc;
    return 0;
}

// The X input method (for dead keys and compose sequences in text input)
// has libX11 parse the locale's Compose table: thousands of lines, 8 to 15
// ms. SDL opens it at its video start, before the window. libX11 reads a cache of the parsed table
// instead when it finds one in ~/.compose-cache (if that directory exists) or in the directory
// XCOMPOSECACHE names, and writes it there otherwise; it keeps no cache for root. Where the user
// has neither, the window keeps one under the user's cache directory: XCOMPOSECACHE is set while
// SDL's video starts, and removed again, so that programs the suite starts see the environment as
// it was.
class ComposeCache {
  public:
    ComposeCache() : set_(use_cache()) {}
    ~ComposeCache() {
        if (set_) unsetenv("XCOMPOSECACHE");
    }
    ComposeCache(const ComposeCache&) = delete;
    ComposeCache& operator=(const ComposeCache&) = delete;

  private:
    static bool use_cache() {
        if (std::getenv("XCOMPOSECACHE") || geteuid() == 0 || getuid() != geteuid() ||
            getgid() != getegid())
            return false;
        const char* home = std::getenv("HOME");
        if (!home || *home != '/') return false;
        struct stat st {};
        if (stat((std::string(home) + "/.compose-cache").c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return false;
        const char* xdg = std::getenv("XDG_CACHE_HOME");
        const std::filesystem::path dir =
            std::filesystem::path(xdg && *xdg == '/' ? xdg : std::string(home) + "/.cache") /
            "hostpc" / "compose";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // libX11 takes only a directory of the user's that no one else can write.
        if (!ec) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        if (ec) return false;
        return setenv("XCOMPOSECACHE", dir.c_str(), 0) == 0;
    }

    bool set_;
};

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

// A window's display went away: SDL's video keeps that connection, and
// no window opens on it again.
bool display_gone = false;

class Window {
  public:
    ~Window() {
        // A display that has gone is left alone: SDL would wait on it for
        // the window's unmapping, which never comes, and closing its
        // connections would end the process.
        if (lost()) {
            forget_connection();
            display_gone = true;
            return;
        }
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(0) == 0) SDL_Quit(); // the last one out closes what SDL keeps open
    }

    bool open(const HostpcSdlPlace* place, std::string* error) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") &&
            !std::getenv("WAYLAND_DISPLAY")) {
            *error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            return false;
        }
        if (display_gone) {
            *error = "the display has gone";
            return false;
        }
        const int init = [] {
            const ComposeCache cache;
            return SDL_InitSubSystem(SDL_INIT_VIDEO);
        }();
        if (init != 0) {
            *error = SDL_GetError();
            return false;
        }
        video_ = true;
        sdl_libraries::keep(sdl_libraries::kVideo);
        // A window needs a display a person can see: not SDL's off-screen
        // or dummy drivers, unless they are asked for by name.
        const std::string_view driver = SDL_GetCurrentVideoDriver();
        if (!std::getenv("SDL_VIDEODRIVER") && driver != "x11" && driver != "wayland") {
            *error = "no display (SDL video driver " + std::string(driver) + ")";
            return false;
        }
        // Created hidden, at its final size: it is shown with its first
        // frame. 640 x 480, the VGA's own 4:3 size: every frame is as large
        // as the window, and a larger first one puts the picture on the
        // screen later (resizing and Alt+Enter give more).
        // A window handed on by the program that started this one opens
        // where that one was, as large, in full screen if it was.
        window_ = SDL_CreateWindow(
            "TESSERA", place ? place->x : SDL_WINDOWPOS_CENTERED,
            place ? place->y : SDL_WINDOWPOS_CENTERED, place ? place->width : kWindowWidth,
            place ? place->height : kWindowHeight,
            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                (place && place->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
        if (!window_) {
            *error = SDL_GetError();
            return false;
        }
        watch_connection();
        // The programs this one starts open their own connection.
        if (x11_fd_ >= 0) ::fcntl(x11_fd_, F_SETFD, ::fcntl(x11_fd_, F_GETFD) | FD_CLOEXEC);
        sdl_frames::choose_renderer();
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            *error = SDL_GetError();
            return false;
        }
        // The VGA's pixels are not square: 320 x 200 and 640 x 400 fill a 4:3 screen.
        SDL_RenderSetLogicalSize(renderer_, 640, 480);
        return true;
    }

    void present(const std::uint32_t* argb, int width, int height) {
        if (lost_) return;
        if (!shown_) {
            if (lost()) return; // SDL would wait for the mapping
            // Mapped now, so that the frame drawn next lands on the screen.
            SDL_ShowWindow(window_);
            shown_ = true;
        }
        if (!texture_ || tex_w_ != width || tex_h_ != height) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, sdl_frames::kTextureFormat,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
            tex_w_ = width;
            tex_h_ = height;
        }
        SDL_UpdateTexture(texture_, nullptr, argb, width * 4);
        // Each frame covers the same area of the window, so the bars beside
        // it (a window not at 4:3) need clearing only when the window's
        // size, and with it the frame buffer, is new: 1.2 MB less to write
        // per frame at 640 x 480.
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        if (out_w != cleared_w_ || out_h != cleared_h_) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            cleared_w_ = out_w;
            cleared_h_ = out_h;
        }
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    void place(HostpcSdlPlace* out) const {
        SDL_GetWindowPosition(window_, &out->x, &out->y);
        SDL_GetWindowSize(window_, &out->width, &out->height);
        out->fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }

    void show(bool shown) {
        if (!shown_) return; // shown with its first frame
        if (lost()) return;  // SDL would wait for the mapping or unmapping
        if (shown)
            SDL_ShowWindow(window_);
        else
            SDL_HideWindow(window_);
    }

    int events(HostpcSdlEvent* out, int max) {
        SDL_Event e;
        while (!lost_ && static_cast<int>(pending_.size()) < max && SDL_PollEvent(&e))
            handle(e);
        // After the events that came before it, once.
        if (lost_ && !lost_reported_) {
            push(HOSTPC_SDL_LOST);
            lost_reported_ = true;
        }
        int n = 0;
        for (; n < max && !pending_.empty(); ++n) {
            out[n] = pending_.front();
            pending_.pop_front();
        }
        return n;
    }

    std::uint8_t shift_state() const {
        const SDL_Keymod mod = SDL_GetModState();
        std::uint8_t f = 0;
        if (mod & KMOD_RSHIFT) f |= 0x01;
        if (mod & KMOD_LSHIFT) f |= 0x02;
        if (mod & KMOD_CTRL) f |= 0x04;
        if (mod & KMOD_ALT) f |= 0x08;
        if (mod & KMOD_NUM) f |= 0x20;
        if (mod & KMOD_CAPS) f |= 0x40;
        return f;
    }

    // Leaves the event for events(). Under X the wait is on the connection
    // itself: SDL's own wait would send the window a wake-up message over a
    // second connection, which the server may take only after the window is
    // gone (a program that ends or leaves mode 13h right after a key), and
    // the error that comes back ends the process. A connection that has
    // broken is an event at once: the loss.
    void wait_event(std::int64_t timeout_us) {
        const int ms = std::max(1, static_cast<int>((timeout_us + 999) / 1000));
        if (x11_fd_ < 0) {
            SDL_WaitEventTimeout(nullptr, ms); // (SDL reports a lost Wayland display as SDL_QUIT)
            return;
        }
        if (lost_) return;
        SDL_PumpEvents(); // what the connection has delivered, into SDL's queue
        if (lost_ || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
        pollfd p{x11_fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) lost_ = true;
    }

  private:
    // The window's X connection, when it is on X: its file descriptor is
    // waited on, and its loss noticed. When the server goes away, Xlib
    // calls its I/O error handlers: by default they end the process at
    // once, from inside whatever call found the loss. Here the handler
    // returns, and the connection's exit handler only records the loss;
    // the call that found it fails, and the window reports the loss as an
    // event. (The I/O error handler is the process's: the plug-in is its
    // only X client.)
    void watch_connection() {
#if defined(SDL_VIDEO_DRIVER_X11)
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            x11_display_ = info.info.x11.display;
            x11_fd_ = ConnectionNumber(x11_display_);
            XSetIOErrorHandler([](Display*) { return 0; });
            XSetIOErrorExitHandler(
                x11_display_,
                [](Display*, void* self) { static_cast<Window*>(self)->lost_ = true; }, this);
        }
#endif
    }
    // The window no longer takes the news of the loss (it is closing, and
    // the lost connection outlives it).
    void forget_connection() {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (x11_display_)
            XSetIOErrorExitHandler(
                x11_display_, [](Display*, void*) {}, nullptr);
#endif
    }
    // Whether the display has gone: the loss recorded, or the connection
    // hung up (its server ended) though Xlib has not read it yet.
    bool lost() {
        if (!lost_ && x11_fd_ >= 0) {
            pollfd p{x11_fd_, 0, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) lost_ = true;
        }
        return lost_;
    }

    void push(int kind, std::uint32_t scan = 0, std::uint32_t mods = 0, std::uint32_t cp = 0) {
        pending_.push_back({kind, scan, mods, cp});
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            push(HOSTPC_SDL_CLOSE);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                push(HOSTPC_SDL_EXPOSED);
            break;
        case SDL_KEYDOWN: {
            const SDL_Keymod mod = static_cast<SDL_Keymod>(e.key.keysym.mod);
            const std::uint8_t scan = pc_scan(e.key.keysym.scancode);
            if (scan == 0x1C && (mod & KMOD_ALT)) { // Alt+Enter
                const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                break;
            }
            if (e.key.keysym.scancode == SDL_SCANCODE_PAUSE && (mod & KMOD_CTRL)) {
                push(HOSTPC_SDL_CTRL_BREAK);
                break;
            }
            if (!scan) break;
            std::uint32_t mods = 0;
            if (mod & KMOD_SHIFT) mods |= HOSTPC_SDL_SHIFT;
            if (mod & KMOD_CTRL) mods |= HOSTPC_SDL_CTRL;
            if (mod & KMOD_ALT) mods |= HOSTPC_SDL_ALT;
            push(HOSTPC_SDL_KEY, scan, mods);
            break;
        }
        case SDL_TEXTINPUT:
            for (std::string_view text = e.text.text; !text.empty();) {
                const utf8::Decoded u = utf8::decode(text);
                if (u.code_point) push(HOSTPC_SDL_TEXT, 0, 0, *u.code_point);
                text.remove_prefix(u.length);
            }
            break;
        default:
            break;
        }
    }

    std::deque<HostpcSdlEvent> pending_;
    bool shown_ = false;
    bool video_ = false; // SDL's video started for this window
    SDL_Window* window_ = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* x11_display_ = nullptr; // the X connection, when on X
#endif
    int x11_fd_ = -1;
    bool lost_ = false, lost_reported_ = false;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int tex_w_ = 0, tex_h_ = 0;
    int cleared_w_ = -1, cleared_h_ = -1;
};

} // namespace

} // namespace hostpc

struct HostpcSdlWindow {
    hostpc::Window window;
};

namespace hostpc {

HostpcSdlWindow* open_window(const HostpcSdlPlace* place, char* error, std::size_t error_size) {
    auto w = std::make_unique<HostpcSdlWindow>();
    std::string why;
    if (!w->window.open(place, &why)) {
        if (error_size) std::snprintf(error, error_size, "%s", why.c_str());
        return nullptr;
    }
    return w.release();
}
void close_window(HostpcSdlWindow* w) {
    delete w;
}
void place(HostpcSdlWindow* w, HostpcSdlPlace* out) {
    w->window.place(out);
}
void show(HostpcSdlWindow* w, int shown) {
    w->window.show(shown != 0);
}
void present(HostpcSdlWindow* w, const std::uint32_t* argb, int width, int height) {
    w->window.present(argb, width, height);
}
int events(HostpcSdlWindow* w, HostpcSdlEvent* out, int max) {
    return w->window.events(out, max);
}
std::uint8_t shift_state(HostpcSdlWindow* w) {
    return w->window.shift_state();
}
void wait_event(HostpcSdlWindow* w, int timeout_ms) {
    w->window.wait_event(static_cast<std::int64_t>(timeout_ms) * 1000);
}

// The sound's half of the table (front/sdl/audio.cpp).
HostpcSdlTone* open_tone(int required);
void close_tone(HostpcSdlTone*);
void set_tone(HostpcSdlTone*, std::uint32_t divisor);

constexpr HostpcSdlApi kApi{open_window, close_window, place,     show,       present, events,
                            shift_state, wait_event,   open_tone, close_tone, set_tone};

} // namespace hostpc

extern "C" __attribute__((visibility("default"))) const HostpcSdlApi* hostpc_sdl_api() {
    return &hostpc::kApi;
}
