// Test program for the terminal: TESSERA's text output and effects in four
// steps. After each step the text screen (4000 bytes of B800:0000), the
// cursor's row and column and its start and end lines are written to
// SCREENn.DAT, and the program waits for a key before it goes on.
//
//   1  coloured BIOS characters, control codes as glyphs, a blinking cell,
//      a placed message, the interval bar and the labelled bar; block cursor
//   2  the five busy indicators, one per key pressed while they run
//   3  the typewriter with a text longer than a row; the cursor hidden
//   4  a centred fade on a blue window; the normal cursor at the top left
//
// With the argument "break" it only runs the spinner until a key comes;
// with "breaker" it first makes breaker its Ctrl-C handler.
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/signal.h"
#include "dos/stdio.h"
#include "dos/string.h"

using namespace dos;
using namespace tessera;

static void checkpoint(int n) {
    REGS r;
    char name[16];
    far_ptr<std::uint8_t> screen = MK_FP(0xB800, 0x0000);
    FILE* f;
    unsigned i;

    r.h.ah = 0x03; /* cursor position and shape */
    r.h.bh = 0;
    int86(0x10, &r, &r);
    sprintf(name, "SCREEN%d.DAT", n);
    f = fopen(name, "wb");
    for (i = 0; i < 4000; i++)
        fputc(screen[static_cast<std::uint16_t>(i)], f);
    fputc(r.h.dh, f);
    fputc(r.h.dl, f);
    fputc(r.h.ch, f);
    fputc(r.h.cl, f);
    fclose(f);
    getch();
}

int main(int argc, char* argv[]) {
    int style;

    if (argc > 1 && strcmp(argv[1], "breaker") == 0) signal(2, breaker);
    if (argc > 1 && (strcmp(argv[1], "break") == 0 || strcmp(argv[1], "breaker") == 0)) {
        printf("Waiting ");
        Event_Cur_wait(20, 1);
        getch();
        return 0;
    }

    Event_clear();
    write_string_color("AB", 14, 1, 0, 78);
    write_string_color("\x01\x02\x03\x07\x08\x0A\x0D\x1B\x1E\x1F\x7F", 15, 4, 1, 0);
    put_cursor(2, 0);
    write_char(0xDB, 15, 8);
    Event_imessage("placed", 10, 4, 0x4E);
    Event_ibar(5, 6, 10, "\xB2", 0x1E);
    Event_horibar("Bar:", 8, "\xDC", 1);
    Event_Reset_cursor(3);
    gotoxy(40, 20);
    checkpoint(1);

    for (style = 1; style <= 5; style++) {
        gotoxy(10 * style + 10, 14);
        Event_Cur_wait(30, style);
        getch();
    }
    checkpoint(2);

    gotoxy(1, 17);
    Event_Write("Typed \x10 and \x11 with no click, on and on until the row is full and the "
                "text goes on below",
                1, 0);
    checkpoint(3);

    textattr(0x17);
    cntr_fader("Centred fade", 1, 5, 30, 60, 30);
    checkpoint(4);
    return 0;
}
