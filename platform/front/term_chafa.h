// libchafa for the terminal front end, through a plug-in (hostpc-chafa.so,
// beside the suite's helper programs) that is loaded the first time a
// program shows mode 13h as symbols: programs that never do start without
// libchafa and GLib. The plug-in's interface is plain C, and it
// never calls back into the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

// One canvas: a picture turned into symbols in cells.
struct HostpcChafaCanvas;

struct HostpcChafaApi {
    // cols x rows cells of cell_w x cell_h pixels each, in colours 0
    // truecolour, 1 the 240 fixed colours of the 256-colour palette, 2 the
    // 16 ANSI colours; halves_only: only the blocks of code page 437 (the
    // halves and the full block), which every console font has.
    HostpcChafaCanvas* (*new_symbol_canvas)(int cols, int rows, int cell_w, int cell_h, int colours,
                                            int halves_only);
    void (*free_canvas)(HostpcChafaCanvas*);
    // Draws a picture of 0xAARRGGBB pixels (row by row, stride = width).
    void (*draw)(HostpcChafaCanvas*, const std::uint32_t* argb, int width, int height);
    // The canvas cell by cell: the character (a Unicode code point)
    // and its colours (0xRRGGBB in truecolour, else a palette index; -1
    // where a colour is not used).
    void (*cells)(HostpcChafaCanvas*, std::uint32_t* chars, std::int32_t* fg, std::int32_t* bg);
};

// libchafa matches symbols against 8 x 8 pixels a cell: a picture of that
// many pixels for each cell of the canvas is taken as it is, unscaled, and
// each cell's symbol and colours come from its own pixels alone.
inline constexpr int kChafaCellPixels = 8;

// The plug-in's one entry point.
const HostpcChafaApi* hostpc_chafa_api();
}

namespace hostpc {
// The plug-in's interface, loading it on first use from override_path
// (HOSTPC_CHAFA_PLUGIN) or else beside the suite's helpers; null (and
// *error set) when it cannot be loaded.
const HostpcChafaApi* chafa_api(const std::string& override_path, const char** error);
} // namespace hostpc
