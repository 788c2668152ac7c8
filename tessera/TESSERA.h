// TESSERA: routines for small DOS programs -- mode 13h graphics, text-mode
// effects, keyboard, speaker and clock services, files and settings.
//
// Integers are 16 bits and long integers 32 bits, as on the PC; pointers to
// memory that the library draws into or allocates are far pointers into the
// machine's memory image. Records handed to the library belong to the caller.
#pragma once

#include <cstdint>

#include "dos/far.h"
#include "dos/ofstream.h"
#include "dos/stdio.h"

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

// Cursor kinds: 1 none, 3 solid block, any other the normal underline.
void Event_Reset_cursor(std::int16_t kind);
void Event_clear();
// Console coordinates (column 1-80, row 1-25).
void Event_imessage(const char* text, std::int16_t column, std::int16_t row,
                    std::uint8_t attribute);
std::int16_t Event_cmessage(const char* text, std::int16_t row);
// BIOS coordinates (row 0-24, column 0-79) on page 0.
void put_cursor(std::int16_t row, std::int16_t column);
void write_char(std::uint8_t character, std::int16_t foreground, std::int16_t background);
void write_string_color(const char* text, std::int16_t foreground, std::int16_t background,
                        std::int16_t row, std::int16_t column);

// ---------------------------------------------------------------------------
// Animated text effects

// Pauses are milliseconds; positions console coordinates.
void Event_Write(const char* text, std::int16_t pause, std::int16_t frequency);
void fader(const char* text, std::int16_t column, std::int16_t row, std::int16_t first,
           std::int16_t middle, std::int16_t last);
void cntr_fader(const char* text, std::int16_t column, std::int16_t row, std::int16_t first,
                std::int16_t middle, std::int16_t last);
// Busy indicator at the cursor (styles 1-5) until a key waits; the key is left waiting.
void Event_Cur_wait(std::int16_t pause, std::int16_t style);
void Event_ibar(std::int16_t column, std::int16_t row, std::int16_t count, const char* piece,
                std::uint8_t attribute);
void Event_horibar(const char* label, std::int16_t row, const char* piece, std::int16_t pause);

// ---------------------------------------------------------------------------
// Keyboard, sound and timing

// The alarm tune: frequencies in hertz, ended by 0.
extern const std::uint16_t alarm_tune[8];

void Slow_Down(std::int16_t ms);
// INT 15h 86h: 0 when the BIOS took the wait, 1 when it refused it.
std::int16_t Wait(std::int32_t us);
void Event_PC_Beep(std::int16_t frequency, std::int16_t ms);
void soundalarm();
// A pseudo-random number from 0 to n - 1, seeded anew from the time at each call.
std::int16_t Event_DNA_Num(std::int16_t n);
// A SIGINT handler that installs itself again: Ctrl-C and Ctrl-Break do no harm.
void breaker(int sig);
std::uint16_t Get_controlkeys(std::uint16_t mask);
std::uint8_t Get_asciikey();
std::uint16_t Get_scancode();

// ---------------------------------------------------------------------------
// CMOS clock and BCD

std::uint16_t BCD_ASC(std::uint8_t bcd);
std::uint16_t BCD_Bin(std::uint8_t bcd);
std::uint16_t ASC_BCD(std::uint8_t tens, std::uint8_t units);
std::uint16_t Bin_BCD(std::uint8_t value);
std::uint8_t GetCMOS(std::uint8_t reg);
void PutCMOS(std::uint8_t reg, std::uint8_t value);
// "mm-dd-ccyy" and "hh:mm:ss" in the library's own buffers, overwritten at each call.
char* H_today_date();
char* H_Rtime();

// ---------------------------------------------------------------------------
// File utilities

// 255 no such path; 1 archive, 2 read-only, 3 hidden, 4 system, 5 volume
// label, 6 directory (the first of these bits that is set); 155 none.
std::int16_t H_check_file_exist(const char* path);
void ReverseBlock(std::uint8_t* buffer, std::int16_t count);
void UnReverseBlock(std::uint8_t* buffer, std::int16_t count);
// 255 source not opened, 155 target not created, else the target's fclose: 0 or -1.
std::int16_t Reversefile(const char* source, const char* target);
std::int16_t Unreversefile(const char* source, const char* target);
// Each byte moves by 3, modulo 256: forward in encrypt, back in decrypt.
void encrypt(char* text);
void decrypt(char* text);
std::int16_t Key_encrypt(std::int16_t key, char* text);
std::int16_t Key_decrypt(std::int16_t key, char* text);
// mode 1: read the start of file into DUMP (at most its 1024 bytes); mode 2:
// write text to file through Setup_files. 0 done, 1 not opened.
std::int16_t disc_buffer(const char* file, const char* text, std::int32_t length,
                         std::int16_t mode);

// ---------------------------------------------------------------------------
// Settings files, debug log and version banner

extern dos::FILE* SETUP_FILE;
extern char sting[100];
extern char debug_on[9];
extern dos::ofstream Setup_files;
extern std::uint8_t DUMP[1024];

void Stripspaces(char* text);
std::int16_t ini_read(const char* name, const char* search, std::int16_t offset, char* value);
std::int16_t ini_mod(const char* name, const char* search, std::int16_t offset, char* value,
                     const char* new_text);
void ini_write(const char* name, const char* first, const char* second);
std::int16_t debugging(const char* name, const char* first, const char* second,
                       std::int32_t number);
void check_TS_version();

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
