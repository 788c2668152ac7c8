// Build-time tool: turns the VGA console fonts of the host (PSF files, as
// Debian's console-setup ships them) into the machine's character ROM:
// the 8x8 patterns of characters 0-127 and the 8x16 text-mode font, both in
// code page 437 order, found through each font's Unicode table.
//
//   make_fonts FONT8.psf.gz FONT16.psf.gz OUT.cpp

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "text/utf8.h"

namespace {

struct Psf {
    int height = 0;
    std::vector<std::vector<std::uint8_t>> glyphs;
    std::map<char32_t, int> by_unicode;
};

std::vector<std::uint8_t> read_gz(const char* path) {
    std::vector<std::uint8_t> out;
    gzFile f = gzopen(path, "rb");
    if (!f) return out;
    std::uint8_t chunk[65536];
    int n;
    while ((n = gzread(f, chunk, sizeof chunk)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    gzclose(f);
    return out;
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool parse(const std::vector<std::uint8_t>& d, Psf& psf) {
    std::size_t count, size, pos;
    bool has_table, utf8;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) { // PSF1
        count = (d[2] & 1) ? 512 : 256;
        has_table = (d[2] & 2) != 0;
        size = d[3];
        psf.height = d[3];
        pos = 4;
        utf8 = false;
    } else if (d.size() >= 32 && le32(d.data()) == 0x864AB572u) { // PSF2
        pos = le32(&d[8]);
        has_table = (le32(&d[12]) & 1) != 0;
        count = le32(&d[16]);
        size = le32(&d[20]);
        psf.height = static_cast<int>(le32(&d[24]));
        if (le32(&d[28]) != 8) return false;
        utf8 = true;
    } else {
        return false;
    }
    if (pos + count * size > d.size()) return false;
    for (std::size_t i = 0; i < count; ++i)
        psf.glyphs.emplace_back(d.begin() + pos + i * size, d.begin() + pos + (i + 1) * size);
    pos += count * size;
    if (!has_table) return true;
    for (std::size_t g = 0; g < count && pos < d.size(); ++g) {
        bool in_sequence = false;
        while (pos < d.size()) {
            char32_t cp;
            if (!utf8) {
                if (pos + 1 >= d.size()) return false;
                cp = d[pos] | (d[pos + 1] << 8);
                pos += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE) in_sequence = true;
            } else {
                const std::uint8_t b = d[pos++];
                if (b == 0xFF) break;
                if (b == 0xFE) {
                    in_sequence = true;
                    continue;
                }
                const hostpc::utf8::Decoded u = hostpc::utf8::decode(
                    {reinterpret_cast<const char*>(&d[pos - 1]), d.size() - pos + 1});
                pos += u.length - 1;
                if (!u.code_point) continue; // no character: passed over
                cp = *u.code_point;
            }
            if (!in_sequence && cp != 0xFFFE) psf.by_unicode.emplace(cp, static_cast<int>(g));
        }
    }
    return true;
}

// The glyph of code-page-437 code c: through the Unicode table, else the
// glyph at position c (fonts without a table are in PC order).
const std::vector<std::uint8_t>& glyph_for(const Psf& psf, int c) {
    static const std::vector<std::uint8_t> blank(64, 0);
    if (c == 0) return blank; // NUL is an empty cell
    const auto it = psf.by_unicode.find(hostpc::cp437::kToUnicode[c]);
    if (it != psf.by_unicode.end()) return psf.glyphs[it->second];
    if (psf.by_unicode.empty() && c < static_cast<int>(psf.glyphs.size())) return psf.glyphs[c];
    return blank;
}

void emit(std::ofstream& out, const char* name, const Psf& psf, int chars, int height) {
    out << "const std::array<std::uint8_t, " << chars * height << "> " << name << " = {\n";
    for (int c = 0; c < chars; ++c) {
        const auto& g = glyph_for(psf, c);
        out << "   ";
        for (int row = 0; row < height; ++row) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02X,",
                          row < static_cast<int>(g.size()) ? g[row] : 0);
            out << hex;
        }
        out << '\n';
    }
    out << "};\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_fonts FONT8 FONT16 OUT.cpp\n");
        return 2;
    }
    Psf f8, f16;
    if (!parse(read_gz(argv[1]), f8) || f8.height != 8) {
        std::fprintf(stderr, "make_fonts: %s is not an 8x8 PSF font\n", argv[1]);
        return 1;
    }
    if (!parse(read_gz(argv[2]), f16) || f16.height != 16) {
        std::fprintf(stderr, "make_fonts: %s is not an 8x16 PSF font\n", argv[2]);
        return 1;
    }
    std::ofstream out(argv[3]);
    out << "// Generated at build time from the host's console fonts. Do not edit.\n"
           "#include \"bios/rom_fonts.h\"\n\nnamespace hostpc::rom {\n\n";
    emit(out, "kFont8x8", f8, 128, 8);
    emit(out, "kFont8x16", f16, 256, 16);
    out << "\n} // namespace hostpc::rom\n";
    return out ? 0 : 1;
}
