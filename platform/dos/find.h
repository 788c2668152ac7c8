// Find first and next over the DOS drives. The whole search state lives
// in the 21 reserved bytes of the 43-byte record.
#pragma once

#include <cstdint>

namespace hostpc::dosfs {
class FileSystem;
// 0 and the entry in record, or a DOS error code (2, 3, 15 or 18).
int find_first(FileSystem& fs, const char* path, unsigned attrib, std::uint8_t* record);
int find_next(FileSystem& fs, std::uint8_t* record);
} // namespace hostpc::dosfs
