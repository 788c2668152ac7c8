// ENDS_TEST MODE [COUNT]
//   open COUNT  writes COUNT files F0.TXT... and returns from main, all still open
//   exit        writes F0.TXT and calls exit(0) with it open
//   ofstream    writes F0.TXT through the library's output stream object,
//               left open for its destructor to close after the exit
//   break       writes F0.TXT and waits on kbhit until a Ctrl-C ends it
//   video       prints the first byte of VideoBuffer, read before any other call
//   rom         prints the first row of character 1 from rom_char_set, read first
//   static      prints the attribute of the text screen's first cell, read
//               while the static objects were built (with ENDS_TEST_STATIC
//               set; otherwise nothing is read before main)
#include <cstdint>
#include <cstdlib>

#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "dos/string.h"

using namespace dos;
using namespace tessera;

namespace {
constexpr far_ptr<std::uint8_t> text_screen = MK_FP(0xB800, 0); // builds nothing
const unsigned first_attribute = std::getenv("ENDS_TEST_STATIC") ? text_screen[1] : 0;

FILE* write_open(int i) {
    char name[16];
    sprintf(name, "F%d.TXT", i);
    FILE* f = fopen(name, "w");
    if (f) fprintf(f, "file %d\n", i);
    return f;
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    if (strcmp(argv[1], "video") == 0) {
        const unsigned v = VideoBuffer[0];
        printf("%u\n", v);
    } else if (strcmp(argv[1], "rom") == 0) {
        const unsigned v = rom_char_set[8];
        printf("%u\n", v);
    } else if (strcmp(argv[1], "static") == 0) {
        printf("%u\n", first_attribute);
    } else if (strcmp(argv[1], "open") == 0) {
        const int count = argc > 2 ? dos::atoi(argv[2]) : 1;
        for (int i = 0; i < count; ++i)
            if (!write_open(i)) return 2;
    } else if (strcmp(argv[1], "ofstream") == 0) {
        Setup_files.open("F0.TXT");
        Setup_files << "file 0\n";
    } else if (strcmp(argv[1], "exit") == 0) {
        if (!write_open(0)) return 2;
        dos::exit(0);
    } else if (strcmp(argv[1], "break") == 0) {
        if (!write_open(0)) return 2;
        while (!kbhit()) {
        }
        return 0; // a key that is no break
    }
    return 0;
}
