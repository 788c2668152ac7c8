// The CRC-32 of ZIP entries, as zlib's crc32 gives it, by carry-less
// multiplication where the processor has it (PCLMULQDQ): some three times
// zlib's speed, which on a large archive is a good part of checking the
// entries an update keeps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pkzip {

// The CRC of crc's data followed by the n bytes at p (crc32(crc, p, n)).
std::uint32_t crc32_update(std::uint32_t crc, const unsigned char* p, std::size_t n);

} // namespace pkzip
