// SDL2 is loaded when a window is first asked for, not when a program
// starts. Linked in, SDL2 brings some fifty libraries (X11, Wayland, D-Bus,
// PulseAudio, ...) whose loading costs each program about 10 ms before
// main, and the suite's programs start one another many times in a walk
// (UPDATE runs the interpreter and the archiver once per archive) where no
// window is ever wanted.
//
// Each SDL function the window front end calls is defined here with SDL's
// own declaration, and forwards to the library's function, looked up on
// first use. A new SDL call in the front end shows up as an undefined
// reference at link time: add a line below. Until the library is loaded
// nothing of SDL runs; when it cannot be loaded SDL_InitSubSystem fails and
// SDL_GetError says why, so the window reports it as it reports any SDL
// failure. (SDL's own dynamic API cannot do this: it needs SDL linked in.)
#include <SDL.h>

#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

struct Library {
    void* handle = nullptr;
    std::string error;
};

Library& library() {
    static Library lib;
    static std::once_flag once;
    std::call_once(once, [] {
        lib.handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib.handle) {
            const char* e = ::dlerror();
            lib.error = e ? e : kLibrary;
        }
    });
    return lib;
}

void* symbol(const char* name) {
    Library& lib = library();
    return lib.handle ? ::dlsym(lib.handle, name) : nullptr;
}

} // namespace

// The library's function NAME, or FAIL when it cannot be had.
#define SDL_FORWARD(ret, name, params, args, fail)                                                 \
    extern "C" ret SDLCALL name params {                                                           \
        static const auto f = reinterpret_cast<decltype(&::name)>(symbol(#name));                  \
        if (!f) return fail;                                                                       \
        return f args;                                                                             \
    }

// What SDL says went wrong, or why SDL itself could not be loaded.
extern "C" const char* SDLCALL SDL_GetError(void) {
    static const auto f = reinterpret_cast<decltype(&::SDL_GetError)>(symbol("SDL_GetError"));
    return f ? f() : library().error.c_str();
}

SDL_FORWARD(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)
SDL_FORWARD(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
SDL_FORWARD(void, SDL_QuitSubSystem, (Uint32 flags), (flags), (void)0)
SDL_FORWARD(Uint32, SDL_WasInit, (Uint32 flags), (flags), 0)
SDL_FORWARD(void, SDL_Quit, (void), (), (void)0)
SDL_FORWARD(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)

SDL_FORWARD(SDL_Window*, SDL_CreateWindow,
            (const char* title, int x, int y, int w, int h, Uint32 flags),
            (title, x, y, w, h, flags), nullptr)
SDL_FORWARD(void, SDL_DestroyWindow, (SDL_Window * window), (window), (void)0)
SDL_FORWARD(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)
SDL_FORWARD(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)

SDL_FORWARD(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),
            (window, index, flags), nullptr)
SDL_FORWARD(void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer), (void)0)
SDL_FORWARD(int, SDL_RenderSetLogicalSize, (SDL_Renderer * renderer, int w, int h),
            (renderer, w, h), -1)
SDL_FORWARD(int, SDL_SetRenderDrawColor,
            (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a), (renderer, r, g, b, a),
            -1)
SDL_FORWARD(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1)
SDL_FORWARD(int, SDL_RenderCopy,
            (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* src,
             const SDL_Rect* dst),
            (renderer, texture, src, dst), -1)
SDL_FORWARD(void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer), (void)0)

SDL_FORWARD(SDL_Texture*, SDL_CreateTexture,
            (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
            (renderer, format, access, w, h), nullptr)
SDL_FORWARD(void, SDL_DestroyTexture, (SDL_Texture * texture), (texture), (void)0)
SDL_FORWARD(int, SDL_UpdateTexture,
            (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
            (texture, rect, pixels, pitch), -1)

SDL_FORWARD(int, SDL_PollEvent, (SDL_Event * event), (event), 0)
SDL_FORWARD(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)
SDL_FORWARD(SDL_Keymod, SDL_GetModState, (void), (), KMOD_NONE)
SDL_FORWARD(void, SDL_StartTextInput, (void), (), (void)0)
