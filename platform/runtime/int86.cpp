// int86/int86x: software interrupts with a register block. A function
// that no service provides returns with the carry set, and the user is
// told of it once (a host note at the end).
#include <cstdio>

#include "bios/bios.h"
#include "dos/host_notes.h"
#include "dos/interrupts.h"
#include "dos/stdio.h"
#include "runtime/machine.h"

namespace {

// What the DOS interrupts ask of the running program's runtime.
class RuntimeDosHost final : public hostpc::DosHost {
  public:
    void write_standard_output(std::uint8_t c) override { dos::putchar(c); }
    std::int64_t dos_clock_us() override { return hostpc::dos_clock_us(); }
};

} // namespace

namespace dos {

int int86x(int intno, REGS* in, REGS* out, SREGS* segs) {
    hostpc::Machine& m = hostpc::machine();
    REGS r = *in;
    r.x.cflag = 0;
    bool provided = true;
    switch (intno) {
    case 0x10:
        provided = hostpc::bios::int10_video(m.bios_parts, r);
        break;
    case 0x11:
        hostpc::bios::int11_equipment(m.memory, r);
        break;
    case 0x12:
        hostpc::bios::int12_memory_size(m.memory, r);
        break;
    case 0x15:
        provided = hostpc::bios::int15_system(m, r);
        break;
    case 0x16:
        provided = hostpc::bios::int16_keyboard(m, m.keyboard, r);
        break;
    case 0x1A:
        provided = hostpc::bios::int1a_clock(m, m.memory, m.cmos, r);
        break;
    default: {
        SREGS none{};
        RuntimeDosHost host;
        hostpc::DosParts dos{m.memory, m.files, host};
        provided = hostpc::dos_interrupt(dos, intno, r, segs ? *segs : none);
        break;
    }
    }
    if (!provided) {
        r.x.cflag = 1;
        hostpc::dosfs::note_unemulated(m.files, intno, in->h.ah);
    }
    *out = r;
    return r.x.ax;
}

int int86(int intno, REGS* in, REGS* out) {
    SREGS segs{};
    return int86x(intno, in, out, &segs);
}

} // namespace dos
