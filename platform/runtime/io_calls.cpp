// Files by name: access and _chmod over DOS function 43h; removing,
// renaming, making and removing directories, and the space on a drive,
// over the running machine's DOS drives.
#include <algorithm>
#include <cstdint>

#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/io.h"
#include "dos/paths.h"
#include "dos/stdio.h"
#include "runtime/machine.h"

using namespace hostpc::dosfs;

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

int remove(const char* path) {
    return path && remove_file(hostpc::machine().files, path) == 0 ? 0 : -1;
}
int unlink(const char* path) {
    return remove(path);
}
int rename(const char* from, const char* to) {
    return from && to && rename_entry(hostpc::machine().files, from, to) == 0 ? 0 : -1;
}
int mkdir(const char* path) {
    return path && make_directory(hostpc::machine().files, path) == 0 ? 0 : -1;
}
int rmdir(const char* path) {
    return path && remove_directory(hostpc::machine().files, path) == 0 ? 0 : -1;
}

unsigned _dos_getdiskfree(unsigned drive, diskfree_t* space) {
    FileSystem& f = hostpc::machine().files;
    const int letter = drive == 0 ? f.current : static_cast<int>(drive) - 1;
    std::uint64_t free_bytes = 0, total_bytes = 0;
    if (!disk_space(f, letter, free_bytes, total_bytes)) return hostpc::dosfs::kInvalidDrive;
    // As DOS reports a large disk: 512-byte sectors, clusters of 64 sectors
    // at most, and no more clusters than 16 bits count (about 2 GB).
    constexpr std::uint64_t kCluster = 512 * 64;
    auto clusters = [](std::uint64_t bytes) {
        return static_cast<unsigned>(std::min<std::uint64_t>(bytes / kCluster, 0xFFFF));
    };
    space->total_clusters = clusters(total_bytes);
    space->avail_clusters = clusters(free_bytes);
    space->sectors_per_cluster = 64;
    space->bytes_per_sector = 512;
    return 0;
}

} // namespace dos
