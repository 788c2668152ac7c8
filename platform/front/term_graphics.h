// Mode 13h in the terminal: how the terminal can show pictures (asked of
// it, or forced), where the picture goes, and what is written to show a
// frame there. The pieces that decide and encode are pure functions over
// their inputs, so that they can be checked without a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/config.h"

struct HostpcChafaApi;
struct HostpcChafaCanvas;

namespace hostpc::term {

enum class Graphics { none, kitty, iterm, sixel, symbols };
// The colours of symbols: 24-bit, the 240 fixed colours of the 256-colour
// palette (16-255), or the 16 ANSI colours.
enum class SymbolColours { truecolour, indexed256, indexed16 };

const char* graphics_name(Graphics g);

// What is asked of the terminal: whether it takes kitty graphics, its cell
// size in pixels (XTWINOPS 16), whether it keeps a 24-bit colour (one is
// set, asked back with DECRQSS and reset), and its primary device
// attributes, which every terminal answers and which come last.
inline constexpr std::string_view kProbeQueries = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
                                                  "\x1b[16t"
                                                  "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"
                                                  "\x1b[c";
// How long the terminal has to answer.
inline constexpr int kProbeTimeoutMs = 50;

// The answers, picked out of what the terminal sends; everything else is
// keys typed meanwhile, kept in order.
class AnswerReader {
  public:
    void feed(std::string_view bytes);
    // The answers are all in (the device attributes have come).
    bool complete() const { return da1_; }
    // No more is coming: bytes kept back as the start of an answer are keys.
    void finish();
    // Keys since the last call.
    std::string take_keys();

    bool kitty = false;         // kitty graphics answered OK
    bool sixel = false;         // device attributes list 4 (sixel graphics)
    bool direct_colour = false; // the 24-bit colour set came back as it was set
    int cell_w = 0, cell_h = 0;

  private:
    std::string pending_, keys_;
    bool da1_ = false;
};

// The terminal as the environment describes it.
struct TermEnvironment {
    std::string term, term_program, lc_terminal, colorterm;
    bool multiplexer = false; // under tmux or screen
    bool kitty_window = false;
    // TERM's terminfo entry (not read when COLORTERM says 24-bit colour).
    long terminfo_colours = 0;    // max_colors
    bool terminfo_direct = false; // RGB or Tc
    static TermEnvironment from_process();
};

// The colours the terminal takes: 24-bit when COLORTERM says so, when it
// answered that it keeps a 24-bit colour (probe, when it was asked), when
// its terminfo entry has RGB or Tc (or 2^24 colours), or by TERM's name
// (*-direct, xterm-kitty); else the 256-colour palette when TERM or the
// entry names 256 colours; else the 16.
SymbolColours terminal_colours(const TermEnvironment& env, const AnswerReader* probe);

struct GraphicsChoice {
    Graphics graphics = Graphics::none;
    SymbolColours colours = SymbolColours::truecolour;
    bool halves_only = false; // symbols of code page 437 only (the Linux console's font)
    std::string why_none;     // for the note when nothing can be shown
};
// probe is null when the terminal could not be asked (its keys do not reach the program).
GraphicsChoice choose_graphics(TerminalGraphicsKind setting, const AnswerReader* probe,
                               const TermEnvironment& env);

// Where the picture goes: the largest 4:3 area of the window, centred, in
// whole cells (rows and columns counted from 0). For sixels, width x height
// is the picture's size in pixels (height a multiple of 6, as sixels come);
// the pictures that move the cursor below them (sixel, iTerm2) leave the
// last row free, so that the terminal never scrolls.
struct Placement {
    int row = 0, col = 0, rows = 0, cols = 0;
    int width = 0, height = 0;
    bool operator==(const Placement&) const = default;
};
Placement place(Graphics g, int term_rows, int term_cols, int cell_w, int cell_h);

// The 320 x 200 frame as an 8-bit indexed PNG with its 256 colours.
std::string png_indexed(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette);
std::string base64(std::string_view bytes);
// A PNG shown over the placement's cells (kitty as image 1, placement 1,
// replacing the last frame; iTerm2 as an inline file), from the cursor's cell.
std::string kitty_image(std::string_view png, const Placement& at);
std::string iterm_image(std::string_view png, const Placement& at);
// The frame as sixels at width x height (nearest pixel), its colours the
// palette's to sixel's precision (percent); from the cursor's cell.
std::string sixels(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette,
                   int width, int height);
// Removes the kitty picture, from the screen and the scrollback.
inline constexpr std::string_view kKittyDelete = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
// Sixels: 256 colour registers asked for (XTSMGRAPHICS; a VT340 has 16 by
// default), and the terminal's own number put back.
inline constexpr std::string_view kSixelRegisters = "\x1b[?1;3;256S";
inline constexpr std::string_view kSixelRegistersReset = "\x1b[?1;2S";

// Symbol cells as sequences, sending only the cells that changed.
class SymbolCells {
  public:
    void reset(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        shown_.assign(static_cast<std::size_t>(rows) * cols, Cell{});
        valid_ = false;
    }
    std::string update(const std::uint32_t* chars, const std::int32_t* fg, const std::int32_t* bg,
                       SymbolColours colours, int top, int left);

  private:
    struct Cell {
        std::uint32_t ch = 0;
        std::int32_t fg = -2, bg = -2;
        bool operator==(const Cell&) const = default;
    };
    std::vector<Cell> shown_;
    int rows_ = 0, cols_ = 0;
    bool valid_ = false;
};

// The picture in the terminal: the sequences that bring it to a new
// frame, none when neither the screen's memory, the palette nor the
// window changed since the last.
class PictureWriter {
  public:
    PictureWriter(GraphicsChoice choice, const HostpcChafaApi* chafa)
        : choice_(std::move(choice)), chafa_(chafa) {}
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    Graphics graphics() const { return choice_.graphics; }
    // term_rows x term_cols cells of cell_w x cell_h pixels.
    std::string update(const std::uint8_t* vram, const std::array<std::uint32_t, 256>& palette,
                       int term_rows, int term_cols, int cell_w, int cell_h);
    // The next update draws the whole picture anew (the screen was cleared).
    void invalidate() { valid_ = false; }
    // Sequences that take the picture off the screen (and the scrollback
    // where the protocol can), and put back what its start changed.
    std::string remove() const;
    // The same for a signal handler: a fixed text.
    std::string_view remove_text() const;

  private:
    // Symbols: the cells whose pixels changed since the last frame are
    // converted, packed side by side into a canvas of their own.
    std::string update_symbols(const std::uint8_t* vram,
                               const std::array<std::uint32_t, 256>& palette, int cell_w,
                               int cell_h);
    HostpcChafaCanvas* packed_canvas(int cols, int rows, int cell_w, int cell_h);
    void free_canvases();

    GraphicsChoice choice_;
    const HostpcChafaApi* chafa_;
    struct Packed {
        int cols, rows;
        HostpcChafaCanvas* canvas;
    };
    std::vector<Packed> canvases_; // the last few sizes used
    // The picture at kChafaCellPixels a cell: as last converted, and now.
    std::vector<std::uint32_t> cell_pixels_, next_pixels_, packed_pixels_;
    bool cell_pixels_valid_ = false;
    std::vector<int> changed_;
    bool valid_ = false;
    Placement at_{};
    int term_rows_ = 0, term_cols_ = 0, cell_w_ = 0, cell_h_ = 0;
    std::array<std::uint8_t, 64000> vram_{};
    std::array<std::uint32_t, 256> palette_{};
    std::vector<std::uint32_t> chars_, packed_chars_;
    std::vector<std::int32_t> fg_, bg_, packed_fg_, packed_bg_;
    SymbolCells cells_;
};

} // namespace hostpc::term
