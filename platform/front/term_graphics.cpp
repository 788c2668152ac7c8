#include "front/term_graphics.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <png.h>

#include "front/term_chafa.h"
#include "front/term_info.h"
#include "text/utf8.h"

namespace hostpc::term {

const char* graphics_name(Graphics g) {
    switch (g) {
    case Graphics::kitty:
        return "kitty";
    case Graphics::iterm:
        return "iterm";
    case Graphics::sixel:
        return "sixel";
    case Graphics::symbols:
        return "symbols";
    case Graphics::none:
        break;
    }
    return "none";
}

// ---- The terminal's answers ----

namespace {

enum class Match { no, partial, yes };

bool all_of(std::string_view s, const char* chars) {
    return s.find_first_not_of(chars) == std::string_view::npos;
}

// A cell's size in pixels as the terminal answers it: digits only, and no
// cell is 10,000 pixels or more; 0 (no answer) otherwise, so a number of
// any length stays bounded.
int cell_pixels(std::string_view digits) {
    if (digits.empty() || digits.size() > 4 || !all_of(digits, "0123456789")) return 0;
    int n = 0;
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

// A DECRQSS answer for SGR ("0;48:2::1:2:3m" and the like): whether the
// background set by the probe, 1;2;3 in 24-bit colour, is what the
// terminal kept.
bool keeps_direct_colour(std::string_view sgr) {
    std::vector<std::string_view> p;
    for (std::size_t at = 0; at <= sgr.size();) {
        const std::size_t end = std::min(sgr.find_first_of(";:m", at), sgr.size());
        p.push_back(sgr.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t i = 0; i + 4 < p.size(); ++i) {
        if (p[i] != "48" || p[i + 1] != "2") continue;
        std::size_t k = i + 2;
        if (p[k].empty() && k + 3 < p.size()) ++k; // the colour space, left out
        if (k + 2 < p.size() && p[k] == "1" && p[k + 1] == "2" && p[k + 2] == "3") return true;
    }
    return false;
}

} // namespace

void AnswerReader::feed(std::string_view bytes) {
    pending_ += bytes;
    std::size_t i = 0;
    while (i < pending_.size()) {
        const std::size_t esc = pending_.find('\x1b', i);
        if (esc == std::string::npos) {
            keys_.append(pending_, i);
            i = pending_.size();
            break;
        }
        keys_.append(pending_, i, esc - i);
        const std::string_view s = std::string_view(pending_).substr(esc);
        Match m = Match::no;
        std::size_t len = 0;
        if (s.size() < 3) {
            // ESC, ESC _ or ESC [ alone: the start of an answer, or a key.
            m = (s.size() == 1 || s[1] == '_' || s[1] == '[' || s[1] == 'P') ? Match::partial
                                                                             : Match::no;
        } else if (s[1] == '_' && s[2] == 'G') {
            // Kitty graphics: ESC _ G <keys> ; <message> ESC backslash.
            const std::size_t end = s.find("\x1b\\");
            if (end == std::string_view::npos) {
                m = s.size() < 512 ? Match::partial : Match::no;
            } else {
                const std::string_view body = s.substr(3, end - 3);
                const std::size_t semi = body.find(';');
                if (body.find("i=31") != std::string_view::npos && semi != std::string_view::npos)
                    kitty = body.substr(semi + 1).starts_with("OK");
                m = Match::yes;
                len = end + 2;
            }
        } else if (s[1] == 'P' && (s[2] == '0' || s[2] == '1')) {
            // DECRQSS: ESC P 1 $ r <setting> ESC backslash (0: not known).
            const std::size_t end = s.find("\x1b\\");
            if ((s.size() > 3 && s[3] != '$') || (s.size() > 4 && s[4] != 'r')) {
                m = Match::no;
            } else if (end == std::string_view::npos) {
                m = s.size() < 128 ? Match::partial : Match::no;
            } else if (end >= 5) {
                if (s[2] == '1') direct_colour = keeps_direct_colour(s.substr(5, end - 5));
                m = Match::yes;
                len = end + 2;
            }
        } else if (s[1] == '[' && s[2] == '?') {
            // Device attributes: ESC [ ? Pn ; ... c.
            const std::size_t end = s.find_first_not_of("0123456789;", 3);
            if (end == std::string_view::npos) {
                m = s.size() < 128 ? Match::partial : Match::no;
            } else if (s[end] == 'c') {
                std::string_view params = s.substr(3, end - 3);
                while (!params.empty()) {
                    const std::size_t semi = params.find(';');
                    if (params.substr(0, semi) == "4") sixel = true;
                    params = semi == std::string_view::npos ? "" : params.substr(semi + 1);
                }
                da1_ = true;
                m = Match::yes;
                len = end + 1;
            }
        } else if (s[1] == '[' && s[2] == '6') {
            // Cell size: ESC [ 6 ; height ; width t. (ESC [ 6 ; 2 ~ is a key.)
            const std::size_t end = s.find_first_not_of("0123456789;", 2);
            if (end == std::string_view::npos) {
                m = s.size() < 32 ? Match::partial : Match::no;
            } else if (s[end] == 't' && s.size() > 4 && s[3] == ';') {
                const std::string_view hw = s.substr(4, end - 4);
                const std::size_t semi = hw.find(';');
                if (semi != std::string_view::npos && semi > 0 && all_of(hw, "0123456789;")) {
                    cell_h = cell_pixels(hw.substr(0, semi));
                    cell_w = cell_pixels(hw.substr(semi + 1));
                    m = Match::yes;
                    len = end + 1;
                }
            }
        }
        if (m == Match::partial) {
            i = esc;
            break;
        }
        if (m == Match::yes) {
            i = esc + len;
        } else {
            keys_ += '\x1b';
            i = esc + 1;
        }
    }
    pending_.erase(0, i);
}

void AnswerReader::finish() {
    keys_ += pending_;
    pending_.clear();
}

std::string AnswerReader::take_keys() {
    std::string k;
    k.swap(keys_);
    return k;
}

// ---- The choice ----

namespace {
// COLORTERM's word for 24-bit colour.
bool colorterm_direct(const std::string& colorterm) {
    return colorterm == "truecolor" || colorterm == "24bit";
}
} // namespace

TermEnvironment TermEnvironment::from_process() {
    auto get = [](const char* n) {
        const char* v = std::getenv(n);
        return std::string(v ? v : "");
    };
    TermEnvironment e;
    e.term = get("TERM");
    e.term_program = get("TERM_PROGRAM");
    e.lc_terminal = get("LC_TERMINAL");
    e.colorterm = get("COLORTERM");
    e.multiplexer = !get("TMUX").empty() || !get("STY").empty() || e.term.starts_with("screen") ||
                    e.term.starts_with("tmux");
    e.kitty_window = !get("KITTY_WINDOW_ID").empty();
    // The entry is read (and the library loaded) only where it can tell.
    if (!colorterm_direct(e.colorterm)) {
        const TermInfoColours info = terminfo_colours_of(e.term);
        e.terminfo_colours = info.colours;
        e.terminfo_direct = info.direct;
    }
    return e;
}

SymbolColours terminal_colours(const TermEnvironment& env, const AnswerReader* probe) {
    if (colorterm_direct(env.colorterm) || (probe && probe->direct_colour) || env.terminfo_direct ||
        env.terminfo_colours >= 1L << 24 || env.term.ends_with("-direct") ||
        env.term == "xterm-kitty")
        return SymbolColours::truecolour;
    if (env.term.find("256col") != std::string::npos || env.terminfo_colours >= 256)
        return SymbolColours::indexed256;
    return SymbolColours::indexed16;
}

GraphicsChoice choose_graphics(TerminalGraphicsKind setting, const AnswerReader* probe,
                               const TermEnvironment& env) {
    GraphicsChoice c;
    c.halves_only = env.term == "linux";
    c.colours = terminal_colours(env, probe);
    switch (setting) {
    case TerminalGraphicsKind::kitty:
        c.graphics = Graphics::kitty;
        return c;
    case TerminalGraphicsKind::iterm:
        c.graphics = Graphics::iterm;
        return c;
    case TerminalGraphicsKind::sixel:
        c.graphics = Graphics::sixel;
        return c;
    case TerminalGraphicsKind::symbols:
        c.graphics = Graphics::symbols;
        return c;
    case TerminalGraphicsKind::none:
        c.why_none = "HOSTPC_TERMINAL_GRAPHICS=none";
        return c;
    case TerminalGraphicsKind::automatic:
        break;
    }
    if (env.term == "dumb" || env.term.empty()) {
        c.why_none = "the terminal (TERM=" + (env.term.empty() ? std::string("unset") : env.term) +
                     ") shows no pictures";
        return c;
    }
    // A multiplexer passes symbols, and sixels where it has them (it
    // answers for itself); the outer terminal's name means nothing there.
    const bool iterm =
        !env.multiplexer && (env.term_program == "iTerm.app" || env.term_program == "WezTerm" ||
                             env.lc_terminal == "iTerm2");
    if (probe) {
        if (probe->kitty)
            c.graphics = Graphics::kitty;
        else if (iterm)
            c.graphics = Graphics::iterm;
        else if (probe->sixel)
            c.graphics = Graphics::sixel;
        else
            c.graphics = Graphics::symbols;
        return c;
    }
    if (!env.multiplexer && (env.term == "xterm-kitty" || env.kitty_window))
        c.graphics = Graphics::kitty;
    else if (iterm)
        c.graphics = Graphics::iterm;
    else
        c.graphics = Graphics::symbols;
    return c;
}

// ---- Where the picture goes ----

Placement place(Graphics g, int term_rows, int term_cols, int cell_w, int cell_h) {
    Placement p;
    const bool keep_last_row = g == Graphics::sixel || g == Graphics::iterm;
    const int rows = std::max(1, term_rows - (keep_last_row && term_rows > 1 ? 1 : 0));
    const int cols = std::max(1, term_cols);
    // The window in pixels, and the largest 4:3 area in it.
    const long win_w = static_cast<long>(cols) * cell_w, win_h = static_cast<long>(rows) * cell_h;
    long w = std::min(win_w, win_h * 4 / 3);
    long h = w * 3 / 4;
    if (g == Graphics::sixel) {
        h -= h % 6;
        w = std::min(w, h * 4 / 3);
        p.width = static_cast<int>(std::max(1L, w));
        p.height = static_cast<int>(std::max(6L, h));
        p.cols = std::min(cols, static_cast<int>((p.width + cell_w - 1) / cell_w));
        p.rows = std::min(rows, static_cast<int>((p.height + cell_h - 1) / cell_h));
        // Centred to the nearest cell by its pixels, not by its cells (of
        // two as near, the left).
        p.col = std::clamp(static_cast<int>((win_w - p.width + cell_w - 1) / (2 * cell_w)), 0,
                           cols - p.cols);
    } else {
        // Of the pairs of whole cells around the area (a cell less or more
        // each way, inside the window), the one nearest 4:3, the larger
        // of two as near.
        const int c0 = static_cast<int>(w / cell_w), r0 = static_cast<int>(h / cell_h);
        long best_err = -1, best_area = 0;
        for (int c = std::max(1, c0 - 1); c <= std::min(cols, c0 + 1); ++c)
            for (int r = std::max(1, r0 - 1); r <= std::min(rows, r0 + 1); ++r) {
                // |c cw / (r ch) - 4/3|, over a common denominator.
                const long err =
                    std::abs(3L * c * cell_w - 4L * r * cell_h) * 1000000 / (r * cell_h);
                if (best_err < 0 || err < best_err || (err == best_err && c * r > best_area)) {
                    best_err = err;
                    best_area = static_cast<long>(c) * r;
                    p.cols = c;
                    p.rows = r;
                }
            }
        if (best_err < 0) p.cols = p.rows = 1;
        p.width = p.cols * cell_w;
        p.height = p.rows * cell_h;
        p.col = (cols - p.cols) / 2;
    }
    p.row = (rows - p.rows) / 2;
    return p;
}

// ---- Encoding ----

namespace {

void png_append(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void png_flush(png_structp) {}

std::string cup(int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

void append_colour(std::string& out, bool background, std::int32_t v, SymbolColours colours) {
    if (v < 0) v = 0;
    switch (colours) {
    case SymbolColours::truecolour:
        out += background ? ";48;2;" : ";38;2;";
        out += std::to_string((v >> 16) & 0xFF) + ';' + std::to_string((v >> 8) & 0xFF) + ';' +
               std::to_string(v & 0xFF);
        break;
    case SymbolColours::indexed256:
        out += (background ? ";48;5;" : ";38;5;") + std::to_string(v & 0xFF);
        break;
    case SymbolColours::indexed16:
        v &= 15;
        out += ';' +
               std::to_string((v < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (v & 7));
        break;
    }
}

} // namespace

std::string png_indexed(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, png_append, png_flush);
        // Speed over size: a frame is written up to 70 times a second.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = {static_cast<png_byte>(palette[i] >> 16),
                          static_cast<png_byte>(palette[i] >> 8),
                          static_cast<png_byte>(palette[i])};
        png_set_PLTE(png, info, colours, 256);
        png_write_info(png, info);
        for (int y = 0; y < 200; ++y)
            png_write_row(png, const_cast<png_bytep>(vram + y * 320));
        png_write_end(png, nullptr);
    } else {
        out.clear();
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return out;
}

std::string base64(std::string_view in) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint8_t>(in[i]) << 16 |
                                static_cast<std::uint8_t>(in[i + 1]) << 8 |
                                static_cast<std::uint8_t>(in[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < in.size()) {
        std::uint32_t v = static_cast<std::uint8_t>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<std::uint8_t>(in[i + 1]) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string kitty_image(std::string_view png, const Placement& at) {
    const std::string data = base64(png);
    // C=1: the cursor stays where it is; q=2: the terminal answers nothing.
    std::string out = cup(at.row, at.col) +
                      "\x1b_Ga=T,f=100,i=1,p=1,C=1,q=2,c=" + std::to_string(at.cols) +
                      ",r=" + std::to_string(at.rows);
    constexpr std::size_t kChunk = 4096;
    for (std::size_t i = 0; i < data.size() || i == 0; i += kChunk) {
        if (i > 0) out += "\x1b_G";
        out += i + kChunk < data.size() ? (i > 0 ? "m=1;" : ",m=1;") : (i > 0 ? "m=0;" : ";");
        out.append(data, i, kChunk);
        out += "\x1b\\";
    }
    return out;
}

std::string iterm_image(std::string_view png, const Placement& at) {
    return cup(at.row, at.col) + "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) +
           ";width=" + std::to_string(at.cols) + ";height=" + std::to_string(at.rows) +
           ";preserveAspectRatio=0:" + base64(png) + "\a";
}

namespace {

void append_number(std::string& out, unsigned n) {
    char digits[10];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (k)
        out += digits[--k];
}

// n sixels of one pattern, counted where that is shorter.
void append_sixel_run(std::string& out, char six, int n) {
    if (n > 3) {
        out += '!';
        append_number(out, static_cast<unsigned>(n));
        out += six;
    } else {
        out.append(static_cast<std::size_t>(n), six);
    }
}

// A colour's stretch of one band: its columns from sx to mx, both ends
// included, gaps of fewer than kSixelGap columns kept inside it (a gap
// costs less written out than a new start).
constexpr int kSixelGap = 10;
struct SixelRun {
    int sx, mx, reg;
};

} // namespace

std::string sixels(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette,
                   int width, int height) {
    // The pixels' colour indices at the picture's size.
    std::vector<std::uint8_t> idx(static_cast<std::size_t>(width) * height);
    std::vector<int> xs(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        xs[x] = x * 320 / width;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = vram + (y * 200 / height) * 320;
        std::uint8_t* dst = &idx[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x)
            dst[x] = src[xs[x]];
    }
    // Raster attributes (1:1 pixels, the size). The colours are in
    // percent, rounded to the nearest; entries that come out the same are
    // one register, as the terminal would show them alike. A register is
    // defined where it is first drawn with: defining selects it too.
    std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
    std::array<bool, 256> used{}, defined{};
    for (std::uint8_t i : idx)
        used[i] = true;
    auto pct = [](std::uint32_t v) { return ((v & 0xFF) * 100 + 127) / 255; };
    std::array<std::uint32_t, 256> value{};
    std::array<std::uint8_t, 256> reg{};
    for (int i = 0; i < 256; ++i) {
        if (!used[i]) continue;
        value[i] = pct(palette[i] >> 16) << 16 | pct(palette[i] >> 8) << 8 | pct(palette[i]);
        reg[i] = static_cast<std::uint8_t>(i);
        for (int j = 0; j < i; ++j)
            if (used[j] && value[j] == value[i]) {
                reg[i] = static_cast<std::uint8_t>(j);
                break;
            }
    }
    // Each band of six rows: every register's stretches in it, drawn in
    // as few sweeps from the left as they allow: a sweep takes the next
    // stretch that starts to the right of where it stands, whatever its
    // colour, and a carriage return ($) starts the next sweep.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(256) * width);
    std::array<int, 256> first{}, last{};
    std::array<bool, 256> in_band{};
    std::vector<int> present;
    std::vector<SixelRun> runs;
    std::vector<int> head(static_cast<std::size_t>(width)), next;
    std::vector<std::uint64_t> occupied((static_cast<std::size_t>(width) + 63) / 64);
    int colour = -1;
    for (int band = 0; band < height; band += 6) {
        present.clear();
        for (int r = 0; r < 6 && band + r < height; ++r) {
            const std::uint8_t* row = &idx[static_cast<std::size_t>(band + r) * width];
            const std::uint8_t bit = static_cast<std::uint8_t>(1 << r);
            for (int x = 0; x < width; ++x) {
                const int c = reg[row[x]];
                if (!in_band[c]) {
                    in_band[c] = true;
                    present.push_back(c);
                    first[c] = last[c] = x;
                }
                bits[static_cast<std::size_t>(c) * width + x] |= bit;
                last[c] = std::max(last[c], x);
                first[c] = std::min(first[c], x);
            }
        }
        runs.clear();
        for (const int c : present) {
            const std::uint8_t* b = &bits[static_cast<std::size_t>(c) * width];
            for (int x = first[c]; x <= last[c];) {
                int mx = x;
                for (int gap = 0, k = x + 1; k <= last[c] && gap < kSixelGap; ++k) {
                    if (b[k]) {
                        mx = k;
                        gap = 0;
                    } else {
                        ++gap;
                    }
                }
                runs.push_back({x, mx, c});
                x = mx + 1;
                while (x <= last[c] && !b[x])
                    ++x;
            }
        }
        // The stretches by the column they start at, in the order found.
        std::fill(head.begin(), head.end(), -1);
        std::fill(occupied.begin(), occupied.end(), 0);
        next.resize(runs.size());
        for (std::size_t r = runs.size(); r-- > 0;) {
            const int sx = runs[r].sx;
            next[r] = head[sx];
            head[sx] = static_cast<int>(r);
            occupied[sx / 64] |= std::uint64_t{1} << (sx % 64);
        }
        // The first column at or after x where a stretch starts, or -1.
        auto starting = [&](int x) {
            for (std::size_t w = static_cast<std::size_t>(x) / 64; w < occupied.size(); ++w) {
                std::uint64_t bits_here = occupied[w];
                if (w == static_cast<std::size_t>(x) / 64)
                    bits_here &= ~std::uint64_t{0} << (x % 64);
                if (bits_here) return static_cast<int>(w * 64) + std::countr_zero(bits_here);
            }
            return -1;
        };
        for (std::size_t left = runs.size(); left > 0;) {
            int x = 0;
            for (int sx = starting(0); sx >= 0; sx = x < width ? starting(x) : -1) {
                const SixelRun& run = runs[static_cast<std::size_t>(head[sx])];
                head[sx] = next[static_cast<std::size_t>(head[sx])];
                if (head[sx] < 0) occupied[sx / 64] &= ~(std::uint64_t{1} << (sx % 64));
                --left;
                if (run.reg != colour) {
                    colour = run.reg;
                    out += '#';
                    append_number(out, static_cast<unsigned>(colour));
                    if (!defined[colour]) {
                        defined[colour] = true;
                        out += ";2;";
                        append_number(out, value[colour] >> 16);
                        out += ';';
                        append_number(out, (value[colour] >> 8) & 0xFF);
                        out += ';';
                        append_number(out, value[colour] & 0xFF);
                    }
                }
                append_sixel_run(out, '?', run.sx - x);
                const std::uint8_t* b = &bits[static_cast<std::size_t>(run.reg) * width];
                for (int k = run.sx; k <= run.mx;) {
                    int n = 1;
                    while (k + n <= run.mx && b[k + n] == b[k])
                        ++n;
                    append_sixel_run(out, static_cast<char>('?' + b[k]), n);
                    k += n;
                }
                x = run.mx + 1;
            }
            out += left ? '$' : '-';
        }
        for (const int c : present) {
            std::memset(&bits[static_cast<std::size_t>(c) * width + first[c]], 0,
                        static_cast<std::size_t>(last[c] - first[c] + 1));
            in_band[c] = false;
        }
    }
    out += "\x1b\\";
    return out;
}

std::string SymbolCells::update(const std::uint32_t* chars, const std::int32_t* fg,
                                const std::int32_t* bg, SymbolColours colours, int top, int left) {
    std::string out;
    std::int32_t sgr_fg = -2, sgr_bg = -2;
    int at_row = -1, at_col = -1;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * cols_ + c;
            Cell cell{chars[i] ? chars[i] : ' ', fg[i], bg[i]};
            // A blank shows only its background, a full block only its
            // foreground: the other colour does not make the cell new.
            if (cell.ch == ' ') cell.fg = cell.bg;
            if (cell.ch == 0x2588) cell.bg = cell.fg;
            if (valid_ && shown_[i] == cell) continue;
            if (r != at_row || c != at_col) out += cup(top + r, left + c);
            if (cell.fg != sgr_fg || cell.bg != sgr_bg) {
                out += "\x1b[0";
                append_colour(out, false, cell.fg, colours);
                append_colour(out, true, cell.bg, colours);
                out += 'm';
                sgr_fg = cell.fg;
                sgr_bg = cell.bg;
            }
            utf8::append(out, cell.ch);
            shown_[i] = cell;
            at_row = r;
            at_col = c + 1;
        }
    valid_ = true;
    if (!out.empty()) out += "\x1b[0m";
    return out;
}

// ---- The picture ----

namespace {

// Where each of n pixels across takes the frame's from, of its size
// pixels: the one under its centre where the picture is larger, else
// those it covers.
void sample_spans(int n, int size, std::vector<int>& from, std::vector<int>& count) {
    from.resize(static_cast<std::size_t>(n));
    count.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (n >= size) {
            from[i] = (2 * i + 1) * size / (2 * n);
            count[i] = 1;
        } else {
            from[i] = i * size / n;
            count[i] = (i + 1) * size / n - from[i];
        }
    }
}

// The 320 x 200 frame at width x height pixels: each pixel the frame's
// under its centre, or where the picture is smaller the mean of those it
// covers. A flat area keeps its colour exactly.
void sample_frame(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette,
                  int width, int height, std::uint32_t* out) {
    std::vector<int> xf, xn, yf, yn;
    sample_spans(width, 320, xf, xn);
    sample_spans(height, 200, yf, yn);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* dst = out + static_cast<std::size_t>(y) * width;
        const std::uint8_t* src = vram + yf[y] * 320;
        if (yn[y] == 1 && width >= 320) {
            for (int x = 0; x < width; ++x)
                dst[x] = palette[src[xf[x]]];
            continue;
        }
        for (int x = 0; x < width; ++x) {
            std::uint32_t r = 0, g = 0, b = 0;
            for (int j = 0; j < yn[y]; ++j)
                for (int i = 0; i < xn[x]; ++i) {
                    const std::uint32_t c = palette[src[j * 320 + xf[x] + i]];
                    r += (c >> 16) & 0xFF;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                }
            const std::uint32_t n = static_cast<std::uint32_t>(yn[y] * xn[x]);
            dst[x] = (palette[src[xf[x]]] & 0xFF000000u) | (r + n / 2) / n << 16 |
                     (g + n / 2) / n << 8 | (b + n / 2) / n;
        }
    }
}

} // namespace

PictureWriter::~PictureWriter() {
    free_canvases();
}

void PictureWriter::free_canvases() {
    for (const Packed& p : canvases_)
        chafa_->free_canvas(p.canvas);
    canvases_.clear();
}

HostpcChafaCanvas* PictureWriter::packed_canvas(int cols, int rows, int cell_w, int cell_h) {
    for (const Packed& p : canvases_)
        if (p.cols == cols && p.rows == rows) return p.canvas;
    constexpr std::size_t kKept = 8;
    if (canvases_.size() >= kKept) {
        chafa_->free_canvas(canvases_.front().canvas);
        canvases_.erase(canvases_.begin());
    }
    const int colours = choice_.colours == SymbolColours::truecolour   ? 0
                        : choice_.colours == SymbolColours::indexed256 ? 1
                                                                       : 2;
    HostpcChafaCanvas* c =
        chafa_->new_symbol_canvas(cols, rows, cell_w, cell_h, colours, choice_.halves_only);
    canvases_.push_back({cols, rows, c});
    return c;
}

std::string PictureWriter::update_symbols(const std::uint8_t* vram,
                                          const std::array<std::uint32_t, 256>& palette, int cell_w,
                                          int cell_h) {
    constexpr int K = kChafaCellPixels;
    const int cols = at_.cols, rows = at_.rows;
    const int pw = cols * K, ph = rows * K;
    next_pixels_.resize(static_cast<std::size_t>(pw) * ph);
    sample_frame(vram, palette, pw, ph, next_pixels_.data());
    // The cells whose pixels differ from those last converted.
    changed_.clear();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            bool same = cell_pixels_valid_;
            for (int y = 0; same && y < K; ++y) {
                const std::size_t at = static_cast<std::size_t>(r * K + y) * pw + c * K;
                same = std::memcmp(&next_pixels_[at], &cell_pixels_[at], K * 4) == 0;
            }
            if (!same) changed_.push_back(r * cols + c);
        }
    cell_pixels_.swap(next_pixels_);
    cell_pixels_valid_ = true;
    const std::size_t n = static_cast<std::size_t>(rows) * cols;
    chars_.resize(n);
    fg_.resize(n);
    bg_.resize(n);
    if (!changed_.empty()) {
        // Side by side, as few rows as the picture's width allows; the
        // places left over in the last row repeat the last cell.
        const int k = static_cast<int>(changed_.size());
        const int pc = std::min(k, cols), pr = (k + pc - 1) / pc;
        packed_pixels_.resize(static_cast<std::size_t>(pc) * K * pr * K);
        for (int j = 0; j < pc * pr; ++j) {
            const int from = changed_[static_cast<std::size_t>(std::min(j, k - 1))];
            const int fr = from / cols, fc = from % cols;
            for (int y = 0; y < K; ++y)
                std::memcpy(&packed_pixels_[static_cast<std::size_t>((j / pc) * K + y) * pc * K +
                                            (j % pc) * K],
                            &cell_pixels_[static_cast<std::size_t>(fr * K + y) * pw + fc * K],
                            K * 4);
        }
        HostpcChafaCanvas* canvas = packed_canvas(pc, pr, cell_w, cell_h);
        chafa_->draw(canvas, packed_pixels_.data(), pc * K, pr * K);
        const std::size_t m = static_cast<std::size_t>(pc) * pr;
        packed_chars_.resize(m);
        packed_fg_.resize(m);
        packed_bg_.resize(m);
        chafa_->cells(canvas, packed_chars_.data(), packed_fg_.data(), packed_bg_.data());
        for (int j = 0; j < k; ++j) {
            const std::size_t to = static_cast<std::size_t>(changed_[static_cast<std::size_t>(j)]);
            chars_[to] = packed_chars_[static_cast<std::size_t>(j)];
            fg_[to] = packed_fg_[static_cast<std::size_t>(j)];
            bg_[to] = packed_bg_[static_cast<std::size_t>(j)];
        }
    }
    return cells_.update(chars_.data(), fg_.data(), bg_.data(), choice_.colours, at_.row, at_.col);
}

std::string_view PictureWriter::remove_text() const {
    switch (choice_.graphics) {
    case Graphics::kitty:
        return kKittyDelete;
    case Graphics::sixel:
        return kSixelRegistersReset;
    default:
        return {};
    }
}

std::string PictureWriter::remove() const {
    return std::string(remove_text());
}

std::string PictureWriter::update(const std::uint8_t* vram,
                                  const std::array<std::uint32_t, 256>& palette, int term_rows,
                                  int term_cols, int cell_w, int cell_h) {
    const Graphics g = choice_.graphics;
    if (g == Graphics::none) return {};
    const bool same_window = term_rows == term_rows_ && term_cols == term_cols_ &&
                             cell_w == cell_w_ && cell_h == cell_h_;
    const bool same_frame =
        std::memcmp(vram, vram_.data(), vram_.size()) == 0 && palette == palette_;
    if (valid_ && same_window && same_frame) return {};
    std::string out;
    if (!same_window || !valid_) {
        // A new window: the old picture goes, the new one is placed afresh.
        term_rows_ = term_rows;
        term_cols_ = term_cols;
        cell_w_ = cell_w;
        cell_h_ = cell_h;
        const Placement at = place(g, term_rows, term_cols, cell_w, cell_h);
        if (!(at == at_)) free_canvases();
        cell_pixels_valid_ = false;
        at_ = at;
        out += choice_.graphics == Graphics::kitty ? std::string(kKittyDelete) : std::string();
        if (choice_.graphics == Graphics::sixel) out += kSixelRegisters;
        out += "\x1b[0m\x1b[2J";
        if (g == Graphics::symbols) cells_.reset(at.rows, at.cols);
    }
    valid_ = true;
    std::memcpy(vram_.data(), vram, vram_.size());
    palette_ = palette;
    switch (g) {
    case Graphics::kitty:
        out += kitty_image(png_indexed(vram, palette), at_);
        break;
    case Graphics::iterm:
        out += iterm_image(png_indexed(vram, palette), at_);
        break;
    case Graphics::sixel:
        out += cup(at_.row, at_.col) + sixels(vram, palette, at_.width, at_.height);
        break;
    case Graphics::symbols:
        out += update_symbols(vram, palette, cell_w, cell_h);
        break;
    case Graphics::none:
        break;
    }
    return out;
}

} // namespace hostpc::term
