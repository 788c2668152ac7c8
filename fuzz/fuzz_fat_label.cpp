// Sector drives on any bytes as their disk image: the sector size from the
// boot sector, reads of logical sectors, and the FAT volume label found
// through the boot sector's fields (FAT12, FAT16, or FAT32's chain of
// root clusters).
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "dos/drives.h"
#include "dos/sectors.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hostpc::dosfs;
    static const int fd = ::memfd_create("fuzz-image", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        fuzz::fail("cannot write the image");
    Drive d;
    d.kind = DriveKind::sectors;
    d.fd = UniqueFd(::dup(fd));

    const std::uint32_t bps = sector_size({data, size});
    if (bps < 128 || bps > 4096 || (bps & (bps - 1))) fuzz::fail("a sector size DOS has not");
    std::vector<std::uint8_t> out(4 * 4096);
    const std::uint32_t first = size ? data[0] % 8 : 0;
    if (read_sectors(d, first, 4, out) == 0 && first * bps >= size)
        fuzz::fail("a sector past the end was read");
    if (const auto label = fat_label(d); label && label->size() != 11)
        fuzz::fail("a label that is not 11 characters");
    return 0;
}
