// The DOS side of int86: INT 21h functions of files, directories and
// drives, and INT 25h absolute disk reads. Names, buffers and packets that
// a program hands over through segment registers are in the memory image.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "dos/directories.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/find.h"
#include "dos/interrupts.h"
#include "dos/paths.h"
#include "dos/sectors.h"
#include "memory/memory.h"

namespace hostpc {
namespace {

using namespace dosfs;

// A zero-terminated text at seg:off, inside its segment (at most 128 bytes).
std::string image_text(DosParts& m, std::uint16_t seg, std::uint16_t off) {
    std::string s;
    for (std::uint32_t i = 0; i < 128 && off + i < 0x10000u; ++i) {
        const char c = static_cast<char>(*m.memory.at(seg, static_cast<std::uint16_t>(off + i)));
        if (!c) break;
        s += c;
    }
    return s;
}

// The DOS this machine is: 5.0 (AL 5, AH 0).
constexpr std::uint16_t kDosVersion = 0x0005;

void fail(dos::REGS& r, int error) {
    r.x.cflag = 1;
    r.x.ax = static_cast<std::uint16_t>(error);
}

bool int21(DosParts& m, dos::REGS& r, dos::SREGS& s) {
    FileSystem& f = m.files;
    switch (r.h.ah) {
    case 0x02: // write DL to standard output
        m.host.write_standard_output(r.h.dl);
        r.h.al = r.h.dl;
        return true;
    case 0x2A:   // date: CX year, DH month, DL day, AL day of the week (0 Sunday)
    case 0x2C: { // time: CH hour, CL minute, DH second, DL hundredths
        const std::int64_t us = m.host.dos_clock_us();
        const std::time_t t = static_cast<std::time_t>(us / 1'000'000);
        std::tm tm{};
        localtime_r(&t, &tm);
        if (r.h.ah == 0x2A) {
            r.x.cx = static_cast<std::uint16_t>(tm.tm_year + 1900);
            r.h.dh = static_cast<std::uint8_t>(tm.tm_mon + 1);
            r.h.dl = static_cast<std::uint8_t>(tm.tm_mday);
            r.h.al = static_cast<std::uint8_t>(tm.tm_wday);
        } else {
            r.h.ch = static_cast<std::uint8_t>(tm.tm_hour);
            r.h.cl = static_cast<std::uint8_t>(tm.tm_min);
            r.h.dh = static_cast<std::uint8_t>(std::min(tm.tm_sec, 59));
            r.h.dl = static_cast<std::uint8_t>(us % 1'000'000 / 10'000);
        }
        return true;
    }
    case 0x30: // version: AL major, AH minor; BH the OEM (FFh) or, for AL = 1, the flags
        r.h.bh = r.h.al == 1 ? 0x00 : 0xFF;
        r.x.ax = kDosVersion;
        r.h.bl = 0;
        r.x.cx = 0;
        return true;
    case 0x0E: // select drive
        select_drive(f, r.h.dl);
        r.h.al = 26;
        return true;
    case 0x19: // current drive
        r.h.al = static_cast<std::uint8_t>(f.current);
        return true;
    case 0x1A: // set the disk transfer area
        f.dta_seg = s.ds;
        f.dta_off = r.x.dx;
        return true;
    case 0x2F: // get the disk transfer area
        s.es = f.dta_seg;
        r.x.bx = f.dta_off;
        return true;
    case 0x33: // Ctrl-Break checking
        if (r.h.al == 0)
            r.h.dl = f.ctrl_break ? 1 : 0;
        else if (r.h.al == 1)
            f.ctrl_break = r.h.dl != 0;
        else
            fail(r, 1);
        return true;
    case 0x3B: // change directory
        if (!change_directory(f, image_text(m, s.ds, r.x.dx))) fail(r, kPathNotFound);
        return true;
    case 0x43: { // get or set attributes
        const std::string name = image_text(m, s.ds, r.x.dx);
        unsigned a = r.x.cx;
        int e = 1;
        if (r.h.al == 0)
            e = file_attributes(f, name, a);
        else if (r.h.al == 1)
            e = set_file_attributes(f, name, a);
        if (e)
            fail(r, e);
        else if (r.h.al == 0)
            r.x.cx = static_cast<std::uint16_t>(a);
        return true;
    }
    case 0x47: { // current directory, without drive and leading backslash
        const int drive = r.h.dl == 0 ? f.current : r.h.dl - 1;
        if (!f.file_drive(drive)) {
            fail(r, kInvalidDrive);
            return true;
        }
        const std::string dir = f.dos_cwd(drive).substr(1);
        const auto out = m.memory.span({r.x.si, s.ds}, 64);
        if (out.empty()) {
            fail(r, kAccessDenied);
            return true;
        }
        std::memcpy(out.data(), dir.c_str(), dir.size() + 1);
        r.x.ax = 0x0100;
        return true;
    }
    case 0x4E:   // find first
    case 0x4F: { // find next
        const auto dta = m.memory.span({f.dta_off, f.dta_seg}, 43);
        if (dta.empty() || (f.dta_seg == 0 && f.dta_off == 0)) {
            fail(r, kAccessDenied);
            return true;
        }
        std::uint8_t record[43];
        std::memcpy(record, dta.data(), sizeof record);
        const int e = r.h.ah == 0x4E ? find_first(f, image_text(m, s.ds, r.x.dx).c_str(),
                                                  r.x.cx & 0xFF, record)
                                     : find_next(f, record);
        std::memcpy(dta.data(), record, sizeof record);
        if (e) fail(r, e);
        return true;
    }
    default:
        return false;
    }
}

// INT 25h. With CX = FFFFh DS:BX is the packet (first sector, 32 bits;
// count, 16 bits; buffer offset and segment); otherwise CX is the count,
// DX the first sector and DS:BX the buffer. Errors: 8002h when the drive
// is no sector drive (not ready), 0408h when a sector is past the end of
// the image (not found), 000Ch when the buffer leaves its segment.
bool int25(DosParts& m, dos::REGS& r, dos::SREGS& s) {
    std::uint32_t first;
    std::uint16_t count, buf_off, buf_seg;
    if (r.x.cx == 0xFFFF) {
        const auto packet = m.memory.span({r.x.bx, s.ds}, 10);
        if (packet.empty()) {
            fail(r, 0x0C);
            return true;
        }
        first = packet[0] | (packet[1] << 8) | (packet[2] << 16) |
                (static_cast<std::uint32_t>(packet[3]) << 24);
        count = static_cast<std::uint16_t>(packet[4] | (packet[5] << 8));
        buf_off = static_cast<std::uint16_t>(packet[6] | (packet[7] << 8));
        buf_seg = static_cast<std::uint16_t>(packet[8] | (packet[9] << 8));
    } else {
        first = r.x.dx;
        count = r.x.cx;
        buf_off = r.x.bx;
        buf_seg = s.ds;
    }
    Drive* d = m.files.drive(r.h.al);
    if (!d || d->kind != DriveKind::sectors) {
        fail(r, 0x8002);
        return true;
    }
    std::uint8_t boot[0x0D] = {};
    read_sectors_raw_boot(*d, boot);
    const std::uint32_t bytes = sector_size(boot) * count;
    const auto out = m.memory.span({buf_off, buf_seg}, bytes);
    if (count && out.empty()) {
        fail(r, 0x0C);
        return true;
    }
    if (const int e = read_sectors(*d, first, count, out)) fail(r, e);
    return true;
}

} // namespace

bool dos_interrupt(DosParts& m, int intno, dos::REGS& r, dos::SREGS& s) {
    switch (intno) {
    case 0x21:
        return int21(m, r, s);
    case 0x25:
        return int25(m, r, s);
    default:
        return false;
    }
}

} // namespace hostpc
