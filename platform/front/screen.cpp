#include "front/screen.h"

#include "memory/memory.h"
#include "memory/memory_map.h"

namespace hostpc {

using namespace memory_map;

ScreenView view_screen(const Memory& memory) {
    ScreenView v;
    v.mode = *memory.at(kBdaSeg, kBdaVideoMode);
    v.graphics = v.mode == 0x13;
    v.page = *memory.at(kBdaSeg, kBdaActivePage) & 7;
    v.page_base = static_cast<std::uint16_t>(v.page * memory.read16(kBdaSeg, kBdaPageSize));
    v.cursor_col = *memory.at(kBdaSeg, static_cast<std::uint16_t>(kBdaCursorPos + 2 * v.page));
    v.cursor_row = *memory.at(kBdaSeg, static_cast<std::uint16_t>(kBdaCursorPos + 2 * v.page + 1));
    v.cursor_start = *memory.at(kBdaSeg, kBdaCursorShape + 1);
    v.cursor_end = *memory.at(kBdaSeg, kBdaCursorShape);
    v.blink = *memory.at(kBdaSeg, kBdaModeControl) & 0x20;
    return v;
}

} // namespace hostpc
