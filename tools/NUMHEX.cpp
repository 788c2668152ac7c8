// NUMHEX: converts a decimal number, from the command line or typed at a
// prompt, to hexadecimal.
#include <cstdint>
#include <cstring>

#include "dos/conio.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

using namespace dos;

static void banner() {
    printf("\n\n\nDECIMAL to HEXIDECIMAL Converter.\n");
    printf("Written by the TESSERA developers, 1994, 1997.\n");
    printf("Free software: copy and share it as you like.\n");
    printf("Version 3.0.\n\n");
}

int main(int argc, char* argv[]) {
    char final[255];
    std::int32_t number;

    clrscr();
    for (int i = 1; i < argc; ++i) {
        if ((argv[i][0] == '/' || argv[i][0] == '-') && argv[i][1] == '?') {
            clrscr();
            banner();
            printf("\n\nUSAGE: NUMHEX (decimal number[optional])\n\n");
            printf("\nIf you enter a alpha character, you will be prompted\n");
            printf("to enter a decimal number.\n");
            exit(0);
        }
    }

    // final holds 254 characters: a longer argument is cut there.
    final[0] = '\0';
    if (argc > 1) {
        std::strncpy(final, argv[1], sizeof final - 1);
        final[sizeof final - 1] = '\0';
    }
    number = static_cast<std::int16_t>(atol(final));

    banner();
    if (number == 0) {
        printf("\nEnter a Decimal number. \n");
        final[0] = '\0';
        gets(final, sizeof final); // a longer line: its first 254 characters
        if (final[0] == '\0') {
            printf("\nHuh?!\n");
            exit(0);
        }
        number = static_cast<std::int16_t>(atol(final));
    }
    printf("\nThe value is : %x  \n", static_cast<std::uint32_t>(number));
    return 0;
}
