// The console runtime's text window, as the console calls see it.
#pragma once

#include <cstdint>
#include <span>

#include "conio/console.h"
#include "runtime/machine.h"

namespace hostpc {
// The window that the console calls work in: the one window() set, or the
// whole screen of the present mode.
console::TextWindow conio_window(Machine& m);
// Console output in the current attribute, inside the window.
void conio_write(Machine& m, std::span<const std::uint8_t> bytes);
} // namespace hostpc
