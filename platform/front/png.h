// PNG files as the suite writes them: 8-bit truecolour or 256-colour
// pictures in one IDAT chunk, every row unfiltered, deflated by zlib.
#pragma once

#include <cstdint>
#include <string>

namespace hostpc {

// The bytes of a PNG of width x height pixels. rows holds height rows of
// width pixels, three bytes (red, green, blue) a pixel, or with a palette
// (256 entries of red, green, blue) one index a pixel. level is zlib's
// compression level (0-9, or -1 for its default). Empty when zlib fails.
std::string encode_png(int width, int height, const std::uint8_t* rows, const std::uint8_t* palette,
                       int level);

} // namespace hostpc
