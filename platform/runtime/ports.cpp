// The I/O port space: each port is routed to its device.
#include "dos/dos.h"
#include "hardware/vga.h"
#include "runtime/machine.h"

namespace dos {

std::uint8_t inportb(std::uint16_t port) {
    hostpc::Machine& m = hostpc::machine();
    if (port >= 0x3C6 && port <= 0x3C9) return m.dac.read_port(port);
    if (port == 0x71) return m.cmos.read();
    if (port == 0x42) return m.speaker.read_counter();
    if (port == 0x61) return m.speaker.read_gate();
    if (port == 0x3DA) {
        // Input status: bit 3 is the vertical retrace, the last millisecond
        // of each 70 Hz frame. A read that finds the same state as the read
        // before is a wait for the other state, so the machine idles until
        // it comes, and the front ends get their frame.
        constexpr std::int64_t kFrame = hostpc::vga::kFrameUs, kRetrace = hostpc::vga::kRetraceUs;
        m.poll();
        std::int64_t now = m.clock.now_us();
        bool retrace = now % kFrame >= kFrame - kRetrace;
        if (retrace == m.last_retrace) {
            const std::int64_t frame_start = now - now % kFrame;
            m.idle_until(retrace ? frame_start + kFrame : frame_start + kFrame - kRetrace);
            retrace = !retrace;
        }
        m.last_retrace = retrace;
        return retrace ? 0x09 : 0x00;
    }
    return 0xFF;
}

void outportb(std::uint16_t port, std::uint8_t value) {
    hostpc::Machine& m = hostpc::machine();
    if (port >= 0x3C6 && port <= 0x3C9)
        m.dac.write_port(port, value);
    else if (port == 0x70)
        m.cmos.select(value);
    else if (port == 0x71)
        m.cmos.write(value);
    else if (port == 0x42)
        m.speaker.write_counter(value);
    else if (port == 0x43)
        m.speaker.write_control(value);
    else if (port == 0x61)
        m.speaker.write_gate(value);
}

std::uint16_t inport(std::uint16_t port) {
    return static_cast<std::uint16_t>(inportb(port) |
                                      (inportb(static_cast<std::uint16_t>(port + 1)) << 8));
}

void outport(std::uint16_t port, std::uint16_t value) {
    outportb(port, static_cast<std::uint8_t>(value));
    outportb(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

void delay(std::uint16_t ms) {
    hostpc::machine().idle_for(static_cast<std::int64_t>(ms) * 1000);
}

} // namespace dos
