// The console runtime over the text screen: the cursor, the current text
// attribute and direct console output and input.
#pragma once

#include <cstdint>

namespace dos {

// The colours of textcolor and textbackground; BLINK added to a text colour
// makes it blink.
enum COLORS {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE,
};
inline constexpr int BLINK = 128;

// Cursor types of _setcursortype.
inline constexpr int _NOCURSOR = 0;
inline constexpr int _SOLIDCURSOR = 1;
inline constexpr int _NORMALCURSOR = 2;

// Clear the text screen to the current attribute; cursor to the top left.
void clrscr();
// Move the cursor to column x (1-80), row y (1-25); other positions are ignored.
void gotoxy(int x, int y);
// The cursor's column and row, counted from 1.
int wherex();
int wherey();
// The attribute of what cprintf, cputs and putch write next (initially 07h,
// light grey on black): textattr sets all of it, textcolor the foreground
// and blink (bits 0-3 and 7), textbackground the background (bits 4-6).
void textattr(int attr);
void textcolor(int colour);
void textbackground(int colour);
// The cursor: 0 hidden, 1 solid block, 2 normal underline.
void _setcursortype(int type);

// Direct console output at the cursor in the current attribute. '\n' moves
// down a line without returning to the first column, '\r' returns, '\b'
// steps back, '\a' sounds the bell; the text wraps at column 80 and the
// screen scrolls at row 25.
int putch(int c);
int cputs(const char* s);
[[gnu::format(printf, 1, 2)]] int cprintf(const char* fmt, ...);

// Text modes of textmode: LASTMODE is the text mode before the last
// textmode call. Every text mode shows as the 80 x 25 colour mode 03h.
enum text_modes { LASTMODE = -1, BW40 = 0, C40 = 1, BW80 = 2, C80 = 3, MONO = 7 };
// Set a text mode through the BIOS; the window becomes the whole screen
// and the attribute the normal 07h.
void textmode(int mode);
// The text window (columns left-right, rows top-bottom, from 1) that
// gotoxy, wherex/wherey, clrscr, clreol and the console output work in:
// output wraps at its right edge and scrolls it at its bottom. A window
// outside the screen or of no size is ignored. The cursor goes to its top
// left.
void window(int left, int top, int right, int bottom);
// Clear from the cursor to the window's right edge in the current attribute.
void clreol();
// Copy the screen rectangle (absolute columns and rows from 1, not the
// window's) to or from dest: for each cell its character then its
// attribute, rows top to bottom. 1, or 0 when the rectangle is not on
// the screen.
int gettext(int left, int top, int right, int bottom, void* dest);
int puttext(int left, int top, int right, int bottom, const void* source);
// getch, then the character written to the console (not for extended keys).
int getche();
// A line from the console with DOS's editing (as DOS function 0Ah): str[0]
// holds the room, at most str[0] - 1 characters are taken; str[1] gets
// their count and str + 2 the characters with a terminator. Returns str + 2.
char* cgets(char* str);

// DOS function 07h: wait for a key and take its character code, without
// echo and without Ctrl-C checking. An extended key gives 0, then its scan code.
int getch();
// Non-zero when a key is waiting.
int kbhit();

} // namespace dos
