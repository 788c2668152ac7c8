#include "hardware/cmos.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "hardware/clock.h"
#include "host/files.h"
#include "host/notes.h"

namespace hostpc {
namespace {

enum Reg : std::uint8_t {
    kSeconds = 0x00,
    kMinutes = 0x02,
    kHours = 0x04,
    kWeekday = 0x06,
    kDay = 0x07,
    kMonth = 0x08,
    kYear = 0x09,
    kStatusA = 0x0A,
    kStatusB = 0x0B,
    kStatusC = 0x0C,
    kStatusD = 0x0D,
    kCentury = 0x32,
};

bool is_time_register(std::uint8_t r) {
    return r == kSeconds || r == kMinutes || r == kHours || (r >= kWeekday && r <= kYear) ||
           r == kCentury;
}

std::uint8_t to_bcd(int v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}
int from_bcd(std::uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

// A fresh chip: divider on and 32 kHz (0Ah), BCD and 24-hour form (0Bh),
// battery good (0Dh).
void set_defaults(std::array<std::uint8_t, Cmos::kSize>& ram) {
    ram.fill(0);
    ram[kStatusA] = 0x26;
    ram[kStatusB] = 0x02;
    ram[kStatusD] = 0x80;
}

} // namespace

Cmos::Cmos(const Clock& clock, std::string image_path)
    : clock_(clock), path_(std::move(image_path)), start_epoch_(std::time(nullptr)) {
    set_defaults(ram_);
    load();
}

std::time_t Cmos::chip_time() const {
    return start_epoch_ + static_cast<std::time_t>(clock_.now_us() / 1'000'000) +
           static_cast<std::time_t>(offset_s_);
}

std::uint8_t Cmos::read_register(std::uint8_t reg) const {
    reg &= 0x7F;
    if (is_time_register(reg)) {
        const std::time_t t = chip_time();
        std::tm tm{};
        localtime_r(&t, &tm);
        switch (reg) {
        case kSeconds:
            return to_bcd(tm.tm_sec > 59 ? 59 : tm.tm_sec);
        case kMinutes:
            return to_bcd(tm.tm_min);
        case kHours:
            return to_bcd(tm.tm_hour);
        case kWeekday:
            return to_bcd(tm.tm_wday + 1);
        case kDay:
            return to_bcd(tm.tm_mday);
        case kMonth:
            return to_bcd(tm.tm_mon + 1);
        case kYear:
            return to_bcd((tm.tm_year + 1900) % 100);
        default:
            return to_bcd((tm.tm_year + 1900) / 100);
        }
    }
    // Status A: the update-in-progress bit never shows, since the time is
    // read in one piece. Status C: no interrupt is ever pending.
    if (reg == kStatusA) return ram_[reg] & 0x7F;
    if (reg == kStatusC) return 0;
    if (reg == kStatusD) return 0x80;
    return ram_[reg];
}

void Cmos::write_register(std::uint8_t reg, std::uint8_t value) {
    reg &= 0x7F;
    if (reg == kStatusC || reg == kStatusD) return; // read-only
    if (is_time_register(reg)) {
        // The weekday follows from the date; the chip keeps no separate one.
        if (reg == kWeekday) return;
        const std::time_t now = chip_time();
        std::tm tm{};
        localtime_r(&now, &tm);
        const int v = from_bcd(value);
        switch (reg) {
        case kSeconds:
            tm.tm_sec = v;
            break;
        case kMinutes:
            tm.tm_min = v;
            break;
        case kHours:
            tm.tm_hour = v;
            break;
        case kDay:
            tm.tm_mday = v;
            break;
        case kMonth:
            tm.tm_mon = v - 1;
            break;
        case kYear:
            tm.tm_year = (tm.tm_year + 1900) / 100 * 100 + v - 1900;
            break;
        default:
            tm.tm_year = v * 100 + (tm.tm_year + 1900) % 100 - 1900;
            break;
        }
        tm.tm_isdst = -1;
        const std::time_t then = mktime(&tm); // out-of-range fields roll over, as dates do
        if (then != static_cast<std::time_t>(-1)) offset_s_ += then - now;
    } else {
        ram_[reg] = value;
    }
    save();
}

// The image holds the 128 bytes of the chip. Its time registers are zero
// while the chip follows the host clock; once a program has set the time,
// they hold the chip's time when the image was written, and the chip keeps
// running from there (by the image's modification time) as a battery-backed
// clock would.
void Cmos::load() {
    if (path_.empty()) return;
    struct stat st {};
    const auto bytes = host_files::read(path_, kSize + 1, "the CMOS image", &st);
    if (!bytes || (bytes->empty() && S_ISCHR(st.st_mode))) return;
    std::array<std::uint8_t, kSize> image{};
    std::copy(bytes->begin(), bytes->begin() + std::min(bytes->size(), kSize), image.begin());
    if (bytes->size() != kSize) {
        notes::standard().say("the CMOS image " + path_ + " is not " + std::to_string(kSize) +
                              " bytes; a fresh one is used");
        return;
    }
    const int month = from_bcd(image[kMonth]);
    if (month >= 1 && month <= 12) {
        std::tm tm{};
        tm.tm_sec = from_bcd(image[kSeconds]);
        tm.tm_min = from_bcd(image[kMinutes]);
        tm.tm_hour = from_bcd(image[kHours]);
        tm.tm_mday = from_bcd(image[kDay]);
        tm.tm_mon = month - 1;
        tm.tm_year = from_bcd(image[kCentury]) * 100 + from_bcd(image[kYear]) - 1900;
        tm.tm_isdst = -1;
        const std::time_t saved = mktime(&tm);
        if (saved != static_cast<std::time_t>(-1)) offset_s_ = saved - st.st_mtime;
    }
    for (std::uint8_t r = 0; r < kSize; ++r)
        if (!is_time_register(r)) ram_[r] = image[r];
}

void Cmos::save() const {
    if (path_.empty()) return;
    std::array<std::uint8_t, kSize> image = ram_;
    for (std::uint8_t r = 0; r < kSize; ++r)
        if (is_time_register(r)) image[r] = 0;
    if (offset_s_ != 0) {
        for (std::uint8_t r : {kSeconds, kMinutes, kHours, kWeekday, kDay, kMonth, kYear, kCentury})
            image[r] = read_register(r);
    }
    std::error_code ec;
    const std::filesystem::path path(path_);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    host_files::write(path_, {reinterpret_cast<const char*>(image.data()), kSize},
                      "the CMOS image");
}

} // namespace hostpc
