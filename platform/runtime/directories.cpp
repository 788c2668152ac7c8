// The runtime's directory, drive and attribute calls, over the running
// machine's DOS drives.
#include <cstring>
#include <string>

#include "dos/dir.h"
#include "dos/directories.h"
#include "dos/drives.h"
#include "dos/find.h"
#include "runtime/machine.h"

using namespace hostpc::dosfs;

namespace dos {

int findfirst(const char* path, ffblk* record, int attrib) {
    return find_first(hostpc::machine().files, path, static_cast<unsigned>(attrib) & 0xFF,
                      reinterpret_cast<std::uint8_t*>(record))
               ? -1
               : 0;
}
int findnext(ffblk* record) {
    return find_next(hostpc::machine().files, reinterpret_cast<std::uint8_t*>(record)) ? -1 : 0;
}
unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* record) {
    return static_cast<unsigned>(find_first(hostpc::machine().files, path, attrib & 0xFF,
                                            reinterpret_cast<std::uint8_t*>(record)));
}
unsigned _dos_findnext(find_t* record) {
    return static_cast<unsigned>(
        find_next(hostpc::machine().files, reinterpret_cast<std::uint8_t*>(record)));
}

unsigned _dos_getfileattr(const char* path, unsigned* attrib) {
    unsigned a = 0;
    const int e = file_attributes(hostpc::machine().files, path ? path : "", a);
    if (e == 0) *attrib = a;
    return static_cast<unsigned>(e);
}

unsigned _dos_setfileattr(const char* path, unsigned attrib) {
    return static_cast<unsigned>(
        set_file_attributes(hostpc::machine().files, path ? path : "", attrib));
}

int chdir(const char* path) {
    return path && change_directory(hostpc::machine().files, path) ? 0 : -1;
}

char* getcwd(char* buffer, int length) {
    FileSystem& f = hostpc::machine().files;
    std::string cwd =
        std::string(1, static_cast<char>('A' + f.current)) + ":" + f.dos_cwd(f.current);
    if (!buffer || length <= 0 || cwd.size() + 1 > static_cast<std::size_t>(length)) return nullptr;
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return buffer;
}

int _chdrive(int drive) {
    FileSystem& f = hostpc::machine().files;
    select_drive(f, drive - 1);
    return f.current == drive - 1 ? 0 : -1;
}
int _getdrive() {
    return hostpc::machine().files.current + 1;
}
int getdisk() {
    return hostpc::machine().files.current;
}
int setdisk(int drive) {
    _chdrive(drive + 1);
    return 26;
}

int getcbrk() {
    return hostpc::machine().files.ctrl_break ? 1 : 0;
}
int setcbrk(int value) {
    hostpc::machine().files.ctrl_break = value != 0;
    return value;
}

} // namespace dos
