// Test program for the window's keys: in mode 13h (which opens the window
// in auto), it takes two keys with getch, then returns to text mode and
// prints the codes getch gave, in decimal, one per line.
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/stdio.h"

using namespace dos;
using namespace tessera;

int main() {
    SetVideoMode(19);
    screen_fill(1);
    const int first = getch();
    const int second = getch();
    SetVideoMode(3);
    printf("%d\n%d\n", first, second);
    return 0;
}
