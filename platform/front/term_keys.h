// Keys from a terminal in raw mode, decoded to BIOS key words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostpc::term {

// Turns the bytes a terminal sends into key words: printable text (UTF-8,
// mapped to code page 437), control characters, and the escape sequences
// of xterm-like terminals and of the Linux console: CSI (ESC [) and SS3
// (ESC O) forms, modifiers as ;2 to ;8, Alt as an ESC before a key. The
// words come from the keyboard table of the BIOS.
//
// A lone ESC is the Esc key once no more bytes follow it within the
// timeout: the caller says so with expire(). No cursor position report is
// ever asked for, so CSI 1;2 R is Shift-F3, never a position.
class KeyDecoder {
  public:
    void feed(std::string_view bytes);
    // The next complete key, if the bytes so far hold one; unknown
    // sequences are dropped whole.
    std::optional<std::uint16_t> next();
    // Bytes that wait for more (an ESC or the start of a sequence or of a UTF-8 character).
    bool waiting() const { return start_ < pending_.size(); }
    // No more bytes came in time: what waits is taken as it stands (ESC as
    // the Esc key, and what followed it as keys of their own).
    void expire() { expired_ = true; }

  private:
    std::string pending_;
    std::size_t start_ = 0; // bytes of pending_ already decoded (a paste is decoded in place)
    bool expired_ = false;
};

// How long an ESC waits for the rest of a sequence.
inline constexpr int kEscTimeoutMs = 50;

} // namespace hostpc::term
