// Text-mode screen output: cursor shapes, clearing, messages placed or
// centred, and coloured characters through the video BIOS.
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/stdio.h"
#include "dos/string.h"

namespace tessera {

using namespace dos;

void Event_Reset_cursor(std::int16_t kind) {
    switch (kind) {
    case 1:
        _setcursortype(0);
        break;
    case 3:
        _setcursortype(1);
        break;
    default:
        _setcursortype(2);
        break;
    }
}

void Event_clear() {
    far_ptr<std::uint8_t> screen = MK_FP(0xB800, 0x0000);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const auto cell = static_cast<std::uint16_t>((row * 80 + column) * 2);
            screen[cell] = 0x20;
            screen[static_cast<std::uint16_t>(cell + 1)] = 0x07;
        }
    gotoxy(1, 1);
}

void Event_imessage(const char* text, std::int16_t column, std::int16_t row,
                    std::uint8_t attribute) {
    const int x = wherex(), y = wherey();
    gotoxy(column, row);
    textattr(attribute);
    printf("%s", text);
    gotoxy(x, y);
}

std::int16_t Event_cmessage(const char* text, std::int16_t row) {
    printf("%80s", "");
    const auto column = static_cast<std::uint16_t>(80 - strlen(text)) >> 1;
    gotoxy(column, row);
    printf("%s", text);
    return 0;
}

void put_cursor(std::int16_t row, std::int16_t column) {
    REGS regs{};
    regs.h.ah = 0x02;
    regs.h.bh = 0;
    regs.h.dh = static_cast<std::uint8_t>(row);
    regs.h.dl = static_cast<std::uint8_t>(column);
    int86(0x10, &regs, &regs);
}

void write_char(std::uint8_t character, std::int16_t foreground, std::int16_t background) {
    REGS regs{};
    regs.h.ah = 0x09;
    regs.h.al = character;
    regs.h.bh = 0;
    regs.h.bl = static_cast<std::uint8_t>((static_cast<std::uint8_t>(background) << 4) |
                                          static_cast<std::uint8_t>(foreground));
    regs.x.cx = 1;
    int86(0x10, &regs, &regs);
}

void write_string_color(const char* text, std::int16_t foreground, std::int16_t background,
                        std::int16_t row, std::int16_t column) {
    const auto n = static_cast<std::int16_t>(strlen(text));
    for (std::int16_t i = 0; i < n; ++i) {
        put_cursor(row, static_cast<std::int16_t>(column + i));
        write_char(static_cast<std::uint8_t>(text[i]), foreground, background);
    }
}

} // namespace tessera
