// time() of the classic runtime: seconds since 1 January 1970, 32 bits.
#pragma once

#include <cstdint>

namespace dos {
using time_t = std::int32_t;
// The machine's present time; also stored in *t when t is not null.
time_t time(time_t* t);
// Timer ticks (18.2 a second, CLK_TCK) since the machine started, as the
// classic runtime's clock() counts them. A program polling it lets the
// machine idle, as a poll of the tick count does.
inline constexpr double CLK_TCK = 1193182.0 / 65536.0;
long clock();
} // namespace dos
