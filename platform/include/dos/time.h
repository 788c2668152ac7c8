// time() of the classic runtime: seconds since 1 January 1970, 32 bits.
#pragma once

#include <cstdint>

namespace dos {
using time_t = std::int32_t;
// The machine's present time; also stored in *t when t is not null.
time_t time(time_t* t);
} // namespace dos
