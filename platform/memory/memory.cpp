#include "memory/memory.h"

#include <cstring>
#include <new>

#include "memory/memory_map.h"

namespace hostpc {

namespace memory {
std::uint8_t* image_base = nullptr;
}

// calloc: the image starts all zero, and the pages a program never touches
// cost the host nothing.
Memory::Memory() : bytes_(static_cast<std::uint8_t*>(std::calloc(memory::kImageSize, 1))) {
    if (!bytes_) throw std::bad_alloc();
    memory::image_base = bytes_.get();
}

Memory::~Memory() {
    if (memory::image_base == bytes_.get()) memory::image_base = nullptr;
}

std::uint16_t Memory::read16(std::uint16_t seg, std::uint16_t off) const {
    const std::uint8_t* p = memory::linear(seg, off);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Memory::read32(std::uint16_t seg, std::uint16_t off) const {
    return read16(seg, off) | (static_cast<std::uint32_t>(read16(seg, off + 2)) << 16);
}

void Memory::write16(std::uint16_t seg, std::uint16_t off, std::uint16_t v) {
    std::uint8_t* p = memory::linear(seg, off);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Memory::write32(std::uint16_t seg, std::uint16_t off, std::uint32_t v) {
    write16(seg, off, static_cast<std::uint16_t>(v));
    write16(seg, static_cast<std::uint16_t>(off + 2), static_cast<std::uint16_t>(v >> 16));
}

std::span<std::uint8_t> Memory::span(dos::far_ptr<void> p, std::uint32_t count) {
    if (count == 0 || p.off + count > 0x10000u) return {};
    return {memory::linear(p.seg, p.off), count};
}

dos::far_ptr<void> Memory::allocate(std::uint32_t bytes) {
    if (bytes == 0) bytes = 1;
    const std::uint32_t paras = (bytes + 15) / 16;
    std::uint32_t cursor = memory_map::kHeapFirstSeg;
    for (auto [seg, used] : blocks_) {
        if (seg - cursor >= paras) break;
        cursor = seg + used;
    }
    if (cursor + paras > memory_map::kHeapEndSeg || paras > 0xFFFF) return {};
    blocks_[static_cast<std::uint16_t>(cursor)] = static_cast<std::uint16_t>(paras);
    return {0, static_cast<std::uint16_t>(cursor)};
}

bool Memory::release(dos::far_ptr<void> p) {
    if (p.off != 0) return false;
    return blocks_.erase(p.seg) == 1;
}

std::uint32_t Memory::largest_free() const {
    std::uint32_t cursor = memory_map::kHeapFirstSeg, best = 0;
    for (auto [seg, used] : blocks_) {
        best = std::max<std::uint32_t>(best, seg - cursor);
        cursor = seg + used;
    }
    best = std::max<std::uint32_t>(best, memory_map::kHeapEndSeg - cursor);
    return best * 16;
}

} // namespace hostpc
