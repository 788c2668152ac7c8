#include "conio/console.h"

#include <algorithm>
#include <vector>

#include "bios/bios.h"
#include "memory/memory.h"
#include "memory/memory_map.h"

namespace hostpc::console {

using namespace memory_map;

void write(ConsoleParts m, std::span<const std::uint8_t> bytes, int attr) {
    m.host.console_begin();
    const int page = *m.memory.at(kBdaSeg, kBdaActivePage);
    for (std::uint8_t b : bytes)
        bios::teletype(m.bios_parts, b, page, 7, attr);
    m.host.console_bytes(bytes);
    m.host.poll();
}

void write_device(ConsoleParts m, std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (;;) {
        const auto tab = std::find(bytes.begin(), bytes.end(), '\t');
        const auto before = static_cast<std::size_t>(tab - bytes.begin());
        if (before > 0) write(m, bytes.first(before));
        if (tab == bytes.end()) return;
        const int page = *m.memory.at(kBdaSeg, kBdaActivePage);
        const int column =
            *m.memory.at(kBdaSeg, static_cast<std::uint16_t>(kBdaCursorPos + page * 2));
        write(m, std::span(kBlanks, static_cast<std::size_t>(8 - column % 8)));
        bytes = bytes.subspan(before + 1);
    }
}

void clear(ConsoleParts m, std::uint8_t attr) {
    dos::REGS r{};
    r.h.ah = 0x06;
    r.h.al = 0;
    r.h.bh = attr;
    r.h.dh = static_cast<std::uint8_t>(*m.memory.at(kBdaSeg, kBdaRows));
    r.h.dl = static_cast<std::uint8_t>(*m.memory.at(kBdaSeg, kBdaColumns) - 1);
    bios::int10_video(m.bios_parts, r);
    r.h.ah = 0x02;
    r.h.bh = *m.memory.at(kBdaSeg, kBdaActivePage);
    r.x.dx = 0;
    bios::int10_video(m.bios_parts, r);
    m.host.console_clear();
    m.host.poll();
}

namespace {
void echo(ConsoleParts m, std::initializer_list<std::uint8_t> bytes) {
    write(m, {bytes.begin(), bytes.size()});
}
} // namespace

std::size_t read_line(ConsoleParts m, std::span<std::uint8_t> out) {
    std::vector<std::uint8_t> line;
    std::vector<std::uint8_t> widths; // screen cells that each character's echo took
    for (;;) {
        const std::uint16_t word = *m.host.next_key(true, true);
        const std::uint8_t c = word & 0xFF;
        if (c == 0 || c == 0xE0) continue; // editing keys of DOS are not offered
        if (c == '\r') {
            echo(m, {'\r', '\n'});
            break;
        }
        if (c == 0x08 || c == 0x7F) {
            if (line.empty()) continue;
            for (int i = 0; i < widths.back(); ++i)
                echo(m, {0x08, ' ', 0x08});
            line.pop_back();
            widths.pop_back();
            continue;
        }
        if (c == 0x03) {
            echo(m, {'^', 'C', '\r', '\n'});
            m.host.console_break(); // the Ctrl-C handler, or the end of the program
            line.clear();
            widths.clear();
            continue;
        }
        if (c == 0x1B) {
            echo(m, {'\\', '\r', '\n'});
            line.clear();
            widths.clear();
            continue;
        }
        if (line.size() >= kLineMax || line.size() + 2 >= out.size()) {
            echo(m, {0x07});
            continue;
        }
        line.push_back(c);
        if (c == '\t') { // blanks up to the next column that is a multiple of 8
            const int page = *m.memory.at(kBdaSeg, kBdaActivePage);
            const int column =
                *m.memory.at(kBdaSeg, static_cast<std::uint16_t>(kBdaCursorPos + page * 2));
            const int width = 8 - column % 8;
            for (int i = 0; i < width; ++i)
                echo(m, {' '});
            widths.push_back(static_cast<std::uint8_t>(width));
        } else if (c < 0x20) { // other control characters echo as ^X
            echo(m, {'^', static_cast<std::uint8_t>(c + 0x40)});
            widths.push_back(2);
        } else {
            echo(m, {c});
            widths.push_back(1);
        }
    }
    line.push_back('\r');
    line.push_back('\n');
    const std::size_t n = std::min(line.size(), out.size());
    std::copy_n(line.begin(), n, out.begin());
    return n;
}

} // namespace hostpc::console
