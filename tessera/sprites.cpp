// Sprites: frames cut from a PCX picture, drawn with colour 0 see-through
// on the double buffer or the screen, with the background kept under them.
#include "TESSERA.h"
#include "dos/mem.h"
#include "dos/stdlib.h"

namespace tessera {

using namespace dos;

std::uint16_t sprite_width = 16;
std::uint16_t sprite_height = 16;

namespace {
constexpr int kFrames = 24;

std::uint16_t bitmap_bytes() {
    return static_cast<std::uint16_t>(sprite_width * sprite_height + 1);
}

// Offset of the sprite's top left pixel in a 320-byte-wide buffer, in 16 bits.
std::uint16_t area_offset(const sprite_typ* sprite) {
    return static_cast<std::uint16_t>(sprite->y * 320 + sprite->x);
}

// The area under the sprite, row by row, into the background copy.
void save_area(sprite_typ* sprite, far_ptr<std::uint8_t> buffer) {
    if (!sprite->background || !buffer) return;
    auto offset = area_offset(sprite);
    far_ptr<std::uint8_t> saved = sprite->background;
    for (std::uint16_t row = 0; row < sprite_height; ++row) {
        _fmemcpy(saved, buffer + offset, sprite_width);
        saved += sprite_width;
        offset = static_cast<std::uint16_t>(offset + 320);
    }
}

void restore_area(sprite_typ* sprite, far_ptr<std::uint8_t> buffer) {
    if (!sprite->background || !buffer) return;
    auto offset = area_offset(sprite);
    far_ptr<std::uint8_t> saved = sprite->background;
    for (std::uint16_t row = 0; row < sprite_height; ++row) {
        _fmemcpy(buffer + offset, saved, sprite_width);
        saved += sprite_width;
        offset = static_cast<std::uint16_t>(offset + 320);
    }
}

void draw_frame(sprite_typ* sprite, far_ptr<std::uint8_t> buffer) {
    if (sprite->current_frame < 0 || sprite->current_frame >= kFrames || !buffer) return;
    const far_ptr<std::uint8_t> bitmap = sprite->frames[sprite->current_frame];
    if (!bitmap) return;
    auto offset = area_offset(sprite);
    std::uint16_t next = 0;
    for (std::uint16_t row = 0; row < sprite_height; ++row) {
        for (std::uint16_t column = 0; column < sprite_width; ++column) {
            const std::uint8_t data = bitmap[next++];
            if (data) buffer[static_cast<std::uint16_t>(offset + column)] = data;
        }
        offset = static_cast<std::uint16_t>(offset + 320);
    }
}
} // namespace

// When the background copy cannot be allocated it stays null, and the
// background routines then neither save nor restore anything.
void Sprite_Init(sprite_typ* sprite, std::int16_t x, std::int16_t y, std::int16_t ac,
                 std::int16_t as, std::int16_t mc, std::int16_t ms) {
    sprite->x = x;
    sprite->y = y;
    sprite->prev_x = x;
    sprite->prev_y = y;
    sprite->width = sprite_width;
    sprite->height = sprite_height;
    sprite->user_1 = ac;
    sprite->user_2 = as;
    sprite->user_3 = ms;
    sprite->user_4 = mc;
    sprite->current_frame = 0;
    sprite->frame_count = 0;
    sprite->state = 0;
    sprite->background = malloc(bitmap_bytes());
    for (far_ptr<std::uint8_t>& frame : sprite->frames)
        frame = {};
}

void Sprite_Delete(sprite_typ* sprite) {
    farfree(sprite->background);
    sprite->background = {};
    for (far_ptr<std::uint8_t>& frame : sprite->frames) {
        farfree(frame);
        frame = {};
    }
}

// A frame index outside 0 to 23 cuts nothing (the record has no room for it).
// When the bitmap cannot be allocated the frame stays null, draws nothing and
// is not counted. A picture without a buffer gives a see-through frame.
void PCX_Grap_Bitmap(pcx_picture_typ* image, sprite_typ* sprite, std::int16_t sprite_frame,
                     std::int16_t grab_x, std::int16_t grab_y) {
    if (sprite_frame < 0 || sprite_frame >= kFrames) return;
    const far_ptr<std::uint8_t> bitmap = malloc(bitmap_bytes());
    sprite->frames[sprite_frame] = bitmap;
    if (!bitmap) return;
    ++sprite->frame_count;
    if (!image->buffer) {
        _fmemset(bitmap, 0, bitmap_bytes());
        return;
    }
    const auto x_off = static_cast<std::uint16_t>((sprite_width + 1) * grab_x + 1);
    const auto y_off = static_cast<std::uint16_t>((sprite_height + 1) * grab_y + 1);
    auto source = static_cast<std::uint16_t>(y_off * 320 + x_off);
    far_ptr<std::uint8_t> dest = bitmap;
    for (std::uint16_t row = 0; row < sprite_height; ++row) {
        _fmemcpy(dest, image->buffer + source, sprite_width);
        dest += sprite_width;
        source = static_cast<std::uint16_t>(source + 320);
    }
}

void Behind_Sprite(sprite_typ* sprite) {
    save_area(sprite, double_buffer);
}
void Erase_Sprite(sprite_typ* sprite) {
    restore_area(sprite, double_buffer);
}
void Draw_Sprite(sprite_typ* sprite) {
    draw_frame(sprite, double_buffer);
}
void Behind_Sprite_VB(sprite_typ* sprite) {
    save_area(sprite, VideoBuffer);
}
void Erase_Sprite_VB(sprite_typ* sprite) {
    restore_area(sprite, VideoBuffer);
}
void Draw_Sprite_VB(sprite_typ* sprite) {
    draw_frame(sprite, VideoBuffer);
}

// The differences are compared as unsigned 16-bit numbers: abs(-32768) stays
// -32768, which as unsigned is far, not near.
std::int16_t Sprite_collision(sprite_typ* sprite_1, sprite_typ* sprite_2) {
    const auto dx =
        static_cast<std::uint16_t>(abs(static_cast<std::int16_t>(sprite_1->x - sprite_2->x)));
    const auto dy =
        static_cast<std::uint16_t>(abs(static_cast<std::int16_t>(sprite_1->y - sprite_2->y)));
    const auto width = static_cast<std::uint16_t>(sprite_width - (sprite_width >> 3));
    const auto height = static_cast<std::uint16_t>(sprite_height - (sprite_height >> 3));
    return (dx < width && dy < height) ? 1 : 0;
}

} // namespace tessera
