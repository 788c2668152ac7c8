// A test program for TESSERA's listing and shell escape, as a program
// linking the library calls them:
//   shell_test list DIR PROMPT   lists DIR with PROMPT at each pause
//   shell_test shell TEXT        starts the interpreter with TEXT above its
//                                prompt, then shows what PROMPT holds again
//   shell_test keys TEXT         takes a key, starts the interpreter with
//                                TEXT, takes a key, and shows both keys
//   shell_test look MODE         writes PARENT on the text screen, starts
//                                itself as "paint MODE", and shows what the
//                                screen holds after it
//   shell_test paint text|13h    writes CHILD on row 3 and moves the cursor,
//                                or (13h) draws a pixel of a colour it sets
//   shell_test run PROGRAM ARG... runs PROGRAM with the arguments (spawnvp)
#include <cstring>

#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/far.h"
#include "dos/process.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

using namespace dos;
using namespace tessera;

int main(int argc, char* argv[]) {
    if (argc == 4 && strcmp(argv[1], "list") == 0) {
        Event_show_curdir(argv[2], argv[3]);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "shell") == 0) {
        Event_DOS_prompt(argv[2]);
        const char* prompt = getenv("PROMPT");
        printf("[PROMPT after: %s]\n", prompt ? prompt : "(unset)");
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "keys") == 0) {
        const int before = getch();
        Event_DOS_prompt(argv[2]);
        const int after = getch();
        printf("[keys: %d %d]\n", before, after);
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "run") == 0)
        return spawnvp(P_WAIT, argv[2], &argv[2]) < 0 ? 1 : 0;
    if (argc == 3 && strcmp(argv[1], "paint") == 0) {
        textattr(0x1E);
        gotoxy(1, 3);
        cputs("CHILD");
        gotoxy(10, 5);
        _setcursortype(_SOLIDCURSOR);
        if (strcmp(argv[2], "13h") == 0) {
            SetVideoMode(19);
            RGB_color_typ colour = {1, 2, 3};
            SetPaletteRegister(7, &colour);
            Plot_pixelfast(5, 5, 7);
        }
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "look") == 0) {
        gotoxy(1, 3);
        cputs("PARENT");
        gotoxy(1, 1);
        spawnlp(P_WAIT, argv[0], argv[0], "paint", argv[2], nullptr);
        char text[6];
        for (int i = 0; i < 5; ++i)
            text[i] = static_cast<char>(peekb(0xB800, static_cast<std::uint16_t>(160 * 2 + 2 * i)));
        text[5] = 0;
        RGB_color_typ colour = {};
        GetPaletteRegister(7, &colour);
        const int mode = peekb(0x40, 0x49), x = wherex(), y = wherey();
        const int attr = peekb(0xB800, 160 * 2 + 1), shape = peek(0x40, 0x60);
        const int pixel = peekb(0xA000, 5 * 320 + 5);
        SetVideoMode(3);
        printf(
            "[screen: mode %d text %s attr %02X cursor %d,%d shape %04X pixel %d dac %d,%d,%d]\n",
            mode, text, attr, x, y, shape, pixel, colour.red, colour.green, colour.blue);
        return 0;
    }
    printf("usage: shell_test list DIR PROMPT | shell_test shell TEXT | shell_test keys TEXT\n");
    return 1;
}
