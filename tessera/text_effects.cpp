// Animated text effects: the typewriter, grey fades, busy indicators and
// growing bars, each one blocking call timed by delay.
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/stdio.h"
#include "dos/string.h"

namespace tessera {

using namespace dos;

namespace {

// One write of a busy indicator: its code-page-437 bytes and whether a
// pause follows it.
struct Step {
    const char* bytes;
    bool pause;
};

constexpr Step kSpinner[] = {
    {"\x2D", true}, {"\x08", true},  {"\x5C", true}, {"\x08", true}, {"\x7C", true}, {"\x08", true},
    {"\x2F", true}, {"\x08", false}, {"\x2D", true}, {"\x08", true}, {"\x5C", true}, {"\x08", true},
    {"\x7C", true}, {"\x08", true},  {"\x2F", true}, {"\x08", true},
};
constexpr Step kArrow[] = {
    {"\x1F", true}, {"\x08", true}, {"\x3C", true}, {"\x08", true},
    {"\x1E", true}, {"\x08", true}, {"\x3E", true}, {"\x08", true},
};
constexpr Step kShade[] = {
    {"\xB1", true}, {"\x08", true}, {"\xB1", true}, {"\x08", true}, {"\xB0", true}, {"\x08", true},
    {"\x20", true}, {"\x08", true}, {"\xB0", true}, {"\x08", true}, {"\xB2", true}, {"\x08", true},
    {"\xB2", true}, {"\x08", true}, {"\xB2", true}, {"\x08", true}, {"\xB0", true}, {"\x08", true},
    {"\x20", true}, {"\x08", true}, {"\xB0", true}, {"\x08", true}, {"\xB1", true}, {"\x08", true},
};
// The growing block's last backspace comes after the cursor is set again.
constexpr Step kGrowing[] = {
    {"\xDD", true},     {"\x08", true},     {"\xDB", true},         {"\x08", true},
    {"\xDB\xDB", true}, {"\x08\x08", true}, {"\x20\x20\xDE", true}, {"\x08\x08\x08", true},
    {"\xDB\xDB", true}, {"\x08\x08", true}, {"\xDB", true},         {"\x08", true},
    {"\xDB", true},     {"\x08", true},
};
constexpr Step kRising[] = {
    {"\x5F", true}, {"\x08", true}, {"\xDC", true}, {"\x08", true}, {"\xDB", true}, {"\x08", true},
    {"\xDF", true}, {"\x08", true}, {"\xDB", true}, {"\x08", true}, {"\xDC", true}, {"\x08", true},
};

struct Style {
    const Step* steps;
    int count;
};
template <int N> constexpr Style style_of(const Step (&s)[N]) {
    return {s, N};
}
constexpr Style kStyles[] = {style_of(kSpinner), style_of(kArrow), style_of(kShade),
                             style_of(kGrowing), style_of(kRising)};

void write_out(const char* bytes) {
    fwrite(bytes, 1, strlen(bytes), stdout);
}

// The fade: seven stages of grey, each drawn, then a pause.
struct Stage {
    int colour;
    int pause; // 0 first, 1 middle, 2 last
};
constexpr Stage kFade[] = {{0, 0}, {8, 0}, {7, 0}, {15, 1}, {7, 0}, {8, 0}, {0, 2}};

void fade(const char* text, std::int16_t column, std::int16_t row, const std::int16_t (&pauses)[3],
          bool centred) {
    gotoxy(column, row);
    _setcursortype(0);
    for (int stage = 0; stage < 7; ++stage) {
        textcolor(kFade[stage].colour);
        if (stage > 0) {
            clrscr();
            gotoxy(column, row);
        }
        if (centred) {
            gotoxy(column, row);
            cprintf("%80s", "");
            gotoxy(static_cast<std::uint16_t>(80 - strlen(text)) >> 1, row);
        }
        cprintf("%s", text);
        delay(static_cast<std::uint16_t>(pauses[kFade[stage].pause]));
    }
    clrscr();
    textcolor(7);
    _setcursortype(2);
    clrscr();
}

} // namespace

void Event_Write(const char* text, std::int16_t pause, std::int16_t frequency) {
    if (frequency == 0) nosound();
    _setcursortype(1);
    const std::size_t n = strlen(text);
    for (std::size_t i = 0; i < n; ++i) {
        Slow_Down(pause);
        if (text[i] != ' ') {
            sound(static_cast<std::uint16_t>(frequency));
            Slow_Down(10);
            nosound();
        }
        fwrite(text + i, 1, 1, stdout);
        if (i + 1 == 79) printf("\n");
    }
    printf("\n");
    _setcursortype(0);
}

void fader(const char* text, std::int16_t column, std::int16_t row, std::int16_t first,
           std::int16_t middle, std::int16_t last) {
    fade(text, column, row, {first, middle, last}, false);
}

void cntr_fader(const char* text, std::int16_t column, std::int16_t row, std::int16_t first,
                std::int16_t middle, std::int16_t last) {
    fade(text, column, row, {first, middle, last}, true);
}

void Event_Cur_wait(std::int16_t pause, std::int16_t style) {
    while (!kbhit()) {
        if (style > 5) style = 1;
        if (style < 1) continue;
        const Style& s = kStyles[style - 1];
        _setcursortype(0);
        for (int i = 0; i < s.count; ++i) {
            write_out(s.steps[i].bytes);
            if (s.steps[i].pause) delay(static_cast<std::uint16_t>(pause));
        }
        _setcursortype(1);
        if (style == 4) write_out("\x08");
    }
}

void Event_ibar(std::int16_t column, std::int16_t row, std::int16_t count, const char* piece,
                std::uint8_t attribute) {
    const int x = wherex(), y = wherey();
    gotoxy(column, row);
    textattr(attribute);
    for (std::int16_t i = 0; i < count; ++i) {
        cprintf("%s", piece);
        delay(50);
    }
    textattr(7);
    gotoxy(x, y);
}

void Event_horibar(const char* label, std::int16_t row, const char* piece, std::int16_t pause) {
    gotoxy(1, row);
    printf("%s", label);
    printf("\n");
    for (int run = 0; run < 2; ++run)
        for (int i = 0; i < 6; ++i) {
            printf("%s", piece);
            if (i < 5) delay(static_cast<std::uint16_t>(pause));
        }
}

} // namespace tessera
