// BARS: colour bars and a caption in mode 13h, until a key is pressed.
// A small program written against TESSERA, as its users write them.
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/stdio.h"

using namespace dos;
using namespace tessera;

int main(int argc, char* argv[]) {
    if (argc > 1 && (argv[1][0] == '/' || argv[1][0] == '-') && argv[1][1] == '?') {
        printf("\nUSAGE: BARS    (any key ends)\n\n");
        return 0;
    }
    RGB_color_typ red = {63, 0, 0};

    SetVideoMode(19);
    SetPaletteRegister(1, &red);
    for (int x = 0; x < 320; x += 2)
        ver_line(0, 199, (std::uint16_t)x, (std::uint16_t)(x < 160 ? 1 : 15));
    Hor_line(0, 319, 100, 0);
    Blit_string(8, 8, 14, "BARS", 0);
    getch();
    SetVideoMode(3);
    printf("BARS done\n");
    return 0;
}
