// DOS directories, drives, attributes and the find first/next records.
#pragma once

#include <cstdint>

namespace dos {

// Attribute bits of a directory entry.
inline constexpr unsigned FA_RDONLY = 0x01;
inline constexpr unsigned FA_HIDDEN = 0x02;
inline constexpr unsigned FA_SYSTEM = 0x04;
inline constexpr unsigned FA_LABEL = 0x08;
inline constexpr unsigned FA_DIREC = 0x10;
inline constexpr unsigned FA_ARCH = 0x20;
inline constexpr unsigned _A_NORMAL = 0x00;
inline constexpr unsigned _A_RDONLY = FA_RDONLY;
inline constexpr unsigned _A_HIDDEN = FA_HIDDEN;
inline constexpr unsigned _A_SYSTEM = FA_SYSTEM;
inline constexpr unsigned _A_VOLID = FA_LABEL;
inline constexpr unsigned _A_SUBDIR = FA_DIREC;
inline constexpr unsigned _A_ARCH = FA_ARCH;

// The 43-byte record that find first and next fill (the disk transfer area
// of DOS functions 4Eh and 4Fh). The search carries on from the reserved
// bytes alone: any number of searches may be open at once, and nothing
// needs closing.
#pragma pack(push, 1)
struct ffblk {
    char ff_reserved[21];
    char ff_attrib;
    std::uint16_t ff_ftime;
    std::uint16_t ff_fdate;
    std::uint32_t ff_fsize;
    char ff_name[13];
};
struct find_t {
    char reserved[21];
    char attrib;
    std::uint16_t wr_time;
    std::uint16_t wr_date;
    std::uint32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(ffblk) == 43 && sizeof(find_t) == 43);

// 0 and the first entry, or -1 (ffblk form) / the DOS error code (_dos_ form).
int findfirst(const char* path, ffblk* record, int attrib);
int findnext(ffblk* record);
unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* record);
unsigned _dos_findnext(find_t* record);

// DOS function 43h: 0 or the DOS error code.
unsigned _dos_getfileattr(const char* path, unsigned* attrib);
unsigned _dos_setfileattr(const char* path, unsigned attrib);

// DOS function 3Bh: 0, or -1 when the directory cannot be made current.
int chdir(const char* path);
// DOS functions 39h and 3Ah: make a directory; remove an empty one that
// is no drive's current directory. 0, or -1.
int mkdir(const char* path);
int rmdir(const char* path);
// The current directory of the current drive as "C:\DIR\SUB" ("C:\" for
// the root), or nullptr when it does not fit in length bytes.
char* getcwd(char* buffer, int length);
// Drive numbers 1 = A: ... 26 = Z:. _chdrive gives 0 when the drive is
// now current, -1 otherwise.
int _chdrive(int drive);
int _getdrive();
// Drive numbers 0 = A: ...; setdisk gives the number of drives.
int getdisk();
int setdisk(int drive);

// DOS function 33h: Ctrl-Break checking at every DOS call (1) or only at
// console input and output (0). setcbrk gives the value set.
int getcbrk();
int setcbrk(int value);

// fnsplit: path into drive, directory, name and extension.
inline constexpr int MAXPATH = 80;
inline constexpr int MAXDRIVE = 3;
inline constexpr int MAXDIR = 66;
inline constexpr int MAXFILE = 9;
inline constexpr int MAXEXT = 5;
inline constexpr int WILDCARDS = 0x01;
inline constexpr int EXTENSION = 0x02;
inline constexpr int FILENAME = 0x04;
inline constexpr int DIRECTORY = 0x08;
inline constexpr int DRIVE = 0x10;
// Leading blanks are skipped; '\' and '/' both separate directories; each
// part is cut to its buffer (MAXDRIVE, MAXDIR, MAXFILE, MAXEXT with the
// terminator) and any buffer may be null. Gives the flags of the parts found.
int fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);

// The reverse of fnsplit: drive (a ':' added when missing), directory (a
// '\\' added when it does not end in one), name and extension (a '.'
// added when missing) into path, cut to MAXPATH with the terminator. Any
// part may be null or empty.
void fnmerge(char* path, const char* drive, const char* dir, const char* name, const char* ext);

} // namespace dos
