// What the BIOS services ask of the machine they run in: the host's turn,
// waits on the machine's clock, and keys as they come from the host.
#pragma once

#include <cstdint>
#include <optional>

namespace hostpc {

class BiosHost {
  public:
    // Take host events, type due scripted keys, present a frame if one is due.
    virtual void poll() = 0;
    // Wait us microseconds of machine time, polling meanwhile.
    virtual void idle_for(std::int64_t us) = 0;
    // The next key word; with wait, wait for one; with take, take it from
    // the buffer (without, it is a look).
    virtual std::optional<std::uint16_t> next_key(bool wait, bool take) = 0;
    // The video mode was set (the front ends show the new mode).
    virtual void video_mode_set(std::uint8_t mode) = 0;
    // The tick count brought up to date in the BIOS data area, as a program
    // polling it reads it (a poll within one tick gives the host its turn).
    virtual std::uint32_t read_ticks() = 0;

  protected:
    ~BiosHost() = default;
};

} // namespace hostpc
