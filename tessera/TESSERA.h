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
    std::uint8_t header[124];      // the file's header as read, not interpreted
    RGB_color_typ palette[256];    // components 0 to 63
    dos::far_ptr<std::uint8_t> buffer; // 64001 bytes: the picture, then the byte after it
};

void InitPCX(pcx_picture_typ* image);
void DeletePCX(pcx_picture_typ* image);
std::int16_t LoadPCX(const char* filename, pcx_picture_typ* image, std::int16_t enable_palette);
void ShowPCXBuffer(pcx_picture_typ* image);
void Event_DrawPCX(const char* filename);

// ---------------------------------------------------------------------------
// Palette fades, dissolve and tick waits

// ---------------------------------------------------------------------------
// ROM-font text on the graphics screen

// ---------------------------------------------------------------------------
// Double buffer

// ---------------------------------------------------------------------------
// Sprites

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
