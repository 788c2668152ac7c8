/* MODE13.CPP -- mode 13h by the BIOS, pixels through a far pointer,
   the palette through the DAC ports */
#include <dos.h>
#include <conio.h>
#include <mem.h>
#include <stdio.h>

unsigned char far *vga;

void set_mode(unsigned char mode)
{
    union REGS r;
    r.h.ah = 0x00;
    r.h.al = mode;
    int86(0x10, &r, &r);
}

void set_colour(int index, int red, int green, int blue)
{
    outp(0x3C8, index);
    outp(0x3C9, red);
    outp(0x3C9, green);
    outp(0x3C9, blue);
}

void main()
{
    int i, r, g, b;

    vga = (unsigned char far *)MK_FP(0xA000, 0);
    set_mode(0x13);
    set_colour(1, 63, 0, 0);
    set_colour(2, 0, 0, 63);
    _fmemset(vga, 2, 64000u);
    for (i = 0; i < 200; i++)
        vga[i * 320 + i] = 1;

    outp(0x3C7, 1);
    r = inp(0x3C9);
    g = inp(0x3C9);
    b = inp(0x3C9);
    printf("dac %d %d %d\n", r, g, b);
    printf("pixel %d %d\n", vga[5 * 320 + 5], vga[5 * 320 + 6]);
    printf("segment %04X offset %04X\n", FP_SEG(vga + 320), FP_OFF(vga + 320));

    getch();
    set_mode(0x03);
}
