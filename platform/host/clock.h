// The host's monotonic clock, which every measure of time passing on the
// host is taken from: the machine's real clock, the front ends' frames and
// the terminal's waits for its answers. Async-signal-safe.
#pragma once

#include <cstdint>
#include <ctime>

namespace hostpc::host_clock {

// Microseconds on the host's monotonic clock (from an arbitrary start).
inline std::int64_t monotonic_us() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1'000'000 + ts.tv_nsec / 1000;
}

} // namespace hostpc::host_clock
