// The libchafa plug-in (see front/term_chafa.h).
#include <chafa.h>

#include "front/term_chafa.h"

struct HostpcChafaCanvas {
    ChafaCanvas* canvas;
};

namespace {

HostpcChafaCanvas* make(ChafaCanvasConfig* config) {
    // One thread: for a canvas of a few thousand cells libchafa's workers
    // cost more processor time (half as much again) than they save.
    chafa_set_n_threads(1);
    // Pictures are taken as they are: no dithering, no preprocessing
    // (which would stretch the contrast of a dark picture).
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    auto* c = new HostpcChafaCanvas{chafa_canvas_new(config)};
    chafa_canvas_config_unref(config);
    return c;
}

HostpcChafaCanvas* new_symbol_canvas(int cols, int rows, int cell_w, int cell_h, int colours,
                                     int halves_only) {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, colours == 0   ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                : colours == 1 ? CHAFA_CANVAS_MODE_INDEXED_240
                                                               : CHAFA_CANVAS_MODE_INDEXED_16);
    chafa_canvas_config_set_cell_geometry(config, cell_w, cell_h);
    chafa_canvas_config_set_geometry(config, cols, rows);
    // Block elements (halves, quadrants, eighths) and the space: shapes
    // that terminal fonts have and that tile without gaps.
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    const int blocks =
        halves_only ? CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SOLID : CHAFA_SYMBOL_TAG_BLOCK;
    chafa_symbol_map_add_by_tags(symbols,
                                 static_cast<ChafaSymbolTags>(blocks | CHAFA_SYMBOL_TAG_SPACE));
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
    chafa_canvas_config_set_work_factor(config, 0.1f);
    return make(config);
}

void free_canvas(HostpcChafaCanvas* c) {
    chafa_canvas_unref(c->canvas);
    delete c;
}

void draw(HostpcChafaCanvas* c, const std::uint32_t* argb, int width, int height) {
    // 0xAARRGGBB in a little-endian word is the byte order B, G, R, A.
    chafa_canvas_draw_all_pixels(c->canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(argb), width, height, width * 4);
}

void cells(HostpcChafaCanvas* c, std::uint32_t* chars, std::int32_t* fg, std::int32_t* bg) {
    const ChafaCanvasConfig* config = chafa_canvas_peek_config(c->canvas);
    int cols = 0, rows = 0;
    chafa_canvas_config_get_geometry(config, &cols, &rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int i = y * cols + x;
            chars[i] = chafa_canvas_get_char_at(c->canvas, x, y);
            chafa_canvas_get_raw_colors_at(c->canvas, x, y, &fg[i], &bg[i]);
        }
}

constexpr HostpcChafaApi kApi{new_symbol_canvas, free_canvas, draw, cells};

} // namespace

extern "C" __attribute__((visibility("default"))) const HostpcChafaApi* hostpc_chafa_api() {
    return &kApi;
}
