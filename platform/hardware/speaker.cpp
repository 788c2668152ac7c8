#include "hardware/speaker.h"

#include "hardware/clock.h"

namespace hostpc {

Speaker::Speaker(const Clock& clock, ToneOutput& output) : clock_(clock), output_(output) {}
Speaker::~Speaker() = default;

void Speaker::write_control(std::uint8_t value) {
    if ((value >> 6) != 2) return; // another channel: the system timer, DRAM refresh
    const std::uint8_t access = (value >> 4) & 3;
    if (access == 0) { // counter latch command
        latch_ = divisor_;
        return;
    }
    access_ = access;
    low_next_ = true;
}

void Speaker::write_counter(std::uint8_t value) {
    switch (access_) {
    case 1:
        divisor_ = value;
        break;
    case 2:
        divisor_ = static_cast<std::uint16_t>(value << 8);
        break;
    default:
        if (low_next_) {
            latch_ = value;
            low_next_ = false;
            return; // the count loads when its high byte arrives
        }
        divisor_ = static_cast<std::uint16_t>((value << 8) | (latch_ & 0xFF));
        low_next_ = true;
        break;
    }
    changed();
}

std::uint8_t Speaker::read_counter() {
    // The count itself is not modelled: reads give the divisor's bytes.
    if (access_ == 1) return static_cast<std::uint8_t>(divisor_);
    if (access_ == 2) return static_cast<std::uint8_t>(divisor_ >> 8);
    const std::uint8_t b =
        low_next_ ? static_cast<std::uint8_t>(divisor_) : static_cast<std::uint8_t>(divisor_ >> 8);
    low_next_ = !low_next_;
    return b;
}

void Speaker::write_gate(std::uint8_t value) {
    gate_ = value;
    changed();
}

void Speaker::changed() {
    const bool on = sounding();
    if (on == last_on_ && (!on || divisor_ == last_divisor_)) return;
    last_on_ = on;
    last_divisor_ = divisor_;
    events_.push_back({clock_.now_us(), divisor_, on});
    output_.set_tone(on ? (divisor_ ? divisor_ : 65536u) : 0u);
}

} // namespace hostpc
