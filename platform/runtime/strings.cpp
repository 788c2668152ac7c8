// Text and time operations of the classic runtime: stricmp, time.
#include <ctime>

#include "dos/string.h"
#include "dos/time.h"
#include "runtime/machine.h"

namespace dos {

int stricmp(const char* a, const char* b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (;; ++a, ++b) {
        const int ca = lower(static_cast<unsigned char>(*a)),
                  cb = lower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

time_t time(time_t* t) {
    const auto now = static_cast<time_t>(hostpc::dos_clock_us() / 1'000'000);
    if (t) *t = now;
    return now;
}

} // namespace dos

namespace hostpc {

std::int64_t dos_clock_us() {
    // The host's time, moved on by the waits of the virtual clock.
    static const std::int64_t start = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
    }();
    return start + machine().clock.now_us();
}

} // namespace hostpc
