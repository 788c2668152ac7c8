// INT 11h (equipment), 12h (memory size), 15h (system services), 16h
// (keyboard) and 1Ah (time of day).
#include "bios/bios.h"
#include "bios/bios_host.h"
#include "bios/keyboard.h"
#include "hardware/cmos.h"
#include "memory/memory.h"
#include "memory/memory_map.h"

namespace hostpc::bios {

void int11_equipment(const Memory& memory, dos::REGS& r) {
    r.x.ax = memory.read16(memory_map::kBdaSeg, memory_map::kBdaEquipment);
}

void int12_memory_size(const Memory& memory, dos::REGS& r) {
    r.x.ax = memory.read16(memory_map::kBdaSeg, memory_map::kBdaMemoryKb);
}

bool int15_system(BiosHost& host, dos::REGS& r) {
    switch (r.h.ah) {
    case 0x86: { // wait CX:DX microseconds
        const std::int64_t us = (static_cast<std::int64_t>(r.x.cx) << 16) | r.x.dx;
        host.idle_for(us);
        r.x.cflag = 0;
        return true;
    }
    default:
        r.h.ah = 0x86; // function not supported
        r.x.cflag = 1;
        return false;
    }
}

bool int1a_clock(BiosHost& host, Memory& memory, const Cmos& cmos, dos::REGS& r) {
    switch (r.h.ah) {
    case 0x00: { // ticks since midnight in CX:DX; AL the midnight flag, cleared by the read
        const std::uint32_t ticks = host.read_ticks();
        std::uint8_t& midnight = *memory.at(memory_map::kBdaSeg, memory_map::kBdaMidnight);
        r.x.cx = static_cast<std::uint16_t>(ticks >> 16);
        r.x.dx = static_cast<std::uint16_t>(ticks);
        r.h.al = midnight;
        midnight = 0;
        return true;
    }
    case 0x02: // the clock chip's time: CH hours, CL minutes, DH seconds (BCD), DL daylight saving
        r.h.ch = cmos.read_register(0x04);
        r.h.cl = cmos.read_register(0x02);
        r.h.dh = cmos.read_register(0x00);
        r.h.dl = cmos.read_register(0x0B) & 0x01;
        r.x.cflag = 0;
        return true;
    default:
        return false;
    }
}

bool int16_keyboard(BiosHost& host, KeyboardBuffer& keyboard, dos::REGS& r) {
    switch (r.h.ah) {
    case 0x00:
    case 0x10:
        r.x.ax = *host.next_key(true, true);
        return true;
    case 0x01:
    case 0x11: {
        const auto w = host.next_key(false, false);
        // ZF clear and AX the key when one waits; ZF set otherwise.
        r.x.flags = w ? (r.x.flags & ~0x40) : (r.x.flags | 0x40);
        if (w) r.x.ax = *w;
        return true;
    }
    case 0x02:
    case 0x12:
        host.poll();
        r.h.al = keyboard.shift_flags();
        return true;
    case 0x05: // put a key word into the buffer: AL 0 done, 1 full
        r.h.al = keyboard.push(r.x.cx) ? 0 : 1;
        return true;
    default:
        return false;
    }
}

} // namespace hostpc::bios
