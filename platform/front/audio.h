// The audio front end: where the PC speaker's square wave is heard.
#pragma once

#include <cstdint>
#include <memory>

namespace hostpc {

class ToneOutput {
  public:
    virtual ~ToneOutput() = default;
    // Play the square wave of PIT divisor `divisor` (1193182 / divisor Hz)
    // from now on; 0 is silence.
    virtual void set_tone(std::uint32_t divisor) = 0;
};

// SDL2 audio; null when no audio device can be opened (reported on standard
// error only when `required`, i.e. HOSTPC_AUDIO=sdl asked for it).
std::unique_ptr<ToneOutput> open_audio(bool required);

} // namespace hostpc
