#include "front/term_output.h"

#include "bios/bios.h"
#include "text/cp437.h"

namespace hostpc::term {

namespace {

void append_colour(std::string& out, bool background, std::uint32_t argb, bool truecolour) {
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    out += background ? ";48" : ";38";
    if (truecolour) {
        out += ";2;" + std::to_string(r) + ';' + std::to_string(g) + ';' + std::to_string(b);
    } else {
        out += ";5;" + std::to_string(nearest_256(argb & 0xFFFFFF));
    }
}

std::string cup(int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

} // namespace

std::string sgr(std::uint8_t attr, bool blink, const std::array<std::uint32_t, 256>& dac,
                bool truecolour) {
    std::string out = "\x1b[0";
    const int fg = attr & 0x0F;
    const int bg = blink ? (attr >> 4) & 7 : attr >> 4;
    append_colour(out, false, dac[bios::text_colour_dac_index(fg)], truecolour);
    append_colour(out, true, dac[bios::text_colour_dac_index(bg)], truecolour);
    if (blink && (attr & 0x80)) out += ";5";
    out += 'm';
    return out;
}

int nearest_256(std::uint32_t rgb) {
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    static constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};
    auto dist = [&](int cr, int cg, int cb) {
        return (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb);
    };
    int best = 16, best_d = 1 << 30;
    for (int i = 0; i < 216; ++i) {
        const int d = dist(kCube[i / 36], kCube[(i / 6) % 6], kCube[i % 6]);
        if (d < best_d) {
            best_d = d;
            best = 16 + i;
        }
    }
    for (int i = 0; i < 24; ++i) {
        const int v = 8 + 10 * i;
        const int d = dist(v, v, v);
        if (d < best_d) {
            best_d = d;
            best = 232 + i;
        }
    }
    return best;
}

CursorLook cursor_look(std::uint8_t start_reg, std::uint8_t end_reg) {
    const int start = start_reg & 0x1F, end = end_reg & 0x1F;
    if ((start_reg & 0x20) || start > end) return {false, 0, 1};
    const int cell = (start < 8 && end < 8) ? 8 : 16;
    const int height = std::min(end, cell - 1) - start + 1;
    CursorLook look{true, 0, 0};
    if (height * 2 > cell)
        look.decscusr = 1; // more than half the cell: a block
    else if (end >= cell - 2)
        look.decscusr = 3; // at the bottom of the cell: an underline
    else
        look.decscusr = 5; // a thin line higher up: a bar
    // The Linux console draws its cursor up from the bottom, in these steps.
    const int eighths = (height * 8 + cell - 1) / cell;
    look.linux_size = eighths <= 2 ? 2 : eighths <= 3 ? 3 : eighths <= 4 ? 4 : eighths <= 6 ? 5 : 6;
    return look;
}

void append_glyph(std::string& out, std::uint8_t ch) {
    if (ch == 0) {
        out += ' ';
        return;
    }
    char utf8[4];
    out.append(utf8, static_cast<std::size_t>(cp437::to_utf8(ch, utf8)));
}

std::string ScreenWriter::update(const Screen& screen, bool blink,
                                 const std::array<std::uint32_t, 256>& dac, int cursor_row,
                                 int cursor_col, std::uint8_t cursor_start, std::uint8_t cursor_end,
                                 int term_rows, int term_cols) {
    std::string out;
    const int rows = std::min(kRows, term_rows), cols = std::min(kColumns, term_cols);
    bool hidden_for_drawing = false;
    int& at_row = term_row_;
    int& at_col = term_col_;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const Cell& c = screen[row * kColumns + col];
            if (valid_ && shown_[row * kColumns + col] == c) continue;
            if (!hidden_for_drawing) {
                out += "\x1b[?25l"; // no cursor flying over the screen while it is drawn
                hidden_for_drawing = true;
            }
            if (row != at_row || col != at_col) out += cup(row, col);
            if (c.attr != sgr_attr_) {
                out += sgr(c.attr, blink, dac, options_.truecolour);
                sgr_attr_ = c.attr;
            }
            append_glyph(out, c.ch);
            shown_[row * kColumns + col] = c;
            at_row = row;
            at_col = col + 1;
            // The last column leaves the terminal's cursor waiting to wrap: position anew.
            if (at_col >= term_cols) at_row = -1;
        }
    valid_ = true;

    const CursorLook look = cursor_look(cursor_start, cursor_end);
    const bool inside =
        cursor_row >= 0 && cursor_row < rows && cursor_col >= 0 && cursor_col < cols;
    const bool visible = look.visible && inside;
    if (inside && (at_row != cursor_row || at_col != cursor_col)) {
        out += cup(cursor_row, cursor_col);
        at_row = cursor_row;
        at_col = cursor_col;
    }
    const std::uint16_t shape = static_cast<std::uint16_t>(cursor_start << 8 | cursor_end);
    if (shape != shape_) {
        shape_ = shape;
        if (look.visible) {
            out += options_.linux_console ? "\x1b[?" + std::to_string(look.linux_size) + 'c'
                                          : "\x1b[" + std::to_string(look.decscusr) + " q";
            shape_sent_ = true;
        }
    }
    if (visible && (hidden_for_drawing || !cursor_visible_)) out += "\x1b[?25h";
    if (!visible && (cursor_visible_ && !hidden_for_drawing)) out += "\x1b[?25l";
    cursor_visible_ = visible;
    return out;
}

} // namespace hostpc::term
