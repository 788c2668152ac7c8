// sound/nosound of the runtime: timer channel 2 and the speaker gate, as
// the classic runtime programs them.
#include "dos/dos.h"
#include "hardware/speaker.h"

namespace dos {

void sound(std::uint16_t hz) {
    if (hz <= 18) return; // the divisor would not fit in 16 bits
    const auto divisor = static_cast<std::uint16_t>(1193181u / hz);
    outportb(0x43, 0xB6); // channel 2, low then high byte, square wave
    outportb(0x42, static_cast<std::uint8_t>(divisor));
    outportb(0x42, static_cast<std::uint8_t>(divisor >> 8));
    const std::uint8_t gate = inportb(0x61);
    if ((gate & 3) != 3) outportb(0x61, gate | 3);
}

void nosound() {
    outportb(0x61, inportb(0x61) & 0xFC);
}

} // namespace dos
