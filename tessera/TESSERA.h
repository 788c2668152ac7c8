// TESSERA: routines for small DOS programs -- mode 13h graphics, text-mode
// effects, keyboard, speaker and clock services, files and settings.
//
// Integers are 16 bits and long integers 32 bits, as on the PC; pointers to
// memory that the library draws into or allocates are far pointers into the
// machine's memory image. Records handed to the library belong to the caller.
#pragma once

#include <cstdint>

#include "dos/far.h"

namespace tessera {

// ---------------------------------------------------------------------------
// Screen and palette (mode 13h)

struct RGB_color_typ {
    std::uint8_t red;   // 0 to 63
    std::uint8_t green; // 0 to 63
    std::uint8_t blue;  // 0 to 63
};

// The library's screen: every drawing routine writes through it. Initially A000:0000.
extern dos::far_ptr<std::uint8_t> VideoBuffer;

void SetVideoMode(std::int16_t mode);
void GetPaletteRegister(std::int16_t index, RGB_color_typ* color);
void SetPaletteRegister(std::int16_t index, RGB_color_typ* color);
void Plot_pixelfast(std::uint16_t x, std::uint16_t y, std::uint16_t color);
void put_pixel(std::int16_t x, std::int16_t y, std::int16_t color);
void screen_fill(std::int16_t color);
void Hor_line(std::uint16_t x1, std::uint16_t x2, std::uint16_t y, std::uint16_t color);
void ver_line(std::uint16_t y1, std::uint16_t y2, std::uint16_t x, std::uint16_t color);

// ---------------------------------------------------------------------------
// PCX pictures (320 x 200, 256 colours)

struct pcx_picture_typ {
    std::uint8_t header[124];          // the file's header as read, not interpreted
    RGB_color_typ palette[256];        // components 0 to 63
    dos::far_ptr<std::uint8_t> buffer; // 64001 bytes: the picture, then the byte after it
};

void InitPCX(pcx_picture_typ* image);
void DeletePCX(pcx_picture_typ* image);
std::int16_t LoadPCX(const char* filename, pcx_picture_typ* image, std::int16_t enable_palette);
void ShowPCXBuffer(pcx_picture_typ* image);
void Event_DrawPCX(const char* filename);

// ---------------------------------------------------------------------------
// Palette fades, dissolve and tick waits

// Darkens palette entries 1 to 254 to black in 30 passes of two ticks each.
void fade_vga();
// Sets 300000 pixels at places drawn from rand() (row, then column) to color.
void pixel_fade(std::int16_t color);
// Waits until the low word of the BIOS tick count has moved by at least clicks.
void Delay(std::int16_t clicks);
// Absolute value in 16 bits: abs(-32768) is -32768.
std::int16_t abs(std::int16_t value);

// ---------------------------------------------------------------------------
// ROM-font text on the graphics screen

// The 8 x 8 patterns of characters 0 to 127 that the drawing reads: initially
// the BIOS table at F000:FA6E. RomCharSet holds the same address for callers.
extern dos::far_ptr<std::uint8_t> rom_char_set;
extern dos::far_ptr<std::uint8_t> RomCharSet;

// Draws one character with its top left pixel at (xc, yc). Clear bits take
// colour 0, or keep the screen's pixel when trans_flag is not 0. Codes 128
// to 255 are not in the table and draw nothing.
void Blit_char(std::int16_t xc, std::int16_t yc, char c, std::int16_t color,
               std::int16_t trans_flag);
void Blit_string(std::int16_t x, std::int16_t y, std::int16_t color, const char* string,
                 std::int16_t trans_flag);

// ---------------------------------------------------------------------------
// Double buffer

extern dos::far_ptr<std::uint8_t> double_buffer; // null until Init_Double_Buffer
extern std::int16_t buffer_height;               // rows in use, 200
extern std::uint16_t buffer_size;                // rows in use x 320 / 2, in words

// Allocates (num_lines + 1) rows of 320 bytes and clears the rows in use.
// 1 on success; 0 when the memory cannot be had, or for a count outside 0
// to 203 (whose size would not fit in 16 bits).
std::int16_t Init_Double_Buffer(std::int16_t num_lines);
void Fill_doublebuffer(std::int16_t color);
// Copies 64000 bytes from buffer to the screen.
void Show_Double_Buffer(dos::far_ptr<std::uint8_t> buffer);
// Releases the double buffer, if there is one, and sets double_buffer to null.
void Delete_doublebuffer();

// ---------------------------------------------------------------------------
// Sprites

extern std::uint16_t sprite_width;  // 16
extern std::uint16_t sprite_height; // 16

struct sprite_typ {
    std::int16_t x, y;           // top left pixel
    std::int16_t prev_x, prev_y; // the caller's
    std::uint16_t width, height; // sprite_width and sprite_height at Sprite_Init
    std::int16_t user_1, user_2, user_3, user_4;
    dos::far_ptr<std::uint8_t> frames[24]; // width x height + 1 bytes each; colour 0 see-through
    std::int16_t current_frame;
    std::int16_t frame_count;
    std::int16_t state;
    dos::far_ptr<std::uint8_t> background; // width x height + 1 bytes
};

// The sixth argument goes to user_4, the seventh to user_3.
void Sprite_Init(sprite_typ* sprite, std::int16_t x, std::int16_t y, std::int16_t ac,
                 std::int16_t as, std::int16_t mc, std::int16_t ms);
// Releases the background copy and every frame, and sets their pointers to null.
void Sprite_Delete(sprite_typ* sprite);
// Cuts cell (grab_x, grab_y) of the picture's grid into frames[sprite_frame].
void PCX_Grap_Bitmap(pcx_picture_typ* image, sprite_typ* sprite, std::int16_t sprite_frame,
                     std::int16_t grab_x, std::int16_t grab_y);
void Behind_Sprite(sprite_typ* sprite);
void Erase_Sprite(sprite_typ* sprite);
void Draw_Sprite(sprite_typ* sprite);
void Behind_Sprite_VB(sprite_typ* sprite);
void Erase_Sprite_VB(sprite_typ* sprite);
void Draw_Sprite_VB(sprite_typ* sprite);
// 1 when the top left corners are closer than 7/8 of the size on both axes.
std::int16_t Sprite_collision(sprite_typ* sprite_1, sprite_typ* sprite_2);

// ---------------------------------------------------------------------------
// Text-mode screen output

// ---------------------------------------------------------------------------
// Animated text effects

// ---------------------------------------------------------------------------
// Keyboard, sound and timing

// ---------------------------------------------------------------------------
// CMOS clock and BCD

// ---------------------------------------------------------------------------
// File utilities

// ---------------------------------------------------------------------------
// Settings files, debug log and version banner

// ---------------------------------------------------------------------------
// DOS shell and directory listing

// Lists every entry of dir (no trailing backslash; a root as C:) as
// dir\NAME, one a line, writing prompt and waiting for a key after each
// 18 lines (the first pause after the 19th); '!' at a pause ends the
// listing. dir holds at most 63 characters.
void Event_show_curdir(const char* dir, const char* prompt);
// Runs the command interpreter (COMSPEC, else COMMAND.COM) with text shown
// above its drive-and-directory prompt, and gives PROMPT back its earlier
// value afterwards. text holds at most 242 characters.
void Event_DOS_prompt(const char* text);

} // namespace tessera
