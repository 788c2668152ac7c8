// KARET: sets the shape of the text-mode cursor to one of eleven scan-line
// ranges, chosen by number at a prompt.
#include <cstdint>

#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

using namespace dos;

std::int16_t size = 0;

// Start and end scan lines of sizes 1 to 11.
static const std::int8_t shapes[11][2] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 7}, {1, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7},
};

void size_cursor(std::int8_t start, std::int8_t end) {
    REGS regs{};
    regs.h.ah = 0x01;
    regs.h.ch = static_cast<std::uint8_t>(start);
    regs.h.cl = static_cast<std::uint8_t>(end);
    int86(0x10, &regs, &regs);
}

int main() {
    clrscr();
    printf("KARET V2.0 by the TESSERA developers, 1997 ");
    printf("Free software: copy and share it as you like.\n");
    printf("\n\nThis program changes you cursor size or reverses it. Just type ");
    printf("in a number\nto specify.\n");
    printf("1-4 will reverse the cursor.  5-7 'BLOCK' cursor.  8-10 Size of cursor.\n");
    printf("\n\n\n\nEnter the size of cursor you want. (1-11)\n");

    scanf("%hi", &size);

    if (size > 11) printf("\nYou have to enter numbers 1-11 ONLY!\n");
    if (size >= 1 && size <= 11)
        size_cursor(shapes[size - 1][0], shapes[size - 1][1]);
    else
        printf("\nEnter a number 1-11, please!\n");
    exit(0);
}
