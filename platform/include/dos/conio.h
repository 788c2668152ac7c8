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

// DOS function 07h: wait for a key and take its character code, without
// echo and without Ctrl-C checking. An extended key gives 0, then its scan code.
int getch();
// Non-zero when a key is waiting.
int kbhit();

} // namespace dos
