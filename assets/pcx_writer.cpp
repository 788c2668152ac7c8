/*
 * Builds a whole PCX file in memory, then writes it out in one call. The header comes first, then
 * the run-length coded rows, then the marker and palette.
 */
#include "pcx_writer.h"

#include <fstream>

namespace assets {

std::vector<std::uint8_t> encode_pcx(const Picture& p) {
    std::vector<std::uint8_t> out(128, 0);
    // Low byte first: 319 is stored as 3F 01.
    auto put16 = [&out](int at, int v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    out[0] = 10; // ZSoft
    out[1] = 5;  // version 3.0 and later: 256-colour palette
    out[2] = 1;  // run-length encoding
    out[3] = 8;  // bits per pixel
    // The far corner is inclusive, hence the minus one.
    put16(8, p.width - 1);
    put16(10, p.height - 1);
    put16(12, 320);
    put16(14, 200);
    out[65] = 1;                        // planes
    put16(66, p.width + (p.width & 1)); // bytes per line (even)
    put16(68, 1);                       // colour palette
    const int stride = p.width + (p.width & 1);
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t* row = &p.pixels[static_cast<std::size_t>(y) * p.width];
        // Runs restart with each row and so never cross a row end; an odd width gets one zero byte
        // of padding.
        for (int x = 0; x < stride;) {
            const std::uint8_t v = x < p.width ? row[x] : 0;
            int run = 1;
            while (x + run < stride && run < 63 && (x + run < p.width ? row[x + run] : 0) == v)
                ++run;
            // A count byte has its top two bits set, leaving six for a run of up to 63. A lone 200
            // would read as a count, so it becomes 193, 200.
            if (run > 1 || v >= 192) out.push_back(static_cast<std::uint8_t>(192 + run));
            out.push_back(v);
            x += run;
        }
    }
    out.push_back(12);
    out.insert(out.end(), p.palette.begin(), p.palette.end());
    return out;
}

bool write_pcx(const std::string& path, const Picture& p) {
    const auto bytes = encode_pcx(p);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

} // namespace assets
