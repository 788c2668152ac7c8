// The console device (CON): what DOS writes to the screen when standard
// output is the console, as teletype output on the text screen, and what
// it reads from the keyboard as a line.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bios/bios.h"
#include "bios/bios_host.h"

namespace hostpc {

// What the console asks of the machine beyond the BIOS's: the front ends
// are told of console output as it is written.
class ConsoleHost : public BiosHost {
  public:
    virtual void console_begin() = 0;
    virtual void console_bytes(std::span<const std::uint8_t> bytes) = 0;
    virtual void console_clear() = 0;
    // A Ctrl-C typed into a line: DOS's break, at once (the program's
    // handler runs, or the program ends).
    virtual void console_break() = 0;

  protected:
    ~ConsoleHost() = default;
};

// What the console works on: the memory (BIOS data area), the BIOS's
// video services, and the host. Made from a machine where one is passed.
struct ConsoleParts {
    template <std::derived_from<ConsoleHost> Whole>
    ConsoleParts(Whole& m) : memory(m.memory), bios_parts(m.bios_parts), host(m) {}
    Memory& memory;
    BiosParts& bios_parts;
    ConsoleHost& host;
};

} // namespace hostpc

namespace hostpc::console {
// A text window of the console runtime: columns and rows counted from 0,
// both edges inside.
struct TextWindow {
    int left = 0, top = 0, right = 79, bottom = 24;
};
// Write the bytes as the console runtime does inside the window w, in
// attribute attr: CR goes to the window's left edge, LF down a row, BS
// back a column inside the window, BEL is handed on; text wraps at the
// right edge and the window scrolls at its bottom.
void write_window(ConsoleParts m, std::span<const std::uint8_t> bytes, std::uint8_t attr,
                  const TextWindow& w);

// Teletype the bytes on the active page (CR, LF, BS, BEL, wrap at the last
// column, scroll at the last row) and hand them to the console front end.
// With attr (0-255) the characters take that attribute, as conio writes them.
void write(ConsoleParts m, std::span<const std::uint8_t> bytes, int attr = -1);
// The same as DOS's console device writes: a Tab is blanks up to the next
// column that is a multiple of 8.
void write_device(ConsoleParts m, std::span<const std::uint8_t> bytes);
// Clear the text screen with attribute attr and home the cursor.
void clear(ConsoleParts m, std::uint8_t attr);

// DOS buffered line input from the keyboard, as a read of CON in cooked
// mode does it: keys are echoed (a Tab as blanks to the next column that
// is a multiple of 8, another control character as ^X), Backspace takes
// back the last character, Esc starts the line again, Ctrl-C breaks the
// program (SIGINT, through the host's console_break), Enter ends the line. At most kLineMax
// characters are taken (further keys beep). The line goes into out with CR LF at its end; returns
// its length.
inline constexpr std::size_t kLineMax = 127;
std::size_t read_line(ConsoleParts m, std::span<std::uint8_t> out);
} // namespace hostpc::console
