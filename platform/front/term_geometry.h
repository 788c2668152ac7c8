// The terminal's size as the terminal reports it (its window in cells and
// pixels, its answer to the cell-size query), bounded to what a screen can
// be. A size beyond that is no answer: the defaults stand in, so no report
// of a terminal, however large, sizes a picture or a buffer.
#pragma once

#include "front/term_output.h"

namespace hostpc::term {

// No screen is larger than this many pixels or cells a side.
inline constexpr int kMaxScreenPixels = 8192;
inline constexpr int kMaxScreenCells = 1000;
// A cell when the terminal tells none: the VGA's 8 x 16.
inline constexpr int kDefaultCellW = 8, kDefaultCellH = 16;

// What the terminal reports: its window (TIOCGWINSZ: rows, columns, the
// window in pixels, 0 when it tells none), and the cell size it answered
// (0 for no answer).
struct ReportedGeometry {
    long rows = 0, cols = 0, width_px = 0, height_px = 0;
    long answer_cell_w = 0, answer_cell_h = 0;
};

struct Geometry {
    int rows = kRows, cols = kColumns; // the PC's 80 x 25 when none is told
    int cell_w = kDefaultCellW, cell_h = kDefaultCellH;
    bool operator==(const Geometry&) const = default;
};

// The window in cells, and the cell size: from the window's pixels, else
// from the answer, else the VGA's; each only when it fits a screen (the
// window at most kMaxScreenCells cells and kMaxScreenPixels pixels a side).
Geometry bounded_geometry(const ReportedGeometry& reported);

} // namespace hostpc::term
