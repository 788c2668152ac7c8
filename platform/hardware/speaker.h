// The PC speaker: timer channel 2 of the 8253/8254 PIT (ports 42h, 43h)
// and the speaker gate in port 61h (bit 0 gates the timer, bit 1 lets its
// square wave reach the speaker). The tone sounds while both bits are set.
//
// Every change of what the speaker plays is recorded with the machine time,
// so tests can check notes and durations on the virtual clock; the sound
// itself goes to the tone output the machine hands over.
#pragma once

#include <cstdint>
#include <vector>

#include "hardware/tone_output.h"

namespace hostpc {

class Clock;

class Speaker {
  public:
    // The PIT's input clock.
    static constexpr std::uint32_t kPitHz = 1'193'182;

    struct Event {
        std::int64_t t_us;     // machine time of the change
        std::uint16_t divisor; // channel 2 divisor (0 counts as 65536)
        bool on;               // whether the speaker sounds from here on
        // The frequency heard, in hertz; 0 when silent.
        double hz() const { return on ? double(kPitHz) / (divisor ? divisor : 65536) : 0.0; }
    };

    Speaker(const Clock& clock, ToneOutput& output);
    ~Speaker();

    void write_control(std::uint8_t value); // port 43h
    void write_counter(std::uint8_t value); // port 42h
    std::uint8_t read_counter();            // port 42h
    void write_gate(std::uint8_t value);    // port 61h
    std::uint8_t read_gate() const { return gate_; }

    bool sounding() const { return (gate_ & 3) == 3; }
    std::uint16_t divisor() const { return divisor_; }
    const std::vector<Event>& events() const { return events_; }

  private:
    void changed();

    const Clock& clock_;
    ToneOutput& output_;
    std::uint8_t gate_ = 0;
    std::uint16_t divisor_ = 0;
    std::uint16_t latch_ = 0;
    bool low_next_ = true; // lobyte/hibyte access: which byte comes next
    std::uint8_t access_ = 3;
    bool last_on_ = false;
    std::uint16_t last_divisor_ = 0;
    std::vector<Event> events_;
};

} // namespace hostpc
