#include "front/screen.h"

#include <cstring>

#include "hardware/vga_dac.h"
#include "memory/memory.h"
#include "memory/memory_map.h"

namespace hostpc {

using namespace memory_map;

static_assert(sizeof(TextCell) == 2, "a cell is its two bytes of video memory");

bool capture_screen(const Memory& memory, const VgaDac& dac, ScreenCapture& out) {
    bool changed = out.serial == 0;
    const auto set = [&changed](auto& field, auto value) {
        if (field == value) return;
        field = value;
        changed = true;
    };
    const std::uint8_t mode = *memory.at(kBdaSeg, kBdaVideoMode);
    set(out.mode, mode);
    set(out.graphics, mode == 0x13);
    const std::uint8_t page = *memory.at(kBdaSeg, kBdaActivePage) & 7;
    set(out.cursor_col, *memory.at(kBdaSeg, static_cast<std::uint16_t>(kBdaCursorPos + 2 * page)));
    set(out.cursor_row,
        *memory.at(kBdaSeg, static_cast<std::uint16_t>(kBdaCursorPos + 2 * page + 1)));
    set(out.cursor_start, *memory.at(kBdaSeg, kBdaCursorShape + 1));
    set(out.cursor_end, *memory.at(kBdaSeg, kBdaCursorShape));
    set(out.cursor_visible, !(out.cursor_start & 0x20));
    set(out.blink, (*memory.at(kBdaSeg, kBdaModeControl) & 0x20) != 0);
    if (dac.generation() != out.dac_generation || out.serial == 0) {
        std::array<std::uint32_t, 256> argb;
        dac.to_argb(argb);
        set(out.dac, argb);
        out.dac_generation = dac.generation();
    }
    if (out.graphics) {
        const std::uint8_t* frame = memory.at(kVgaSeg, 0);
        if (std::memcmp(out.pixels.data(), frame, out.pixels.size()) != 0) {
            std::memcpy(out.pixels.data(), frame, out.pixels.size());
            changed = true;
        }
    } else {
        // The page's cells, their offsets within the text segment as the
        // page size in the data area (a program's to write) puts them.
        const auto base = static_cast<std::uint16_t>(page * memory.read16(kBdaSeg, kBdaPageSize));
        for (std::size_t i = 0; i < out.cells.size(); ++i) {
            const std::uint8_t* cell =
                memory.at(kTextSeg, static_cast<std::uint16_t>(base + i * 2));
            set(out.cells[i], TextCell{cell[0], cell[1]});
        }
    }
    if (changed) ++out.serial;
    return changed;
}

} // namespace hostpc
