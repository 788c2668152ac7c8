// DOS shell escape and paged directory listing.
#include <cstring>

#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/process.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

using namespace dos;

namespace tessera {

// Lists a directory a page at a time and runs a command shell under a changed prompt. The listing
// pauses for a key after each full page, and '!' ends it early. The shell call saves PROMPT,
// replaces it, waits for the shell to exit and puts the old value back, so that order matters.
void Event_show_curdir(const char* dir, const char* prompt) {
    char search_path[68];
    char entry_path[80];
    find_t record;
    std::int16_t line_count = 0;
    std::uint8_t key;

    printf("\n");
    sprintf(search_path, "%s\\*.*", dir);
    for (unsigned done = _dos_findfirst(search_path, 0xFF, &record); done == 0;
         done = _dos_findnext(&record)) {
        sprintf(entry_path, "%s\\%s", dir, record.name);
        printf("%s\n", entry_path);
        // The test comes before the increment, so the first pause follows 19 entries and later
        // ones 18, as the count then restarts at 1.
        if (line_count > 17) {
            printf("%s", prompt);
            key = (std::uint8_t)getch();
            if (key == '!') {
                printf("\n--User break--\n");
                return;
            }
            line_count = 0;
        }
        ++line_count;
    }
    printf("\n\n");
}

void Event_DOS_prompt(const char* text) {
    const char* comspec;
    char saved[256];
    int had_prompt;
    char setting[256];
    REGS regs;

    // The normal underline cursor (_setcursortype(2)): lines 6 to 7.
    regs.h.ah = 0x01;
    regs.h.ch = 6;
    regs.h.cl = 7;
    int86(0x10, &regs, &regs);

    comspec = getenv("COMSPEC");
    if (comspec == nullptr) comspec = "COMMAND.COM";

    const char* old = getenv("PROMPT");
    had_prompt = old != nullptr;
    if (had_prompt) {
        // Copied before putenv replaces the variable; at most 255 characters are kept.
        strncpy(saved, old, sizeof saved - 1);
        saved[sizeof saved - 1] = '\0';
    } else {
        saved[0] = '\0';
    }

    // After the text, $_ starts a new line, $p shows the current path and $g a '>'.
    sprintf(setting, "PROMPT=%s$_$p$g", text);
    putenv(setting);
    char path[256];
    strncpy(path, comspec, sizeof path - 1);
    path[sizeof path - 1] = '\0';
    spawnlp(P_WAIT, path, path, nullptr);

    // Without an earlier PROMPT, "PROMPT=" leaves it unset again.
    sprintf(setting, "PROMPT=%s", saved);
    putenv(setting);
}

} // namespace tessera
