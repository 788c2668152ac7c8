#include "front/term_geometry.h"

namespace hostpc::term {
namespace {

bool within(long v, long most) {
    return v >= 1 && v <= most;
}

// A cell of w x h pixels over the window of rows x cols cells.
bool cell_fits(long w, long h, int rows, int cols) {
    return within(w, kMaxScreenPixels) && within(h, kMaxScreenPixels) &&
           w * cols <= kMaxScreenPixels && h * rows <= kMaxScreenPixels;
}

} // namespace

Geometry bounded_geometry(const ReportedGeometry& r) {
    Geometry g;
    const bool cells = within(r.rows, kMaxScreenCells) && within(r.cols, kMaxScreenCells);
    if (cells) {
        g.rows = static_cast<int>(r.rows);
        g.cols = static_cast<int>(r.cols);
    }
    // The window's pixels tell the cell only with the cells they are of.
    if (cells && within(r.width_px, kMaxScreenPixels) && within(r.height_px, kMaxScreenPixels) &&
        cell_fits(r.width_px / g.cols, r.height_px / g.rows, g.rows, g.cols)) {
        g.cell_w = static_cast<int>(r.width_px / g.cols);
        g.cell_h = static_cast<int>(r.height_px / g.rows);
    } else if (cell_fits(r.answer_cell_w, r.answer_cell_h, g.rows, g.cols)) {
        g.cell_w = static_cast<int>(r.answer_cell_w);
        g.cell_h = static_cast<int>(r.answer_cell_h);
    }
    return g;
}

} // namespace hostpc::term
