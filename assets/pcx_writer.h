// Writing 320 x 200 x 256 PCX files (version 5, run-length encoded, one
// 8-bit plane, the 256-colour palette after the marker 12).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct Picture {
    int width = 320, height = 200;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(320 * 200);
    std::array<std::uint8_t, 768> palette{}; // 8-bit components
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::vector<std::uint8_t> encode_pcx(const Picture& p);
bool write_pcx(const std::string& path, const Picture& p);

} // namespace assets
