/* TESSDEMO.CPP -- the library from a DOS source */
#include <conio.h>
#include <stdio.h>
#include <stdlib.h>
#include "TESSERA.H"

RGB_color_typ red = {63, 0, 0};
RGB_color_typ white = {63, 63, 63};

void main(void)
{
    SetVideoMode(19);
    SetPaletteRegister(1, &red);
    SetPaletteRegister(15, &white);
    screen_fill(0);
    Hor_line(0, 319, 100, 1);
    ver_line(0, 199, 200, 15);
    Blit_string(8, 8, 14, "TESSERA", 0);
    printf("pixel %d %d\n", VideoBuffer[100 * 320 + 5], VideoBuffer[50 * 320 + 200]);
    printf("abs %d %d\n", abs(-5), abs((short)-32768));
    getch();
    SetVideoMode(3);
}
