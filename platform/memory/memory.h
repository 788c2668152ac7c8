// The machine's memory image and its far heap.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>

#include "dos/far.h"

namespace hostpc {

class Memory {
  public:
    Memory();
    ~Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    std::uint8_t* at(std::uint16_t seg, std::uint16_t off) { return memory::linear(seg, off); }
    const std::uint8_t* at(std::uint16_t seg, std::uint16_t off) const {
        return memory::linear(seg, off);
    }
    std::uint8_t* linear(std::uint32_t addr) { return bytes_.get() + addr; }
    std::uint16_t read16(std::uint16_t seg, std::uint16_t off) const;
    std::uint32_t read32(std::uint16_t seg, std::uint16_t off) const;
    void write16(std::uint16_t seg, std::uint16_t off, std::uint16_t v);
    void write32(std::uint16_t seg, std::uint16_t off, std::uint32_t v);

    // The bytes [p, p + count) when they lie in p's segment without wrapping.
    std::span<std::uint8_t> span(dos::far_ptr<void> p, std::uint32_t count);

    // Far heap over conventional memory: first fit on paragraphs.
    dos::far_ptr<void> allocate(std::uint32_t bytes);
    bool release(dos::far_ptr<void> p);
    std::uint32_t largest_free() const;

  private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::map<std::uint16_t, std::uint16_t> blocks_; // segment -> paragraphs in use
};

} // namespace hostpc
