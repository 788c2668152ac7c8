// Keyboard, sound and timing: pauses, the speaker, random numbers, the
// break handler and keys without waiting.
#include "TESSERA.h"
#include "dos/bios.h"
#include "dos/dos.h"
#include "dos/signal.h"
#include "dos/stdlib.h"
#include "dos/time.h"

namespace tessera {

using namespace dos;

// Times pauses and tones, draws random numbers and polls the keyboard through the runtime and BIOS
// interrupts. Tones sound until nosound is called, so the sound routines pair each start with a
// pause and finish in silence. The two key readers take from the same BIOS buffer, so a key one of
// them returns is gone for the other.
const std::uint16_t alarm_tune[8] = {238, 265, 298, 341, 398, 477, 597, 0};

void Slow_Down(std::int16_t ms) {
    delay(static_cast<std::uint16_t>(ms));
}

std::int16_t Wait(std::int32_t us) {
    REGS regs{};
    regs.h.ah = 0x86;
    // CX:DX holds the microseconds: 90000 is 0x15F90, so CX = 1 and DX = 0x5F90.
    regs.x.cx = static_cast<std::uint16_t>(static_cast<std::uint32_t>(us) >> 16);
    regs.x.dx = static_cast<std::uint16_t>(us);
    int86(0x15, &regs, &regs);
    return regs.x.cflag ? 1 : 0;
}

void Event_PC_Beep(std::int16_t frequency, std::int16_t ms) {
    nosound();
    sound(static_cast<std::uint16_t>(frequency));
    Slow_Down(ms);
    nosound();
}

void soundalarm() {
    for (const std::uint16_t* note = alarm_tune; *note; ++note) {
        sound(*note);
        Wait(90000);
    }
    Wait(900);
    nosound();
}

std::int16_t Event_DNA_Num(std::int16_t n) {
    // Seeded from the clock in seconds, so calls within one second with the same n give the same
    // result.
    srand(static_cast<std::uint16_t>(time(nullptr)));
    std::int16_t r = 0;
    for (int i = 0; i < 5; ++i)
        r = static_cast<std::int16_t>(static_cast<std::int16_t>(rand()) % n);
    return r;
}

void breaker(int) {
    signal(2, breaker);
}

std::uint16_t Get_controlkeys(std::uint16_t mask) {
    return static_cast<std::uint16_t>(_bios_keybrd(2) & mask);
}

std::uint8_t Get_asciikey() {
    // Peeking first avoids the wait that reading an empty buffer would cause.
    if (_bios_keybrd(1) == 0) return 0;
    return static_cast<std::uint8_t>(_bios_keybrd(0));
}

std::uint16_t Get_scancode() {
    REGS regs{};
    regs.h.ah = 0x01;
    int86(0x16, &regs, &regs);
    if (regs.x.flags & 0x40) return 0; // zero flag: no key waiting
    // AH is set again because the peek left the scan code in it.
    regs.h.ah = 0x00;
    int86(0x16, &regs, &regs);
    return regs.h.ah;
}

} // namespace tessera
