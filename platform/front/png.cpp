#include "front/png.h"

#include <cstring>
#include <vector>
#include <zlib.h>

namespace hostpc {
namespace {

void put32(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// A chunk: its length, its type, its data and the CRC of type and data.
void chunk(std::string& out, const char (&type)[5], const void* data, std::size_t size) {
    put32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.append(type, 4);
    if (size) out.append(static_cast<const char*>(data), size);
    const auto* typed = reinterpret_cast<const Bytef*>(out.data() + start);
    put32(out, static_cast<std::uint32_t>(crc32_z(0, typed, size + 4)));
}

} // namespace

std::string encode_png(int width, int height, const std::uint8_t* rows, const std::uint8_t* palette,
                       int level) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t row_bytes = static_cast<std::size_t>(width) * (palette ? 1 : 3);
    // Each row behind its filter byte (0: none).
    std::vector<std::uint8_t> raw((row_bytes + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* to = raw.data() + (row_bytes + 1) * static_cast<std::size_t>(y);
        to[0] = 0;
        std::memcpy(to + 1, rows + row_bytes * static_cast<std::size_t>(y), row_bytes);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), level) !=
        Z_OK)
        return {};

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    // Depth 8; colour type 3 (palette) or 2 (truecolour); deflate; the
    // adaptive filter method; no interlace.
    header += {8, static_cast<char>(palette ? 3 : 2), 0, 0, 0};
    chunk(out, "IHDR", header.data(), header.size());
    if (palette) chunk(out, "PLTE", palette, 256 * 3);
    chunk(out, "IDAT", packed.data(), packed_size);
    chunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace hostpc
