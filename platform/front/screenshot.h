// PNG pictures of the screen.
#pragma once

#include <string>

#include "front/render.h"

namespace hostpc {
// Writes the frame as an 8-bit RGB PNG; the file is replaced whole.
bool write_png(const std::string& path, const Frame& frame);
} // namespace hostpc
