// Sector drives: disk images and block devices read by logical sector,
// and the FAT volume label in their root directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace hostpc::dosfs {

struct Drive;

// The bytes per sector of a boot sector: its BPB value when that is a
// power of two from 128 to 4096, otherwise 512.
std::uint32_t sector_size(std::span<const std::uint8_t> boot);

// The first bytes of the image (the start of its boot sector).
void read_sectors_raw_boot(Drive& d, std::span<std::uint8_t> out);

// Read count logical sectors from first into out (count * sector size
// bytes). A sector past the end of the image reads as an error; a short
// last sector is padded with zeros. 0 or the INT 25h error code.
int read_sectors(Drive& d, std::uint32_t first, std::uint32_t count, std::span<std::uint8_t> out);

// The volume label entry in the root directory of a FAT12, FAT16 or FAT32
// volume (11 characters, blanks kept), if the volume has one.
std::optional<std::string> fat_label(Drive& d);

} // namespace hostpc::dosfs
