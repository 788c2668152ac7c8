// The VGA's timing as programs see it: mode 13h's 70 frames a second, the
// vertical retrace (bit 3 of the input status, port 3DAh) the last
// millisecond of each. The front ends are given at most one frame of it.
#pragma once

#include <cstdint>

namespace hostpc::vga {

inline constexpr std::int64_t kFrameUs = 1'000'000 / 70;
inline constexpr std::int64_t kRetraceUs = 1000;

} // namespace hostpc::vga
