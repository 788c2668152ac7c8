// Files by name: access and _chmod over DOS function 43h.
#include "dos/dir.h"
#include "dos/io.h"

namespace dos {

int access(const char* path, int amode) {
    unsigned attrib = 0;
    if (_dos_getfileattr(path, &attrib) != 0) return -1;
    if ((amode & 2) && (attrib & FA_RDONLY)) return -1;
    return 0;
}

int _chmod(const char* path, int func, int attrib) {
    unsigned now = 0;
    if (func == 1) {
        if (_dos_setfileattr(path, static_cast<unsigned>(attrib)) != 0) return -1;
    }
    if (_dos_getfileattr(path, &now) != 0) return -1;
    return static_cast<int>(now);
}

} // namespace dos
