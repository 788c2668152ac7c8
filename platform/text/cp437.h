// Code page 437, the PC's character set, and its mapping to Unicode.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace hostpc::cp437 {
extern const std::array<char32_t, 256> kToUnicode;
// The code of a Unicode character in code page 437, if it has one.
std::optional<std::uint8_t> from_unicode(char32_t cp);
// UTF-8 form of a code (1 to 3 bytes); returns the length.
int to_utf8(std::uint8_t c, char out[4]);
} // namespace hostpc::cp437
