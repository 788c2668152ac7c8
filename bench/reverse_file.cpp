// reverse_file SOURCE TARGET: Reversefile as a program; its result is the exit status.
#include "TESSERA.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return tessera::Reversefile(argv[1], argv[2]) == 0 ? 0 : 1;
}
