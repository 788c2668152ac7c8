// A test program for TESSERA's listing and shell escape, as a program
// linking the library calls them:
//   shell_test list DIR PROMPT   lists DIR with PROMPT at each pause
//   shell_test shell TEXT        starts the interpreter with TEXT above its
//                                prompt, then shows what PROMPT holds again
//   shell_test keys TEXT         takes a key, starts the interpreter with
//                                TEXT, takes a key, and shows both keys
#include <cstring>

#include "TESSERA.h"
#include "dos/conio.h"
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
    printf("usage: shell_test list DIR PROMPT | shell_test shell TEXT | shell_test keys TEXT\n");
    return 1;
}
