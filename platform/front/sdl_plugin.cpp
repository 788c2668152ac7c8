// The window and the speaker's sound come from a plug-in (hostpc-sdl.so,
// beside the suite's helper programs) that is loaded the first time a
// program opens a window or sounds a tone. A program that never shows
// graphics or sound -- most of the suite -- starts without SDL2 and the
// libraries it loads, and stays small.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/env.h"
#include "front/audio.h"
#include "front/front.h"

namespace hostpc {
namespace {

// The plug-in named by HOSTPC_SDL_PLUGIN, else the suite's own.
void* plugin(const std::string& named, std::string* error) {
    static void* handle = nullptr;
    static std::string load_error;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string path =
            !named.empty() ? named : std::string(dosenv::programs_dir()) + "/hostpc-sdl.so";
        // Lazy binding: of the functions the plug-in imports (with the
        // system's shared libSDL2, tens of thousands, with its libraries') a
        // window calls a few hundred; resolving them as they are first called
        // saves up to a few milliseconds of the window's start.
        handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) load_error = dlerror();
    }
    if (!handle && error) *error = "cannot load the SDL plug-in: " + load_error;
    return handle;
}

template <class Fn> Fn* entry(const Config& config, const char* name, std::string* error) {
    void* h = plugin(config.sdl_plugin, error);
    if (!h) return nullptr;
    void* sym = dlsym(h, name);
    if (!sym && error) *error = std::string("the SDL plug-in lacks ") + name;
    return reinterpret_cast<Fn*>(sym);
}

} // namespace

std::unique_ptr<Front> open_window(FrontParts& m, std::string* error) {
    using OpenWindow = Front*(FrontParts*, std::string*);
    auto* open = entry<OpenWindow>(m.config, "hostpc_sdl_open_window", error);
    return std::unique_ptr<Front>(open ? open(&m, error)
                                       : nullptr); // the plug-in hands over ownership
}

std::unique_ptr<ToneOutput> open_audio(const Config& config, bool required) {
    using OpenAudio = ToneOutput*(bool);
    std::string error;
    auto* open = entry<OpenAudio>(config, "hostpc_sdl_open_audio", &error);
    if (!open) {
        if (required) std::fprintf(::stderr, "hostpc: HOSTPC_AUDIO=sdl, but %s\n", error.c_str());
        return nullptr;
    }
    return std::unique_ptr<ToneOutput>(open(required));
}

void HostTone::set_tone(std::uint32_t divisor) {
    if (divisor && !output_ && !failed_) {
        output_ = open_audio(config_, required_);
        failed_ = !output_;
    }
    if (output_) output_->set_tone(divisor);
}

std::unique_ptr<ToneOutput> tone_output(const Config& config) {
    if (config.audio == AudioFrontKind::none) return std::make_unique<SilentTone>();
    return std::make_unique<HostTone>(config, config.audio == AudioFrontKind::sdl);
}

} // namespace hostpc
