// How the window hands its frames to SDL: the renderer and the texture
// format, shared by the window and the benchmark that times a frame.
#pragma once

#include <SDL.h>

namespace hostpc::sdl_frames {

// Opaque, in the window's own pixel format (the frame's alpha byte is
// ignored): the software renderer then scales a frame with a plain
// nearest-neighbour copy rather than blending each pixel.
inline constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_RGB888;

// SDL's software renderer starts at once and scales a 320 x 200 frame in
// well under a millisecond; frames are only sent when the screen changed.
// SDL_RENDER_DRIVER still picks another renderer. For the renderer created
// next.
inline void choose_renderer() {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

} // namespace hostpc::sdl_frames
