// The character patterns of the machine's ROM, made at build time from the
// host's VGA console fonts (code page 437 order).
#pragma once

#include <array>
#include <cstdint>

namespace hostpc::rom {
// 8x8 patterns of characters 0-127, one byte per row, bit 7 leftmost; the
// BIOS keeps them at F000:FA6E.
extern const std::array<std::uint8_t, 128 * 8> kFont8x8;
// 8x16 text-mode font of all 256 characters.
extern const std::array<std::uint8_t, 256 * 16> kFont8x16;
} // namespace hostpc::rom
