// Test program for mode 13h in the terminal: a picture of diagonal bands in
// all 256 colours, then frames of one kind, one per vertical retrace.
//
//   FRAMES_TEST full N      N frames in which the picture moves by a pixel
//   FRAMES_TEST keyed N     frames in which the picture moves, until a key
//                           comes; then N more, and the file FRAMES.END
//   FRAMES_TEST palette N   N frames in which only the palette turns by an entry
//   FRAMES_TEST fade        the palette fades to black (fade_vga)
//   FRAMES_TEST still       the picture alone
//
// With N the program ends after the frames; otherwise it waits for a key.
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "dos/string.h"

using namespace dos;
using namespace tessera;

static void wait_frame(void) {
    while (inportb(0x3DA) & 0x08) {
    }
    while (!(inportb(0x3DA) & 0x08)) {
    }
}

static void draw(int shift) {
    far_ptr<std::uint8_t> screen = MK_FP(0xA000, 0x0000);
    int x, y;
    for (y = 0; y < 200; y++)
        for (x = 0; x < 320; x++)
            screen[static_cast<std::uint16_t>(y * 320 + x)] =
                static_cast<std::uint8_t>((x + shift) / 2 + y);
}

int main(int argc, char* argv[]) {
    RGB_color_typ c;
    int i, n, k;
    long frames = argc > 2 ? atol(argv[2]) : 0;

    SetVideoMode(19);
    for (i = 0; i < 256; i++) {
        c.red = static_cast<std::uint8_t>(i & 63);
        c.green = static_cast<std::uint8_t>((i * 3) & 63);
        c.blue = static_cast<std::uint8_t>(63 - (i & 63));
        SetPaletteRegister(static_cast<std::int16_t>(i), &c);
    }
    draw(0);
    if (argc > 1 && strcmp(argv[1], "full") == 0) {
        for (n = 1; n <= frames; n++) {
            wait_frame();
            draw(n);
        }
    } else if (argc > 1 && strcmp(argv[1], "keyed") == 0) {
        for (n = 1; !kbhit(); n++) {
            wait_frame();
            draw(n);
        }
        getch();
        for (k = 1; k <= frames; k++) {
            wait_frame();
            draw(n + k);
        }
        fclose(fopen("FRAMES.END", "wb"));
    } else if (argc > 1 && strcmp(argv[1], "palette") == 0) {
        for (n = 1; n <= frames; n++) {
            RGB_color_typ first;
            wait_frame();
            GetPaletteRegister(0, &first);
            for (k = 0; k < 255; k++) {
                GetPaletteRegister(static_cast<std::int16_t>(k + 1), &c);
                SetPaletteRegister(static_cast<std::int16_t>(k), &c);
            }
            SetPaletteRegister(255, &first);
        }
    } else if (argc > 1 && strcmp(argv[1], "fade") == 0) {
        fade_vga();
    }
    if (frames == 0) getch();
    SetVideoMode(3);
    return 0;
}
