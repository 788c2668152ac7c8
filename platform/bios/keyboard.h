// The BIOS keyboard buffer (16 words in the BIOS data area, of which 15
// hold keys, as on a PC) and the scripted keys of HOSTPC_KEYS.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace hostpc {

class Memory;

class KeyboardBuffer {
  public:
    explicit KeyboardBuffer(Memory& memory) : memory_(memory) {}
    void reset();                  // empty buffer, standard start and end
    bool push(std::uint16_t word); // false (key lost) when 15 keys wait
    std::optional<std::uint16_t> peek() const;
    std::optional<std::uint16_t> pop();
    bool empty() const { return !peek(); }
    // Ctrl-Break, as the BIOS's keyboard handler takes it: the keys that
    // wait are dropped, the break flag (bit 7 of 0040:0071) is set, and the
    // word 0000h is left for DOS to find.
    void ctrl_break();
    std::uint8_t shift_flags() const;
    void set_shift_flags(std::uint8_t flags);

  private:
    Memory& memory_;
};

// HOSTPC_KEYS: space-separated keys (see keys::word_for_name) and pauses
// such as 500ms (an hour at most), each pause delaying the keys after it.
class KeyScript {
  public:
    struct Step {
        std::int64_t pause_us;
        std::uint16_t word;
    };
    KeyScript() = default;
    // The steps still to come of a script (as a child program continues it).
    explicit KeyScript(std::deque<Step> steps) : steps_(std::move(steps)) {}
    // Parses the script; unknown names are reported in *error and skipped.
    static KeyScript parse(std::string_view text, std::string* error = nullptr);

    bool pending() const { return !steps_.empty(); }
    // The next key and the machine time at which it is due, relative to
    // the time the previous key was taken.
    const Step& front() const { return steps_.front(); }
    void pop() { steps_.pop_front(); }
    const std::deque<Step>& steps() const { return steps_; }

  private:
    std::deque<Step> steps_;
};

} // namespace hostpc
