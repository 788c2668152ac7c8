#include "dos/dos_time.h"

namespace hostpc::dostime {
namespace {

std::uint32_t local(std::time_t even) {
    std::tm tm{};
    if (!localtime_r(&even, &tm) || tm.tm_year < 80) return (1u << 5 | 1u) << 16;
    if (tm.tm_year > 80 + 127) tm.tm_year = 80 + 127;
    const auto date =
        static_cast<std::uint32_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    const auto time = static_cast<std::uint32_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

} // namespace

std::uint32_t from_host(std::time_t t, OddSecond odd) {
    const std::time_t even = odd == OddSecond::round_up ? t + (t & 1) : t;
    // The host's zone is read once a process (nothing sets TZ while it
    // runs), so a time converts as it did the time before: a directory's
    // own time comes again for its entry, its "." and its "..".
    thread_local struct {
        bool known = false;
        std::time_t time = 0;
        std::uint32_t dos = 0;
    } last;
    if (!last.known || last.time != even) last = {true, even, local(even)};
    return last.dos;
}

std::time_t to_host(std::uint32_t dos) {
    std::tm tm{};
    const std::uint16_t date = date_of(dos), time = time_of(dos);
    tm.tm_year = (date >> 9) + 80;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace hostpc::dostime
