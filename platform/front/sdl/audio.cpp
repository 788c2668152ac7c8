// The PC speaker through SDL2 audio: a square wave made in SDL's pull
// callback, from the divisor the main thread last set.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "front/sdl/driver_libraries.h"
#include "front/sdl_api.h"
#include "hardware/speaker.h"

namespace hostpc {
namespace {

class SdlTone {
  public:
    ~SdlTone() {
        if (device_) SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open(std::string* error) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = SDL_GetError();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512; // about 11 ms: a note starts and stops close to its time
        want.callback = &SdlTone::fill;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (!device_) {
            *error = SDL_GetError();
            return false;
        }
        sdl_libraries::keep(sdl_libraries::kAudio);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void set_tone(std::uint32_t divisor) { divisor_.store(divisor); }

  private:
    // The speaker's cone is either pushed out or not: a square wave of
    // fixed amplitude, its phase kept across buffers and tone changes.
    static void fill(void* self_ptr, Uint8* stream, int len) {
        auto* self = static_cast<SdlTone*>(self_ptr);
        auto* out = reinterpret_cast<Sint16*>(stream);
        const int n = len / 2;
        const std::uint32_t divisor = self->divisor_.load();
        if (divisor == 0) {
            for (int i = 0; i < n; ++i)
                out[i] = 0;
            return;
        }
        // Phase in PIT clock cycles: each sample advances it by kPitHz / rate.
        const double step = double(Speaker::kPitHz) / self->spec_.freq;
        double phase = self->phase_;
        for (int i = 0; i < n; ++i) {
            out[i] = phase < divisor / 2.0 ? kAmplitude : -kAmplitude;
            phase += step;
            while (phase >= divisor)
                phase -= divisor;
        }
        self->phase_ = phase;
    }

    static constexpr Sint16 kAmplitude = 6000;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    std::atomic<std::uint32_t> divisor_{0};
    double phase_ = 0; // touched only by the callback
};

} // namespace

namespace {
// Whether a sound device or server is there to be opened. Without one, SDL's
// ALSA back end would fill standard error with the sound library's
// complaints, so HOSTPC_AUDIO=auto leaves the speaker silent instead.
bool audio_present() {
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
        std::error_code ec;
        if (std::filesystem::exists(std::string(run) + "/pulse/native", ec) ||
            std::filesystem::exists(std::string(run) + "/pipewire-0", ec))
            return true;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec))
        if (entry.path().filename().string().rfind("pcm", 0) == 0) return true;
    return false;
}
} // namespace

} // namespace hostpc

struct HostpcSdlTone {
    hostpc::SdlTone tone;
};

namespace hostpc {

// The sound's half of the plug-in's table (front/sdl_api.h).
HostpcSdlTone* open_tone(int required) {
    if (!required && !audio_present()) return nullptr;
    auto t = std::make_unique<HostpcSdlTone>();
    std::string error;
    if (!t->tone.open(&error)) {
        if (required)
            std::fprintf(::stderr, "hostpc: HOSTPC_AUDIO=sdl, but no audio can be opened: %s\n",
                         error.c_str());
        return nullptr;
    }
    return t.release();
}
void close_tone(HostpcSdlTone* t) {
    delete t;
}
void set_tone(HostpcSdlTone* t, std::uint32_t divisor) {
    t->tone.set_tone(divisor);
}

} // namespace hostpc
