// The console runtime over the text screen.
#pragma once

#include <cstdint>

namespace dos {
// Clear the text screen to the current attribute; cursor to the top left.
void clrscr();
// DOS function 07h: wait for a key and take its character code, without
// echo and without Ctrl-C checking. An extended key gives 0, then its scan code.
int getch();
// Non-zero when a key is waiting.
int kbhit();
} // namespace dos
