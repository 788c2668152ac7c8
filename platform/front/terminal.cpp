// The terminal front end: the console's text in the terminal that
// standard output is connected to.
#include <unistd.h>

#include "front/front.h"
#include "text/cp437.h"

namespace hostpc {
namespace {

class TerminalFront final : public Front {
  public:
    void present(Machine&) override {}

    void console_bytes(std::span<const std::uint8_t> bytes) override {
        std::string out;
        out.reserve(bytes.size());
        for (std::uint8_t b : bytes) {
            // Line control passes as it is; every other code shows its glyph.
            if (b == '\r' || b == '\n' || b == '\b' || b == '\a' || (b >= 0x20 && b < 0x7F)) {
                out += static_cast<char>(b);
            } else {
                char utf8[4];
                out.append(utf8, static_cast<std::size_t>(cp437::to_utf8(b, utf8)));
            }
        }
        write_all(out);
    }

    void console_clear() override { write_all("\x1b[H\x1b[2J"); }

  private:
    static void write_all(std::string_view s) {
        while (!s.empty()) {
            const ssize_t n = ::write(1, s.data(), s.size());
            if (n <= 0) return;
            s.remove_prefix(static_cast<std::size_t>(n));
        }
    }
};

} // namespace

std::unique_ptr<Front> open_terminal(Machine&) { return std::make_unique<TerminalFront>(); }

} // namespace hostpc
