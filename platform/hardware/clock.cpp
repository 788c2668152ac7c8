#include "hardware/clock.h"

#include <ctime>
#include <time.h>

#include "host/clock.h"
#include "memory/memory_map.h"

namespace hostpc {
namespace {
constexpr std::int64_t kDayUs = 86'400'000'000;
// The PIT's 1193182 Hz input divided by 65536: ticks per second.
constexpr std::int64_t kPitHz = 1'193'182;

std::int64_t local_time_of_day_us() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * std::int64_t{1'000'000} +
           ts.tv_nsec / 1000;
}
} // namespace

Clock::Clock(Kind kind)
    : kind_(kind), start_host_us_(host_clock::monotonic_us()),
      day_offset_us_(local_time_of_day_us()) {}

std::int64_t Clock::now_us() const {
    return kind_ == Kind::real ? host_clock::monotonic_us() - start_host_us_ : virtual_now_;
}

void Clock::advance_to(std::int64_t t) {
    if (kind_ == Kind::virtual_time) {
        if (t > virtual_now_) virtual_now_ = t;
        return;
    }
    for (std::int64_t now = now_us(); now < t; now = now_us()) {
        const std::int64_t left = t - now;
        timespec ts{static_cast<time_t>(left / 1'000'000),
                    static_cast<long>(left % 1'000'000) * 1000};
        nanosleep(&ts, nullptr);
    }
}

std::int64_t Clock::time_of_day_us() const {
    return (day_offset_us_ + now_us()) % kDayUs;
}

std::uint32_t Clock::bios_ticks() const {
    const std::int64_t ticks = time_of_day_us() * kPitHz / (std::int64_t{65536} * 1'000'000);
    return static_cast<std::uint32_t>(ticks % memory_map::kTicksPerDay);
}

std::int64_t Clock::next_tick_us() const {
    const std::int64_t tod = time_of_day_us();
    const std::int64_t ticks = tod * kPitHz / (std::int64_t{65536} * 1'000'000);
    // First microsecond at which the tick count exceeds the present one.
    const std::int64_t next_tod = ((ticks + 1) * 65536 * 1'000'000 + kPitHz - 1) / kPitHz;
    return now_us() + (next_tod - tod);
}

void Clock::set_time_of_day_us(std::int64_t t) {
    day_offset_us_ = ((t - now_us()) % kDayUs + kDayUs) % kDayUs;
}

} // namespace hostpc
