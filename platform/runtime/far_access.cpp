// peek/poke and the far block operations.
#include <cstring>

#include "dos/far.h"
#include "dos/mem.h"
#include "memory/memory_map.h"
#include "runtime/machine.h"

namespace hostpc::memory {
void first_access() {
    machine();
}
} // namespace hostpc::memory

namespace dos {
namespace {
using namespace hostpc::memory_map;

// Reads that touch the tick count at 0040:006Ch see it brought up to date.
bool touches_ticks(std::uint16_t seg, std::uint16_t off, int size) {
    const std::uint32_t a = (static_cast<std::uint32_t>(seg) << 4) + off;
    const std::uint32_t t = (kBdaSeg << 4) + kBdaTicks;
    return a < t + 4 && a + size > t;
}
} // namespace

std::uint16_t peek(std::uint16_t seg, std::uint16_t off) {
    hostpc::Machine& m = hostpc::machine();
    if (touches_ticks(seg, off, 2)) m.read_ticks();
    return m.memory.read16(seg, off);
}

std::uint8_t peekb(std::uint16_t seg, std::uint16_t off) {
    hostpc::Machine& m = hostpc::machine();
    if (touches_ticks(seg, off, 1)) m.read_ticks();
    return *m.memory.at(seg, off);
}

void poke(std::uint16_t seg, std::uint16_t off, std::uint16_t value) {
    hostpc::machine().memory.write16(seg, off, value);
}
void pokeb(std::uint16_t seg, std::uint16_t off, std::uint8_t value) {
    *hostpc::machine().memory.at(seg, off) = value;
}

far_ptr<void> far_from_host(const volatile void* p) {
    const auto* base = hostpc::memory::image_base;
    const auto* at = static_cast<const volatile std::uint8_t*>(p);
    if (!base || !p || at < base || at >= base + hostpc::memory::kImageSize) return {};
    const auto linear = static_cast<std::uint32_t>(at - base);
    if (linear > 0xFFFF0u + 0xFFFFu) return {}; // past FFFF:FFFF
    if (linear >= 0xFFFF0u)
        return {static_cast<std::uint16_t>(linear - 0xFFFF0u), 0xFFFF}; // above 1 MiB
    // In the PC's fixed areas, the segment that DOS programs name them by.
    struct Area {
        std::uint32_t first, end;
        std::uint16_t seg;
    };
    static constexpr Area kAreas[] = {
        {0x00400, 0x00500, 0x0040}, // BIOS data
        {0xA0000, 0xB0000, 0xA000}, // VGA graphics
        {0xB0000, 0xB8000, 0xB000}, // monochrome text
        {0xB8000, 0xC0000, 0xB800}, // colour text
        {0xF0000, 0xFFFF0, 0xF000}, // BIOS ROM
    };
    for (const Area& a : kAreas)
        if (linear >= a.first && linear < a.end)
            return {static_cast<std::uint16_t>(linear - (static_cast<std::uint32_t>(a.seg) << 4)),
                    a.seg};
    return {static_cast<std::uint16_t>(linear & 0xF), static_cast<std::uint16_t>(linear >> 4)};
}

far_ptr<void> _fmemset(far_ptr<void> dest, int value, std::uint16_t count) {
    const auto v = static_cast<std::uint8_t>(value);
    const std::uint32_t first = std::min<std::uint32_t>(count, 0x10000u - dest.off);
    std::memset(hostpc::memory::linear(dest.seg, dest.off), v, first);
    if (first < count) std::memset(hostpc::memory::linear(dest.seg, 0), v, count - first);
    return dest;
}

far_ptr<void> _fmemcpy(far_ptr<void> dest, far_ptr<void> src, std::uint16_t count) {
    const far_ptr<std::uint8_t> d = dest, s = src;
    if (dest.off + count <= 0x10000u && src.off + count <= 0x10000u) {
        std::memmove(&*d, &*s, count);
    } else {
        for (std::uint16_t i = 0; i < count; ++i)
            d[i] = s[i]; // offsets wrap in their segments
    }
    return dest;
}

} // namespace dos
