// The console runtime's text window and text modes, its screen copies and
// its echoing key and line input.
#include "runtime/conio_window.h"

#include <cstring>

#include "bios/bios.h"
#include "dos/conio.h"
#include "memory/memory_map.h"
#include "runtime/c_runtime.h"

namespace hostpc {

using namespace memory_map;

namespace {
int screen_columns(Machine& m) {
    const int c = *m.memory.at(kBdaSeg, kBdaColumns);
    return c ? c : 80;
}
int screen_rows(Machine& m) {
    return *m.memory.at(kBdaSeg, kBdaRows) + 1;
}
} // namespace

console::TextWindow conio_window(Machine& m) {
    if (m.console_window) return *m.console_window;
    return {0, 0, screen_columns(m) - 1, screen_rows(m) - 1};
}

void conio_write(Machine& m, std::span<const std::uint8_t> bytes) {
    if (m.console_window)
        console::write_window(m, bytes, m.console_attr, *m.console_window);
    else
        console::write(m, bytes, m.console_attr);
}

} // namespace hostpc

namespace dos {

void textmode(int mode) {
    hostpc::Machine& m = hostpc::machine();
    int& last_text_mode = hostpc::c_runtime().last_text_mode;
    if (mode == LASTMODE) mode = last_text_mode;
    const int before = *m.memory.at(hostpc::memory_map::kBdaSeg, hostpc::memory_map::kBdaVideoMode);
    if (before == BW40 || before == C40 || before == BW80 || before == C80 || before == MONO)
        last_text_mode = before;
    REGS r{};
    r.h.ah = 0x00;
    r.h.al = static_cast<std::uint8_t>(mode);
    hostpc::bios::int10_video(m.bios_parts, r);
    m.console_window.reset();
    m.console_attr = 0x07;
    m.poll();
}

void window(int left, int top, int right, int bottom) {
    hostpc::Machine& m = hostpc::machine();
    const hostpc::console::TextWindow screen{0, 0, hostpc::screen_columns(m) - 1,
                                             hostpc::screen_rows(m) - 1};
    if (left < 1 || top < 1 || right > screen.right + 1 || bottom > screen.bottom + 1 ||
        left > right || top > bottom)
        return;
    const hostpc::console::TextWindow w{left - 1, top - 1, right - 1, bottom - 1};
    if (w.left == 0 && w.top == 0 && w.right == screen.right && w.bottom == screen.bottom)
        m.console_window.reset();
    else
        m.console_window = w;
    gotoxy(1, 1);
}

void clreol() {
    hostpc::Machine& m = hostpc::machine();
    const hostpc::console::TextWindow w = hostpc::conio_window(m);
    const int col = wherex() - 1 + w.left;
    REGS r{};
    r.h.ah = 0x09;
    r.h.al = ' ';
    r.h.bh = *m.memory.at(hostpc::memory_map::kBdaSeg, hostpc::memory_map::kBdaActivePage);
    r.h.bl = m.console_attr;
    r.x.cx = static_cast<std::uint16_t>(w.right - col + 1);
    hostpc::bios::int10_video(m.bios_parts, r);
    m.poll();
}

namespace {
// The cells of the rectangle on the active page, or null when it is not
// all on the text screen.
std::uint8_t* text_row(hostpc::Machine& m, int left, int top, int right, int bottom, int row) {
    using namespace hostpc::memory_map;
    const int cols = hostpc::screen_columns(m), rows = hostpc::screen_rows(m);
    if (left < 1 || top < 1 || right > cols || bottom > rows || left > right || top > bottom)
        return nullptr;
    const std::uint16_t page_size = m.memory.read16(kBdaSeg, kBdaPageSize);
    const int page = *m.memory.at(kBdaSeg, kBdaActivePage) & 7;
    const auto off =
        static_cast<std::uint16_t>(page * page_size + ((row - 1) * cols + left - 1) * 2);
    return m.memory.at(0xB800, off);
}
} // namespace

int gettext(int left, int top, int right, int bottom, void* dest) {
    hostpc::Machine& m = hostpc::machine();
    if (!text_row(m, left, top, right, bottom, top)) return 0;
    auto* out = static_cast<std::uint8_t*>(dest);
    const std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
    for (int row = top; row <= bottom; ++row, out += width)
        std::memcpy(out, text_row(m, left, top, right, bottom, row), width);
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void* source) {
    hostpc::Machine& m = hostpc::machine();
    if (!text_row(m, left, top, right, bottom, top)) return 0;
    const auto* in = static_cast<const std::uint8_t*>(source);
    const std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
    for (int row = top; row <= bottom; ++row, in += width)
        std::memcpy(text_row(m, left, top, right, bottom, row), in, width);
    m.poll();
    return 1;
}

int getche() {
    const int c = getch();
    if (c != 0) putch(c);
    return c;
}

char* cgets(char* str) {
    hostpc::Machine& m = hostpc::machine();
    const auto room = static_cast<std::uint8_t>(str[0]);
    std::uint8_t line[258];
    std::size_t n = 0;
    if (room > 1) {
        n = hostpc::console::read_line(m, {line, static_cast<std::size_t>(room) + 1});
        n = n >= 2 ? n - 2 : 0; // without the CR LF
    }
    std::memcpy(str + 2, line, n);
    str[1] = static_cast<char>(n);
    str[2 + n] = '\0';
    return str + 2;
}

} // namespace dos
