// INT 10h, the video BIOS: modes 03h (80 x 25 colour text) and 13h
// (320 x 200 x 256), the cursor, characters, pixels and teletype output.
#include <cstring>

#include "bios/bios.h"
#include "bios/bios_host.h"
#include "bios/keyboard.h"
#include "bios/rom_fonts.h"
#include "hardware/vga_dac.h"
#include "memory/memory.h"
#include "memory/memory_map.h"

namespace hostpc::bios {

using namespace memory_map;

namespace {

std::uint8_t& bda(BiosParts& m, std::uint16_t off) {
    return *m.memory.at(kBdaSeg, off);
}

bool graphics(BiosParts& m) {
    return bda(m, kBdaVideoMode) == 0x13;
}

struct Cursor {
    std::uint8_t col, row;
};
Cursor cursor(BiosParts& m, int page) {
    return {bda(m, kBdaCursorPos + 2 * (page & 7)), bda(m, kBdaCursorPos + 2 * (page & 7) + 1)};
}
void set_cursor(BiosParts& m, int page, Cursor c) {
    bda(m, kBdaCursorPos + 2 * (page & 7)) = c.col;
    bda(m, kBdaCursorPos + 2 * (page & 7) + 1) = c.row;
}

int columns(BiosParts& m) {
    return bda(m, kBdaColumns) ? bda(m, kBdaColumns) : 80;
}
int rows(BiosParts& m) {
    return bda(m, kBdaRows) + 1;
}

std::uint8_t* text_cell(BiosParts& m, int page, int row, int col) {
    const std::uint16_t page_size = m.memory.read16(kBdaSeg, kBdaPageSize);
    return m.memory.at(kTextSeg,
                       static_cast<std::uint16_t>(page * page_size + (row * columns(m) + col) * 2));
}

// Draw an 8x8 character in mode 13h at a text cell (40 x 25 cells).
void draw_graphics_char(BiosParts& m, int row, int col, std::uint8_t ch, std::uint8_t colour) {
    const bool xor_mode = colour & 0x80;
    for (int y = 0; y < 8; ++y) {
        const std::uint8_t bits = ch < 128 ? rom::kFont8x8[ch * 8 + y] : 0;
        for (int x = 0; x < 8; ++x) {
            const int px = col * 8 + x, py = row * 8 + y;
            if (px >= 320 || py >= 200) continue;
            std::uint8_t* p = m.memory.at(kVgaSeg, static_cast<std::uint16_t>(py * 320 + px));
            const bool on = bits & (0x80 >> x);
            if (xor_mode) {
                if (on) *p ^= colour & 0x7F;
            } else {
                *p = on ? colour : 0;
            }
        }
    }
}

void write_char(BiosParts& m, int page, std::uint8_t ch, std::uint8_t attr, std::uint16_t count,
                bool with_attr) {
    Cursor c = cursor(m, page);
    int col = c.col, row = c.row;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (row >= rows(m)) break;
        if (graphics(m)) {
            draw_graphics_char(m, row, col, ch, attr);
        } else {
            std::uint8_t* cell = text_cell(m, page, row, col);
            cell[0] = ch;
            if (with_attr) cell[1] = attr;
        }
        if (++col >= columns(m)) {
            col = 0;
            ++row;
        }
    }
}

void scroll(BiosParts& m, bool up, int lines, std::uint8_t attr, int top, int left, int bottom,
            int right) {
    if (graphics(m)) {
        // Mode 13h: 8 pixel rows per text line, 40 x 25 cells.
        const int height = bottom - top + 1;
        if (lines <= 0 || lines > height) lines = height;
        for (int r = 0; r < height; ++r) {
            const int dst = up ? top + r : bottom - r;
            const int src = up ? dst + lines : dst - lines;
            for (int y = 0; y < 8; ++y) {
                const int dy = dst * 8 + y;
                if (dy >= 200) continue;
                std::uint8_t* d =
                    m.memory.at(kVgaSeg, static_cast<std::uint16_t>(dy * 320 + left * 8));
                const int width = std::min(320, (right + 1) * 8) - left * 8;
                if (width <= 0) continue;
                if (r < height - lines && src * 8 + y < 200)
                    std::memmove(d,
                                 m.memory.at(kVgaSeg, static_cast<std::uint16_t>(
                                                          (src * 8 + y) * 320 + left * 8)),
                                 width);
                else
                    std::memset(d, attr, width);
            }
        }
        return;
    }
    bottom = std::min(bottom, rows(m) - 1);
    right = std::min(right, columns(m) - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height; // 0 clears the window
    const int page = bda(m, kBdaActivePage);
    for (int r = 0; r < height; ++r) {
        const int dst = up ? top + r : bottom - r;
        const int src = up ? dst + lines : dst - lines;
        for (int col = left; col <= right; ++col) {
            std::uint8_t* d = text_cell(m, page, dst, col);
            if (r < height - lines) {
                const std::uint8_t* s = text_cell(m, page, src, col);
                d[0] = s[0];
                d[1] = s[1];
            } else {
                d[0] = ' ';
                d[1] = attr;
            }
        }
    }
}

} // namespace

std::uint8_t video_mode(const Memory& memory) {
    return *memory.at(kBdaSeg, kBdaVideoMode);
}

void set_video_mode(BiosParts& m, std::uint8_t al) {
    const bool keep_memory = al & 0x80;
    const std::uint8_t mode = al & 0x7F;
    if (mode == 0x13) {
        bda(m, kBdaVideoMode) = 0x13;
        bda(m, kBdaColumns) = 40;
        m.memory.write16(kBdaSeg, kBdaPageSize, 0);
        bda(m, kBdaRows) = 24;
        bda(m, kBdaCharHeight) = 8;
        if (!keep_memory) std::memset(m.memory.at(kVgaSeg, 0), 0, 0x10000);
        load_default_palette_256(m.dac);
    } else {
        // Every other mode is shown as the 80 x 25 colour text mode 03h.
        bda(m, kBdaVideoMode) = 0x03;
        bda(m, kBdaColumns) = 80;
        m.memory.write16(kBdaSeg, kBdaPageSize, 0x1000);
        bda(m, kBdaRows) = 24;
        bda(m, kBdaCharHeight) = 16;
        bda(m, kBdaModeControl) = 0x29; // blink on
        if (!keep_memory) {
            // Blanks in light grey on black, all eight pages (B800:0000-7FFF).
            std::uint8_t* text = m.memory.at(kTextSeg, 0);
            for (std::size_t i = 0; i < 0x8000; i += 2) {
                text[i] = 0x20;
                text[i + 1] = 0x07;
            }
        }
        load_default_palette_text(m.dac);
    }
    for (int page = 0; page < 8; ++page)
        set_cursor(m, page, {0, 0});
    bda(m, kBdaActivePage) = 0;
    m.host.video_mode_set(bda(m, kBdaVideoMode));
}

void teletype(BiosParts& m, std::uint8_t ch, int page, std::uint8_t graphics_colour,
              int text_attr) {
    Cursor c = cursor(m, page);
    int col = c.col, row = c.row;
    switch (ch) {
    case 0x07: // bell: the console front end may sound it
        return;
    case 0x08:
        if (col > 0) --col;
        break;
    case 0x0A:
        ++row;
        break;
    case 0x0D:
        col = 0;
        break;
    default:
        if (graphics(m))
            draw_graphics_char(m, row, col, ch, graphics_colour);
        else {
            std::uint8_t* cell = text_cell(m, page, row, col);
            cell[0] = ch;
            if (text_attr >= 0) cell[1] = static_cast<std::uint8_t>(text_attr);
        }
        if (++col >= columns(m)) {
            col = 0;
            ++row;
        }
    }
    if (row >= rows(m)) {
        // The new line takes the attribute of the cell at the cursor.
        const std::uint8_t attr =
            graphics(m)      ? 0
            : text_attr >= 0 ? static_cast<std::uint8_t>(text_attr)
                             : text_cell(m, page, rows(m) - 1, std::min(col, columns(m) - 1))[1];
        scroll(m, true, 1, attr, 0, 0, rows(m) - 1, columns(m) - 1);
        row = rows(m) - 1;
    }
    set_cursor(m, page, {static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)});
}

bool int10_video(BiosParts& m, dos::REGS& r) {
    const int page = r.h.bh & 7;
    switch (r.h.ah) {
    case 0x00:
        set_video_mode(m, r.h.al);
        break;
    case 0x01: // cursor shape: CH start line (bit 5 hides), CL end line
        bda(m, kBdaCursorShape) = r.h.cl;
        bda(m, kBdaCursorShape + 1) = r.h.ch;
        break;
    case 0x02:
        set_cursor(m, page, {r.h.dl, r.h.dh});
        break;
    case 0x03: {
        const Cursor c = cursor(m, page);
        r.h.dl = c.col;
        r.h.dh = c.row;
        r.h.cl = bda(m, kBdaCursorShape);
        r.h.ch = bda(m, kBdaCursorShape + 1);
        break;
    }
    case 0x05:
        bda(m, kBdaActivePage) = r.h.al & 7;
        break;
    case 0x06:
    case 0x07:
        scroll(m, r.h.ah == 0x06, r.h.al, r.h.bh, r.h.ch, r.h.cl, r.h.dh, r.h.dl);
        break;
    case 0x08: {
        const Cursor c = cursor(m, page);
        const std::uint8_t* cell = text_cell(m, page, c.row, c.col);
        r.h.al = cell[0];
        r.h.ah = cell[1];
        break;
    }
    case 0x09:
    case 0x0A:
        write_char(m, page, r.h.al, r.h.bl, r.x.cx, r.h.ah == 0x09);
        break;
    case 0x0C: // write a pixel: AL colour, CX column, DX row (mode 13h; a text mode has none)
        if (graphics(m))
            *m.memory.at(kVgaSeg, static_cast<std::uint16_t>(r.x.dx * 320u + r.x.cx)) = r.h.al;
        break;
    case 0x0D: // read a pixel into AL (mode 13h; a text mode leaves AL as it was)
        if (graphics(m))
            r.h.al = *m.memory.at(kVgaSeg, static_cast<std::uint16_t>(r.x.dx * 320u + r.x.cx));
        break;
    case 0x0E:
        teletype(m, r.h.al, bda(m, kBdaActivePage), r.h.bl);
        break;
    case 0x0F:
        r.h.al = bda(m, kBdaVideoMode);
        r.h.ah = static_cast<std::uint8_t>(columns(m));
        r.h.bh = bda(m, kBdaActivePage);
        break;
    case 0x10:
        switch (r.h.al) {
        case 0x03: // blink (BL = 1) or bright backgrounds (BL = 0)
            bda(m, kBdaModeControl) =
                static_cast<std::uint8_t>((bda(m, kBdaModeControl) & ~0x20) | (r.h.bl ? 0x20 : 0));
            break;
        case 0x10:
            m.dac.set_entry(r.x.bx, {r.h.dh, r.h.ch, r.h.cl});
            break;
        case 0x15: {
            const auto& e = m.dac.entry(r.x.bx);
            r.h.dh = e.r;
            r.h.ch = e.g;
            r.h.cl = e.b;
            break;
        }
        default:
            return false;
        }
        break;
    default:
        return false;
    }
    return true;
}

void power_on(BiosParts& m) {
    m.keyboard.reset();
    std::memcpy(m.memory.at(kRomSeg, kRomFontOff), rom::kFont8x8.data(), rom::kFont8x8.size());
    m.memory.write16(kBdaSeg, kBdaCrtcBase, 0x3D4);
    m.memory.write16(kBdaSeg, kBdaEquipment, kEquipment);
    m.memory.write16(kBdaSeg, kBdaMemoryKb, kConventionalKb);
    set_video_mode(m, 0x03);
    // The cursor shape of mode 03h in CGA terms: lines 6 to 7 of an 8-line cell.
    bda(m, kBdaCursorShape) = 7;
    bda(m, kBdaCursorShape + 1) = 6;
}

} // namespace hostpc::bios
