// VOLSPY: reports a drive's boot-sector OEM name and version, its volume
// label and its volume serial number.
#include "dos/conio.h"
#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/mem.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

using namespace dos;

// The boot sector and the request packet of the absolute disk read live in
// conventional memory, where DOS reaches them through DS:BX. The sector
// buffer is given room for the largest sector DOS reads (4096 bytes), so a
// drive with sectors over 1024 bytes never writes past it; the tool looks
// at its first 1024 bytes only.
far_ptr<unsigned char> bootsector;
char ver[9];
far_ptr<unsigned char> block;

static const char* const drives[26] = {
    "A:", "B:", "C:", "D:", "E:", "F:", "G:", "H:", "I:", "J:", "K:", "L:", "M:",
    "N:", "O:", "P:", "Q:", "R:", "S:", "T:", "U:", "V:", "W:", "X:", "Y:", "Z:"};

static int same_text(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return 0;
        if (!x) return 1;
    }
}

int main(int argc, char* argv[]) {
    const char* final;
    int drive;
    char filename[13];
    find_t fileinfo;
    REGS regs;
    SREGS sregs;
    int serial;

    bootsector = malloc(4096);
    block = malloc(10);
    _fmemset(bootsector, 0, 4096);
    _fmemset(block, 0, 10);

    clrscr();
    for (int i = 1; i < argc; ++i) {
        if ((argv[i][0] == '/' || argv[i][0] == '-') && argv[i][1] == '?') {
            clrscr();
            printf("\nVOLSPY drive information (LITE) Build 1.1.7, by the TESSERA developers, "
                   "2026\n\n");
            printf("\nChecks and views drive serial number, OEM name and version,\n");
            printf("and Volume name.\n\n");
            printf("USAGE: VOLSPY [drive]:\n");
            printf("\n\nExample:\n");
            printf("VOLSPY A:   -Check info on the A:- 3 1/2 floppy.\n");
            printf("VOLSPY C:   -Check info on the C:- hard disc drive\n\n");
            exit(0);
        }
    }

    final = argc > 1 ? argv[1] : "";
    if (final[0] == '\0') {
        clrscr();
        printf("\nType VOLSPY /? for help.\n\n");
        exit(0);
    }

    drive = 2;
    for (int i = 0; i < 26; ++i)
        if (same_text(final, drives[i])) {
            drive = i;
            break;
        }

    // Request packet: first sector 0, one sector, buffer bootsector.
    for (int i = 0; i < 4; ++i)
        block[i] = 0;
    block[4] = 1;
    block[5] = 0;
    block[6] = static_cast<unsigned char>(FP_OFF(bootsector) & 0xFF);
    block[7] = static_cast<unsigned char>(FP_OFF(bootsector) >> 8);
    block[8] = static_cast<unsigned char>(FP_SEG(bootsector) & 0xFF);
    block[9] = static_cast<unsigned char>(FP_SEG(bootsector) >> 8);

    regs.h.al = static_cast<unsigned char>(drive);
    regs.x.cx = 0xFFFF;
    regs.x.bx = FP_OFF(block);
    sregs.ds = FP_SEG(block);
    int86x(0x25, &regs, &regs, &sregs);

    printf("\n\nDrive %c\n-------\n\n", 'A' + drive);

    int stop = 0;
    for (int i = 0; i < 8; ++i) {
        if (bootsector[3 + i] == 0) stop = 1;
        ver[i] = stop ? '\0' : static_cast<char>(bootsector[3 + i]);
    }
    ver[8] = '\0';
    printf("OEM name and version ID: %s\n", ver);

    sprintf(filename, "%c:\\*.*", 'A' + drive);
    if (_dos_findfirst(filename, 0x08, &fileinfo) == 0)
        printf("Volume name            : %s\n", fileinfo.name);

    if (ver[6] == '.' && ver[5] >= '4' && ver[5] <= '9') {
        // A FAT32 boot sector (no 16-bit FAT size at 16h) keeps its serial
        // number at 43h; FAT12 and FAT16 keep it at 27h.
        serial = (bootsector[0x16] == 0 && bootsector[0x17] == 0) ? 0x43 : 0x27;
        printf("Serial number          : %02X%02X-%02X%02X\n\n", bootsector[serial + 3],
               bootsector[serial + 2], bootsector[serial + 1], bootsector[serial]);
    }
    return 0;
}
