#include "conio/console.h"

#include "bios/bios.h"
#include "memory/memory_map.h"
#include "runtime/machine.h"

namespace hostpc::console {

using namespace memory_map;

void write(Machine& m, std::span<const std::uint8_t> bytes) {
    const int page = *m.memory.at(kBdaSeg, kBdaActivePage);
    for (std::uint8_t b : bytes) bios::teletype(m, b, page, 7);
    m.display.console_bytes(bytes);
    m.poll();
}

void clear(Machine& m, std::uint8_t attr) {
    dos::REGS r{};
    r.h.ah = 0x06;
    r.h.al = 0;
    r.h.bh = attr;
    r.h.dh = static_cast<std::uint8_t>(*m.memory.at(kBdaSeg, kBdaRows));
    r.h.dl = static_cast<std::uint8_t>(*m.memory.at(kBdaSeg, kBdaColumns) - 1);
    bios::int10_video(m, r);
    r.h.ah = 0x02;
    r.h.bh = *m.memory.at(kBdaSeg, kBdaActivePage);
    r.x.dx = 0;
    bios::int10_video(m, r);
    m.display.console_clear();
    m.poll();
}

} // namespace hostpc::console
