#include "dos/sectors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "dos/drives.h"

namespace hostpc::dosfs {
namespace {

std::uint32_t le(const std::uint8_t* p, int bytes) {
    std::uint32_t x = 0;
    for (int i = bytes - 1; i >= 0; --i)
        x = (x << 8) | p[i];
    return x;
}

// pread until count bytes or the end; the bytes read.
std::size_t read_at(int fd, std::uint8_t* out, std::size_t count, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, out + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

} // namespace

std::uint32_t sector_size(std::span<const std::uint8_t> boot) {
    if (boot.size() < 0x0D) return 512;
    const std::uint32_t n = le(boot.data() + 0x0B, 2);
    return n >= 128 && n <= 4096 && (n & (n - 1)) == 0 ? n : 512;
}

void read_sectors_raw_boot(Drive& d, std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    read_at(d.fd.get(), out.data(), out.size(), 0);
}

int read_sectors(Drive& d, std::uint32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
    std::uint8_t boot[0x0D] = {};
    read_sectors_raw_boot(d, boot);
    const std::uint64_t size = sector_size(boot);
    const std::uint64_t bytes = size * count;
    if (bytes > out.size()) return 0x0C; // general failure: the buffer cannot hold it
    const std::size_t got =
        read_at(d.fd.get(), out.data(), static_cast<std::size_t>(bytes), first * size);
    if (got == 0 && bytes > 0) return 0x0408; // sector not found
    std::fill(out.begin() + static_cast<long>(got), out.begin() + static_cast<long>(bytes),
              std::uint8_t{0});
    return 0;
}

std::optional<std::string> fat_label(Drive& d) {
    std::uint8_t b[512] = {};
    if (read_at(d.fd.get(), b, sizeof b, 0) < 0x30) return std::nullopt;
    const std::uint32_t bps = le(b + 0x0B, 2);
    const std::uint32_t spc = b[0x0D];
    const std::uint32_t reserved = le(b + 0x0E, 2);
    const std::uint32_t fats = b[0x10];
    const std::uint32_t root_entries = le(b + 0x11, 2);
    const std::uint32_t fat16_size = le(b + 0x16, 2);
    if (sector_size(b) != bps || spc == 0 || (spc & (spc - 1)) || fats == 0 || reserved == 0)
        return std::nullopt;

    // Look through one run of directory sectors for the label entry.
    std::vector<std::uint8_t> buf;
    auto scan = [&](std::uint64_t offset, std::uint64_t bytes,
                    bool& end) -> std::optional<std::string> {
        buf.resize(static_cast<std::size_t>(bytes));
        const std::size_t got = read_at(d.fd.get(), buf.data(), buf.size(), offset);
        for (std::size_t at = 0; at + 32 <= got; at += 32) {
            const std::uint8_t* e = buf.data() + at;
            if (e[0] == 0) {
                end = true;
                return std::nullopt;
            }
            if (e[0] == 0xE5 || e[11] == 0x0F) continue;
            if ((e[11] & 0x18) == 0x08) return std::string(reinterpret_cast<const char*>(e), 11);
        }
        if (got < bytes) end = true;
        return std::nullopt;
    };

    bool end = false;
    if (fat16_size != 0) {
        const std::uint64_t root = (reserved + std::uint64_t{fats} * fat16_size) * bps;
        return scan(root, std::uint64_t{root_entries} * 32, end);
    }
    // FAT32: follow the root directory's cluster chain through the first FAT.
    const std::uint32_t fat_size = le(b + 0x24, 4);
    std::uint32_t cluster = le(b + 0x2C, 4) & 0x0FFFFFFF;
    const std::uint64_t data = (reserved + std::uint64_t{fats} * fat_size) * bps;
    const std::uint64_t fat_entries = std::uint64_t{fat_size} * bps / 4;
    for (std::uint32_t steps = 0; steps < 65536 && !end; ++steps) {
        if (cluster < 2 || cluster >= fat_entries) break;
        const std::uint64_t cluster_bytes = std::uint64_t{spc} * bps;
        if (auto label = scan(data + (cluster - 2) * cluster_bytes, cluster_bytes, end))
            return label;
        std::uint8_t next[4];
        if (read_at(d.fd.get(), next, 4,
                    std::uint64_t{reserved} * bps + std::uint64_t{cluster} * 4) != 4)
            break;
        cluster = le(next, 4) & 0x0FFFFFFF;
        if (cluster >= 0x0FFFFFF8) break;
    }
    return std::nullopt;
}

} // namespace hostpc::dosfs
