// UPDATE: brings one file up to date in every ZIP archive of a drive (or of
// every drive from C: to Z:), by having PKZIP freshen each match of the
// archive pattern in its own directory, and reports how many it found.
#include <cstdint>
#include <cstring>

#include "dos/conio.h"
#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

using namespace dos;

// Longest arguments the fields hold (pattern, file to update with).
#define MAX_PATTERN 79
#define MAX_FILE 24
#define LEVELS 50

char arg1[80];
char arg2[25];
char search[14];
char with_commas[12];
std::uint32_t found;

ffblk ff1;
char command[100];
char curdir[67];

void scandirs(void);
void is_it_here(void);
void show_found(void);
void add_commas(std::uint32_t bignum);

static const char* const help_text[] = {
    "UPDATE! Build 1.1 -  A .ZIP file update utility.\n",
    "USAGE: UPDATE {zipfile}.zip  {filename}\n\n",
    "The FIRST parameter MUST be of .ZIP format!\n",
    "The second parameter is the filename that you want to update\n",
    "the .ZIP file with. You can include path to file if possible.\n",
    "\n\nFor example:\n",
    "UPDATE *.ZIP C:\\OUTPUT\\TEST.EXE\n",
    "UPDATE *.ZIP TEST.EXE\n",
    "\n\nUPDATE! Will search the current drive for all instances of\n",
    "the file you specify. It will update it as it searches.\n",
    "\nPKZIP.EXE MUST be in your path to work!!!\n\n",
};

static void upper_case(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 'a' + 'A');
}

// /? shows the help screen, /x the arguments; either ends the program.
static void take_switches(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '/' && argv[i][0] != '-') continue;
        if (argv[i][1] == '?') {
            clrscr();
            for (const char* text : help_text)
                printf("%s", text);
            exit(0);
        }
        if (argv[i][1] == 'x') {
            static const char* const labels[] = {"\nArgv0: ", "\nArgv1: ", "\nArgv2: ", "\nArgv3: ",
                                                 "\nArgv4: ", "\nArgv5: ", "\nArgv6: "};
            printf("\nArguement display:\n");
            for (int pos = 0; pos < 7; ++pos)
                printf("%s%s", labels[pos], pos < argc ? argv[pos] : "");
            exit(0);
        }
    }
}

// The archive pattern into arg1 (in capitals) and the file into arg2, each
// checked; a missing or too long one ends the program with its message.
static void take_arguments(int argc, char* argv[]) {
    // An argument longer than its field is refused whole: cut short, it
    // would name a different archive pattern or file.
    const char* pattern = argc > 1 ? argv[1] : "";
    const char* with = argc > 2 ? argv[2] : "";
    const int pattern_too_long = strlen(pattern) > MAX_PATTERN;
    const int file_too_long = strlen(with) > MAX_FILE;

    strncpy(arg1, pattern, MAX_PATTERN);
    strncpy(arg2, with, MAX_FILE);
    upper_case(arg1);

    printf("\n\rUpdating: ");
    if (pattern_too_long) {
        for (const char* p = pattern; *p; ++p)
            putchar(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    } else {
        printf("%s", arg1);
    }
    printf("...  Please wait...\n\n");

    if (arg1[0] == '\0') {
        printf("\n\nType UPDATE /? for help.\n\n");
        exit(0);
    }
    if (arg2[0] == '\0') {
        printf("\n\nNO FILE TO UPDATE WITH!\nType UPDATE /? for help.\n\n");
        exit(0);
    }
    if (pattern_too_long) {
        printf("\n\nPATTERN TOO LONG! At most %d characters.\nType UPDATE /? for help.\n\n",
               MAX_PATTERN);
        exit(0);
    }
    if (file_too_long) {
        printf("\n\nFILE NAME TOO LONG! At most %d characters.\nType UPDATE /? for help.\n\n",
               MAX_FILE);
        exit(0);
    }
}

int main(int argc, char* argv[]) {
    char drive[MAXDRIVE], dir[MAXDIR], file[MAXFILE], ext[MAXEXT];
    int start_drive, curdrive, retcode = 0;
    char start_dir[MAXDIR];

    take_switches(argc, argv);
    take_arguments(argc, argv);

    setcbrk(1);

    fnsplit(argv[0], drive, dir, file, ext);
    start_drive = drive[0];
    strcpy(start_dir, dir);
    if (start_dir[0] != '\0' && start_dir[strlen(start_dir) - 1] == '\\')
        start_dir[strlen(start_dir) - 1] = '\0';

    fnsplit(arg1, drive, dir, file, ext);
    if (dir[0] != '\0') printf("Extraneous %s path ignored.\n\n", dir);
    strcpy(search, file);
    strcat(search, ext);

    if (argc == 3 && arg1[1] == 'A') {
        for (curdrive = 'C'; curdrive <= 'Z'; ++curdrive) {
            if (_chdrive(curdrive - 64) == -1) continue;
            chdir("\\");
            printf("Scanning drive %c:", curdrive);
            scandirs();
        }
    } else {
        if (drive[0] != '\0') retcode = _chdrive(drive[0] - 64);
        if (retcode == 0) {
            chdir("\\");
            scandirs();
        } else {
            printf("\nInvalid drive specification.\n");
        }
    }

    _chdrive(start_drive - 64);
    if (start_dir[0] != '\0') chdir(start_dir);

    if (found == 1) {
        printf("\n1 file found.\n");
    } else if (found > 1) {
        add_commas(found);
        printf("%s files found.\n", with_commas);
    }
    exit(0);
}

// Depth first over the current drive from the current directory: one find
// record per level keeps that level's listing open below it.
void scandirs(void) {
    ffblk ff[LEVELS];
    int ptr = 0, first = 0, done;

    is_it_here();
    while (ptr != -1) {
        if (first == 0)
            done = findfirst("*.*", &ff[ptr], FA_DIREC);
        else
            done = findnext(&ff[ptr]);

        int entered = 0;
        while (done == 0) {
            if (ff[ptr].ff_attrib == FA_DIREC && ff[ptr].ff_name[0] != '.' &&
                chdir(ff[ptr].ff_name) == 0) {
                is_it_here();
                first = 0;
                entered = 1;
                break;
            }
            done = findnext(&ff[ptr]);
        }

        if (!entered) {
            --ptr;
            chdir("..");
            first = 1;
        } else if (ptr < LEVELS - 1) {
            ++ptr;
        } else {
            // The 50th level below the start is handled but not listed:
            // back up and go on with the last level's listing.
            chdir("..");
            first = 1;
        }
    }
}

void is_it_here(void) {
    if (findfirst(search, &ff1, FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_DIREC | FA_ARCH) != 0)
        return;
    getcwd(curdir, sizeof curdir);
    printf("%s\\", curdir);
    do {
        ++found;
        show_found();
    } while (findnext(&ff1) == 0);
}

void show_found(void) {
    upper_case(ff1.ff_name);
    strcpy(command, "pkzip -u ");
    strcat(command, ff1.ff_name);
    strcat(command, " ");
    strcat(command, arg2);
    system(command);
    command[0] = '\0';
}

void add_commas(std::uint32_t bignum) {
    char temp[12];
    int i, j, pos;
    char c;

    strcpy(with_commas, "   ,   ,   ");
    sprintf(temp, "%lu", (unsigned long)bignum);
    for (i = 0, j = (int)strlen(temp) - 1; i < j; ++i, --j) {
        c = temp[i];
        temp[i] = temp[j];
        temp[j] = c;
    }
    // A count of a thousand million or more does not fit the template:
    // it is written whole instead.
    if (strlen(temp) > 9) {
        sprintf(with_commas, "%lu", (unsigned long)bignum);
        return;
    }
    pos = 0;
    for (i = 0; temp[i] != '\0' && pos < 11; ++i) {
        if (pos == 3 || pos == 7) ++pos;
        with_commas[pos++] = temp[i];
    }
    with_commas[pos] = '\0';
    for (i = 0, j = pos - 1; i < j; ++i, --j) {
        c = with_commas[i];
        with_commas[i] = with_commas[j];
        with_commas[j] = c;
    }
}
