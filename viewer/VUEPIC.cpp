// VUEPIC: shows a 320 x 200 x 256 PCX picture full screen in mode 13h
// until a key is pressed, then returns to the 80 x 25 colour text mode.
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

using namespace dos;
using namespace tessera;

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '/' && argv[i][0] != '-') continue;
        switch (argv[i][1]) {
        case '?':
            clrscr();
            printf("\nVUEPIC! picture viewer, by the TESSERA developers, 2026\n\n");
            printf("\nUSAGE: VUEPIC {filename}\n");
            printf("\n\nPCX file MUST be 320x200x256 format!\n\n");
            exit(0);
        case 'a':
            // Positions past the last argument hold no text; the runtime
            // writes a null text as "(null)".
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif
            for (int pos = 0; pos < 4; ++pos)
                printf("%s\n", pos <= argc ? argv[pos] : nullptr);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
            break;
        default:
            break;
        }
    }

    if (argc < 2) {
        printf("\n\nNo file specified, please enter VUEPIC {filename}\n\n");
        exit(1);
    }

    SetVideoMode(19);
    Event_DrawPCX(argv[1]);
    getch();
    SetVideoMode(3);
    return 0;
}
