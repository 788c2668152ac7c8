// The PC/AT real-time clock and its battery-backed memory (MC146818 style),
// reached through ports 70h (register select) and 71h (data).
//
// The time registers (00h, 02h, 04h, 06h-09h and the century at 32h) read the
// host's local time, plus the chip's own offset, in packed BCD and 24-hour
// form. Writing one of them sets that field of the chip's time, which shifts
// the offset and leaves the host clock alone. Every other register is plain
// memory, kept in the HOSTPC_CMOS image between runs.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace hostpc {

class Clock;

class Cmos {
  public:
    static constexpr std::size_t kSize = 128;

    // image_path empty: the memory lives in this process only.
    Cmos(const Clock& clock, std::string image_path);

    void select(std::uint8_t value) { index_ = value & 0x7F; } // bit 7 masks NMI
    std::uint8_t read() const { return read_register(index_); }
    void write(std::uint8_t value) { write_register(index_, value); }

    std::uint8_t read_register(std::uint8_t reg) const;
    void write_register(std::uint8_t reg, std::uint8_t value);

    // Seconds between the chip's time and the host's.
    std::int64_t offset_s() const { return offset_s_; }

  private:
    std::time_t chip_time() const;
    void load();
    void save() const;

    const Clock& clock_;
    std::string path_;
    std::array<std::uint8_t, kSize> ram_{};
    std::uint8_t index_ = 0;
    std::int64_t offset_s_ = 0;
    std::time_t start_epoch_; // host time when the machine started
};

} // namespace hostpc
