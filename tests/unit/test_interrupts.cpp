// The BIOS and DOS functions that programs of the time call through int86:
// pixels, equipment, memory size, the tick count and the clock chip, DOS
// characters, date, time and version, and what an unprovided function
// gives (the carry, and one note for it).
#include <ctime>
#include <optional>

#include "dos/dos.h"
#include "dos/host_notes.h"
#include "dos/time.h"
#include "machine_test.h"
#include "memory/memory_map.h"
#include "runtime/standard_streams.h"

using namespace hostpc::memory_map;

namespace {

class Interrupts : public MachineTest {
  protected:
    dos::REGS call(int intno, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                   std::uint16_t dx = 0) {
        dos::REGS r{};
        r.x.ax = ax;
        r.x.bx = bx;
        r.x.cx = cx;
        r.x.dx = dx;
        r.x.cflag = 1; // a provided function clears it
        dos::int86(intno, &r, &r);
        return r;
    }
    std::uint8_t& pixel(int x, int y) {
        return *m->memory.at(kVgaSeg, static_cast<std::uint16_t>(y * 320 + x));
    }
    std::uint8_t& cell(int offset) {
        return *m->memory.at(kTextSeg, static_cast<std::uint16_t>(offset));
    }
};

struct Want {
    std::optional<std::uint16_t> ax, bx, cx, dx;
    bool carry = false;
};

void expect(const dos::REGS& r, const Want& w, const char* what) {
    if (w.ax) {
        EXPECT_EQ(r.x.ax, *w.ax) << what;
    }
    if (w.bx) {
        EXPECT_EQ(r.x.bx, *w.bx) << what;
    }
    if (w.cx) {
        EXPECT_EQ(r.x.cx, *w.cx) << what;
    }
    if (w.dx) {
        EXPECT_EQ(r.x.dx, *w.dx) << what;
    }
    EXPECT_EQ(r.x.cflag != 0, w.carry) << what;
}

TEST_F(Interrupts, PixelsInMode13hAndNoneInTextMode) {
    call(0x10, 0x0013);
    pixel(319, 199) = 0x11;
    const struct {
        const char* what;
        std::uint16_t ax, cx, dx;
        Want want;
        int x, y, colour; // the pixel afterwards (-1: none to look at)
    } cases[] = {
        {"write", 0x0C2A, 10, 20, {}, 10, 20, 0x2A},
        {"write colour with bit 7 (no XOR in 256 colours)", 0x0C81, 10, 20, {}, 10, 20, 0x81},
        {"write the last pixel", 0x0CFE, 319, 199, {}, 319, 199, 0xFE},
        {"read", 0x0D00, 10, 20, {0x0D81}, -1, 0, 0},
        {"read the last pixel", 0x0D00, 319, 199, {0x0DFE}, -1, 0, 0},
        {"read an untouched pixel", 0x0D55, 0, 0, {0x0D00}, -1, 0, 0},
    };
    for (const auto& c : cases) {
        expect(call(0x10, c.ax, 0, c.cx, c.dx), c.want, c.what);
        if (c.x >= 0) {
            EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.what;
        }
    }
    EXPECT_EQ(pixel(11, 20), 0);
    EXPECT_EQ(pixel(10, 21), 0);

    // In a text mode the BIOS draws no pixel and reads none: the screen
    // stays, AL stays.
    call(0x10, 0x0003);
    const std::uint8_t before[4] = {cell(0), cell(1), cell(160), cell(161)};
    expect(call(0x10, 0x0C41, 0, 0, 0), {}, "text mode write");
    expect(call(0x10, 0x0C41, 0, 8, 2), {}, "text mode write");
    expect(call(0x10, 0x0D37, 0, 0, 0), {0x0D37}, "text mode read");
    EXPECT_EQ(cell(0), before[0]);
    EXPECT_EQ(cell(1), before[1]);
    EXPECT_EQ(cell(160), before[2]);
    EXPECT_EQ(cell(161), before[3]);
}

TEST_F(Interrupts, EquipmentMemoryTicksAndTheClockChip) {
    // 13:45:30.25 on the virtual clock.
    const std::int64_t day_us = ((13 * 60 + 45) * 60 + 30) * 1'000'000LL + 250'000;
    m->clock.set_time_of_day_us(day_us);
    const auto ticks = static_cast<std::uint32_t>(day_us * 1193182 / (65536 * 1'000'000LL));
    m->cmos.write_register(0x04, 0x21); // the chip's own time: 21:07:59
    m->cmos.write_register(0x02, 0x07);
    m->cmos.write_register(0x00, 0x59);
    const struct {
        const char* what;
        int intno;
        std::uint16_t ax;
        Want want;
    } cases[] = {
        {"equipment: coprocessor, 80 x 25 colour", 0x11, 0, {0x0022}},
        {"memory size in KiB", 0x12, 0, {640}},
        {"tick count",
         0x1A,
         0x0000,
         {0x0000, std::nullopt, static_cast<std::uint16_t>(ticks >> 16),
          static_cast<std::uint16_t>(ticks)}},
        {"clock chip time in BCD", 0x1A, 0x0200, {std::nullopt, std::nullopt, 0x2107, 0x5900}},
    };
    for (const auto& c : cases)
        expect(call(c.intno, c.ax), c.want, c.what);
    // The words a program may also read from the data area.
    EXPECT_EQ(m->memory.read16(kBdaSeg, 0x10), 0x0022);
    EXPECT_EQ(m->memory.read16(kBdaSeg, 0x13), 640);
}

TEST_F(Interrupts, TheMidnightFlagIsGivenOnceAfterMidnight) {
    m->clock.set_time_of_day_us(86'400'000'000LL - 1'000'000); // 23:59:59
    call(0x1A, 0x0000); // takes a flag left from before the clock was set, if any
    EXPECT_EQ(call(0x1A, 0x0000).h.al, 0);
    m->clock.advance_to(m->clock.now_us() + 1'100'000);
    const dos::REGS r = call(0x1A, 0x0000);
    EXPECT_EQ(r.h.al, 1);
    EXPECT_EQ(r.x.cx, 0);
    EXPECT_LT(r.x.dx, 3);
    EXPECT_EQ(call(0x1A, 0x0000).h.al, 0); // the read cleared it
    EXPECT_EQ(*m->memory.at(kBdaSeg, 0x70), 0);
}

TEST_F(Interrupts, DosCharactersDateTimeAndVersion) {
    hostpc::set_standard_output_console(true);
    const std::uint8_t col = *m->memory.at(kBdaSeg, kBdaCursorPos);
    const std::uint8_t row = *m->memory.at(kBdaSeg, kBdaCursorPos + 1);
    expect(call(0x21, 0x0200, 0, 0, 'Q'), {0x0251}, "write a character");
    EXPECT_EQ(cell((row * 80 + col) * 2), 'Q');

    const std::time_t now = dos::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const auto year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    const struct {
        const char* what;
        std::uint16_t ax;
        Want want;
    } cases[] = {
        {"date",
         0x2A00,
         {static_cast<std::uint16_t>(0x2A00 | tm.tm_wday), std::nullopt, year,
          static_cast<std::uint16_t>((tm.tm_mon + 1) << 8 | tm.tm_mday)}},
        {"version 5.0, MS-DOS", 0x3000, {0x0005, 0xFF00, 0x0000}},
        {"version flags", 0x3001, {0x0005, 0x0000, 0x0000}},
    };
    for (const auto& c : cases)
        expect(call(0x21, c.ax), c.want, c.what);
    const dos::REGS t = call(0x21, 0x2C00);
    EXPECT_EQ(t.x.cflag, 0);
    EXPECT_EQ(t.h.ch, tm.tm_hour);
    EXPECT_EQ(t.h.cl, tm.tm_min);
    EXPECT_EQ(t.h.dh, tm.tm_sec);
    EXPECT_LT(t.h.dl, 100);
}

TEST_F(Interrupts, AnUnprovidedFunctionSetsTheCarryAndIsToldOnce) {
    m->files.call_notes = true;
    const struct {
        int intno;
        std::uint16_t ax;
    } unprovided[] = {
        {0x10, 0x4F00}, {0x10, 0x1007}, {0x10, 0x4F01}, {0x16, 0x0300},
        {0x1A, 0x0400}, {0x21, 0x6C00}, {0x33, 0x0000}, {0x15, 0xC000},
    };
    for (const auto& c : unprovided)
        EXPECT_EQ(call(c.intno, c.ax).x.cflag, 1) << std::hex << c.intno << " " << c.ax;
    // Provided functions leave the carry clear and add no note.
    EXPECT_EQ(call(0x10, 0x0F00).x.cflag, 0);
    EXPECT_EQ(call(0x21, 0x1900).x.cflag, 0);
    const auto notes = hostpc::dosfs::unemulated_notes(m->files);
    ASSERT_EQ(notes.size(), 7u); // 10h 4Fh once for its two calls
    EXPECT_EQ(notes[0], "hostpc: the program called INT 10h function 4Fh, which this PC does not "
                        "provide; the call returned with the carry flag set");
    EXPECT_NE(notes[1].find("INT 10h function 10h"), std::string::npos);
    EXPECT_NE(notes[6].find("INT 15h function C0h"), std::string::npos);
    // HOSTPC_NOTES=0 keeps them all.
    m->files.call_notes = false;
    m->files.unemulated.clear();
    call(0x21, 0x6C00);
    EXPECT_TRUE(hostpc::dosfs::unemulated_notes(m->files).empty());
}

} // namespace
