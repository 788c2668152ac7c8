// Block operations on far memory.
#pragma once

#include <cstdint>

#include "dos/far.h"

namespace dos {
// Both wrap the offset inside the segment exactly as a byte loop over far
// pointers would; a block that does not wrap is one host memset / memcpy.
far_ptr<void> _fmemset(far_ptr<void> dest, int value, std::uint16_t count);
far_ptr<void> _fmemcpy(far_ptr<void> dest, far_ptr<void> src, std::uint16_t count);
} // namespace dos
