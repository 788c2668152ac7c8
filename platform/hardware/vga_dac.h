// The VGA's colour look-up table (DAC) and its port interface.
#pragma once

#include <array>
#include <cstdint>

namespace hostpc {

// A 6-bit DAC value v shows as this 8-bit intensity: (v * 255 + 31) / 63.
// The window, the screenshots and the terminal all use this one table.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v & 63) * 255 + 31) / 63);
}

class VgaDac {
  public:
    struct Entry {
        std::uint8_t r, g, b;
    };

    // Ports 3C6h (mask), 3C7h (read index / state), 3C8h (write index), 3C9h (data).
    void write_port(std::uint16_t port, std::uint8_t value);
    std::uint8_t read_port(std::uint16_t port);

    const Entry& entry(int index) const { return entries_[index & 0xFF]; }
    void set_entry(int index, Entry e);
    std::uint8_t mask() const { return mask_; }
    // Raised by every change of an entry or of the mask; front ends compare it.
    std::uint32_t generation() const { return generation_; }

    // 0xAARRGGBB for each index, through the mask and dac_to_8bit.
    void to_argb(std::array<std::uint32_t, 256>& out) const;

  private:
    std::array<Entry, 256> entries_{};
    std::uint8_t mask_ = 0xFF;
    std::uint8_t write_index_ = 0, read_index_ = 0;
    int write_component_ = 0, read_component_ = 0;
    std::uint8_t pending_[3] = {};
    bool reading_ = false; // state reported at 3C7h: 3 after a read index, 0 after a write index
    std::uint32_t generation_ = 0;
};

} // namespace hostpc
