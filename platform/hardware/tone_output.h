// Where the PC speaker's square wave goes: the machine hands the speaker
// one (the host's sound, or silence); the device knows nothing of the host.
#pragma once

#include <cstdint>

namespace hostpc {

class ToneOutput {
  public:
    virtual ~ToneOutput() = default;
    // Play the square wave of PIT divisor `divisor` (1193182 / divisor Hz)
    // from now on; 0 is silence.
    virtual void set_tone(std::uint32_t divisor) = 0;
};

// Silence: tones are recorded by the speaker but heard nowhere.
class SilentTone final : public ToneOutput {
  public:
    void set_tone(std::uint32_t) override {}
};

} // namespace hostpc
