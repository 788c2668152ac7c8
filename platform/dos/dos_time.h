// DOS packed date and time: date in the high 16 bits (year - 1980 << 9 |
// month << 5 | day), time in the low 16 (hour << 11 | minute << 5 |
// second / 2), both in local time. Seconds are kept in steps of two.
#pragma once

#include <cstdint>
#include <ctime>

namespace hostpc::dostime {

enum class OddSecond { round_up, truncate };

// A host time as DOS date and time; times before 1980 become 1980-01-01
// 00:00. An odd second rounds up to the next even one, as archivers store
// times, or is dropped, as a directory entry shows it.
std::uint32_t from_host(std::time_t t, OddSecond odd = OddSecond::round_up);
// The host time of a DOS date and time.
std::time_t to_host(std::uint32_t dos);

inline std::uint16_t date_of(std::uint32_t dos) {
    return static_cast<std::uint16_t>(dos >> 16);
}
inline std::uint16_t time_of(std::uint32_t dos) {
    return static_cast<std::uint16_t>(dos & 0xFFFF);
}

// The archiver's rule: an entry is replaced when its DOS time is earlier
// than the file's (both compared in DOS units, after rounding).
inline bool entry_is_older(std::uint32_t entry_dos, std::time_t file_mtime) {
    return entry_dos < from_host(file_mtime);
}

} // namespace hostpc::dostime
