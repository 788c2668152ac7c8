// Emulated speed: runtime calls that a PC of the era spent real time on
// cost machine time here, so that effects made of many such calls (the
// random-pixel dissolve) can be watched instead of being over within one frame.
#include <algorithm>

#include "runtime/machine.h"

namespace hostpc {
namespace {
// Work is paid for in slices of this much machine time, so the host sleeps
// and presents in steps it can keep, not once per call.
constexpr std::int64_t kSliceNs = 1'000'000;
// Lagging behind by more than this means the program waited elsewhere (or
// the host stalled): that time is not worked off again.
constexpr std::int64_t kMostBehindNs = 50'000'000;
} // namespace

void Machine::pace() {
    if (config.speed == 0) return;
    const std::int64_t now_ns = clock.now_us() * 1000;
    // A little lag (a frame being presented, a late wake-up) is made up by
    // running on without sleeping.
    paced_ns_ = std::max(paced_ns_, now_ns - kMostBehindNs) + 1'000'000'000 / config.speed;
    if (paced_ns_ - now_ns >= kSliceNs) idle_until(paced_ns_ / 1000);
}

} // namespace hostpc
