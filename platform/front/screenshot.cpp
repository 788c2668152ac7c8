#include "front/screenshot.h"

#include <cstdint>
#include <vector>
#include <zlib.h>

#include "front/png.h"
#include "host/files.h"

namespace hostpc {

bool write_png(const std::string& path, const Frame& frame) {
    std::vector<std::uint8_t> rgb(frame.argb.size() * 3);
    for (std::size_t i = 0; i < frame.argb.size(); ++i) {
        const std::uint32_t p = frame.argb[i];
        rgb[i * 3] = static_cast<std::uint8_t>(p >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(p);
    }
    const std::string bytes =
        encode_png(frame.width, frame.height, rgb.data(), nullptr, Z_DEFAULT_COMPRESSION);
    return !bytes.empty() && host_files::write(path, bytes, "the screenshot");
}

} // namespace hostpc
