// The audio front end: where the PC speaker's square wave is heard.
#pragma once

#include <cstdint>
#include <memory>

#include "hardware/tone_output.h"
#include "settings/config.h"

namespace hostpc {

// SDL2 audio; null when no audio device can be opened (reported on standard
// error only when `required`, i.e. HOSTPC_AUDIO=sdl asked for it).
std::unique_ptr<ToneOutput> open_audio(const Config& config, bool required);

// The host's sound, opened at the first tone (a program that never sounds
// one never loads the audio libraries); silent if it cannot be opened.
class HostTone final : public ToneOutput {
  public:
    HostTone(const Config& config, bool required) : config_(config), required_(required) {}
    void set_tone(std::uint32_t divisor) override;

  private:
    const Config& config_;
    bool required_;
    std::unique_ptr<ToneOutput> output_;
    bool failed_ = false;
};

// The tone output the settings ask for (HOSTPC_AUDIO).
std::unique_ptr<ToneOutput> tone_output(const Config& config);

} // namespace hostpc
