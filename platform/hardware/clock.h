// The machine's one clock. Every wait of the platform (delay, the tick
// count, INT 15h 86h, key waits) is measured on it.
//
// Real: host time. Virtual: time stands still until something waits, and a
// wait advances it at once by exactly the time waited, so tests are exact
// and fast.
#pragma once

#include <cstdint>

namespace hostpc {

class Clock {
  public:
    enum class Kind { real, virtual_time };

    explicit Clock(Kind kind);
    Kind kind() const { return kind_; }

    // Microseconds since the machine started.
    std::int64_t now_us() const;
    // Move time to at least t: sleeps on the real clock, jumps on the virtual one.
    void advance_to(std::int64_t t);

    // Microseconds since local midnight at the current time.
    std::int64_t time_of_day_us() const;
    // The BIOS tick count: ticks since midnight at 1193182 / 65536 Hz.
    std::uint32_t bios_ticks() const;
    // Machine time (now_us scale) at which the tick count next changes.
    std::int64_t next_tick_us() const;

    // Tests: set the virtual time of day (microseconds since midnight).
    void set_time_of_day_us(std::int64_t t);

  private:
    Kind kind_;
    std::int64_t start_host_us_; // host monotonic time at start
    std::int64_t day_offset_us_; // time of day at machine time 0
    std::int64_t virtual_now_ = 0;
};

} // namespace hostpc
