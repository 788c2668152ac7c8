// The geometry a terminal can report: its window in cells and pixels (the
// four 16-bit numbers of TIOCGWINSZ) and any answer to the probe, cut into
// reads anywhere. Whatever it says, the size taken fits a screen, and the
// picture placed in it lies inside the window and within a screen's pixels.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "front/term_geometry.h"
#include "front/term_graphics.h"
#include "fuzz_machine.h"

using namespace hostpc::term;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    auto u16 = [&](std::size_t i) { return static_cast<long>(data[i] | data[i + 1] << 8); };
    ReportedGeometry r{u16(0), u16(2), u16(4), u16(6), 0, 0};
    // The ninth byte chooses where the reads of the answers end (1 to 16 bytes each).
    const unsigned step = data[8];
    std::string_view rest(reinterpret_cast<const char*>(data + 9), size - 9);
    AnswerReader answers;
    for (unsigned i = 0; !rest.empty(); ++i) {
        const std::size_t n = std::min<std::size_t>(rest.size(), 1 + ((step >> (i % 4)) + i) % 16);
        answers.feed(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    answers.finish();
    r.answer_cell_w = answers.cell_w;
    r.answer_cell_h = answers.cell_h;

    const Geometry g = bounded_geometry(r);
    if (g.rows < 1 || g.rows > kMaxScreenCells || g.cols < 1 || g.cols > kMaxScreenCells)
        fuzz::fail("a window of cells beyond a screen");
    if (g.cell_w < 1 || g.cell_h < 1 || g.cell_w > kMaxScreenPixels || g.cell_h > kMaxScreenPixels)
        fuzz::fail("a cell beyond a screen");
    for (const Graphics kind :
         {Graphics::kitty, Graphics::iterm, Graphics::sixel, Graphics::symbols}) {
        const Placement p = place(kind, g.rows, g.cols, g.cell_w, g.cell_h);
        if (p.row < 0 || p.col < 0 || p.rows < 1 || p.cols < 1 || p.row + p.rows > g.rows ||
            p.col + p.cols > g.cols)
            fuzz::fail("a picture outside the window");
        if (p.width < 1 || p.height < 1 || p.width > kMaxScreenPixels ||
            p.height > kMaxScreenPixels)
            fuzz::fail("a picture beyond a screen's pixels");
    }
    return 0;
}
