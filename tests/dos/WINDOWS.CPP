/* WINDOWS.CPP -- a text window, cells read back through far pointers */
#include <conio.h>
#include <dos.h>
#include <stdio.h>

char save[2 * 10 * 3];

void main()
{
    unsigned int far *cells = MK_FP(0xB800, 0);
    unsigned char far *bytes = MK_FP(0xB800, 0);
    int x, y, i;

    textmode(C80);
    textattr(0x1E);
    window(10, 5, 19, 7);
    clrscr();
    cputs("Hello from the window of conio");
    x = wherex();
    y = wherey();
    gotoxy(3, 2);
    clreol();
    gettext(10, 5, 19, 7, save);
    window(1, 1, 80, 25);
    textmode(C80);
    puttext(1, 1, 10, 3, save);

    printf("cursor %d %d\n", x, y);
    for (y = 0; y < 3; y++) {
        printf("line ");
        for (i = 0; i < 10; i++)
            putchar(bytes[(y * 80 + i) * 2]);
        printf(" attr %02X\n", bytes[(y * 80) * 2 + 1]);
    }
    printf("cell %04X\n", cells[0] & 0xFFFF);
    printf("step %d\n", (int)((char far *)(cells + 1) - (char far *)cells));
}
