// The system libraries SDL2 loads itself for its drivers, as its
// configuration names them (Debian's libSDL2 links most of its drivers'
// libraries and loads PipeWire's and sndio's). SDL unloads them when the
// subsystem that loaded them quits and loads them again for the next one;
// the plug-in keeps them instead, so that a program's next window (a
// return to mode 13h) or sound starts without loading them again, and what
// they keep for the life of the process stays theirs when it ends (the
// leak checker names its owner).
#pragma once

#include <SDL.h>
#include <dlfcn.h>

#include <span>

namespace hostpc::sdl_libraries {

inline constexpr const char* kVideo[] = {
#ifdef SDL_VIDEO_DRIVER_X11_DYNAMIC
    SDL_VIDEO_DRIVER_X11_DYNAMIC,
#endif
#ifdef SDL_VIDEO_DRIVER_X11_DYNAMIC_XEXT
    SDL_VIDEO_DRIVER_X11_DYNAMIC_XEXT,
#endif
#ifdef SDL_VIDEO_DRIVER_X11_DYNAMIC_XRANDR
    SDL_VIDEO_DRIVER_X11_DYNAMIC_XRANDR,
#endif
#ifdef SDL_VIDEO_DRIVER_X11_DYNAMIC_XSS
    SDL_VIDEO_DRIVER_X11_DYNAMIC_XSS,
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC
    SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC,
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_EGL
    SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_EGL,
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_CURSOR
    SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_CURSOR,
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_XKBCOMMON
    SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_XKBCOMMON,
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_LIBDECOR
    SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC_LIBDECOR,
#endif
    nullptr};

inline constexpr const char* kAudio[] = {
#ifdef SDL_AUDIO_DRIVER_PIPEWIRE_DYNAMIC
    SDL_AUDIO_DRIVER_PIPEWIRE_DYNAMIC,
#endif
#ifdef SDL_AUDIO_DRIVER_SNDIO_DYNAMIC
    SDL_AUDIO_DRIVER_SNDIO_DYNAMIC,
#endif
#ifdef SDL_AUDIO_DRIVER_PULSEAUDIO_DYNAMIC
    SDL_AUDIO_DRIVER_PULSEAUDIO_DYNAMIC,
#endif
#ifdef SDL_AUDIO_DRIVER_ALSA_DYNAMIC
    SDL_AUDIO_DRIVER_ALSA_DYNAMIC,
#endif
#ifdef SDL_LIBSAMPLERATE_DYNAMIC
    SDL_LIBSAMPLERATE_DYNAMIC,
#endif
    nullptr};

// Those of the libraries that are loaded now stay loaded for good (with the
// libraries they need); the others are not loaded.
inline void keep(std::span<const char* const> names) {
    for (const char* name : names)
        if (name) dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace hostpc::sdl_libraries
