// Console output inside a text window of the console runtime.
#include "bios/bios.h"
#include "conio/console.h"
#include "memory/memory.h"
#include "memory/memory_map.h"

namespace hostpc::console {

using namespace memory_map;

namespace {

// The cursor of page to (row, col), through the video BIOS.
void set_cursor(ConsoleParts m, std::uint8_t page, int row, int col) {
    dos::REGS r{};
    r.h.ah = 0x02;
    r.h.bh = page;
    r.h.dl = static_cast<std::uint8_t>(col);
    r.h.dh = static_cast<std::uint8_t>(row);
    bios::int10_video(m.bios_parts, r);
}

} // namespace

void write_window(ConsoleParts m, std::span<const std::uint8_t> bytes, std::uint8_t attr,
                  const TextWindow& w) {
    m.host.console_begin();
    const std::uint8_t page = *m.memory.at(kBdaSeg, kBdaActivePage) & 7;
    dos::REGS r{};
    r.h.ah = 0x03;
    r.h.bh = page;
    bios::int10_video(m.bios_parts, r);
    int col = r.h.dl, row = r.h.dh;
    for (std::uint8_t b : bytes) {
        switch (b) {
        case 0x07:
            bios::teletype(m.bios_parts, b, page, 7, attr);
            continue;
        case 0x08:
            if (col > w.left) --col;
            break;
        case 0x0A:
            ++row;
            break;
        case 0x0D:
            col = w.left;
            break;
        default:
            set_cursor(m, page, row, col);
            r = {};
            r.h.ah = 0x09;
            r.h.al = b;
            r.h.bh = page;
            r.h.bl = attr;
            r.x.cx = 1;
            bios::int10_video(m.bios_parts, r);
            if (++col > w.right) {
                col = w.left;
                ++row;
            }
        }
        if (row > w.bottom) {
            r = {};
            r.h.ah = 0x06;
            r.h.al = 1;
            r.h.bh = attr;
            r.h.cl = static_cast<std::uint8_t>(w.left);
            r.h.ch = static_cast<std::uint8_t>(w.top);
            r.h.dl = static_cast<std::uint8_t>(w.right);
            r.h.dh = static_cast<std::uint8_t>(w.bottom);
            bios::int10_video(m.bios_parts, r);
            row = w.bottom;
        }
    }
    set_cursor(m, page, row, col);
    m.host.console_bytes(bytes);
    m.host.poll();
}

} // namespace hostpc::console
