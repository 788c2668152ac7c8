#include "hardware/vga_dac.h"

namespace hostpc {

void VgaDac::set_entry(int index, Entry e) {
    entries_[index & 0xFF] = {static_cast<std::uint8_t>(e.r & 63),
                              static_cast<std::uint8_t>(e.g & 63),
                              static_cast<std::uint8_t>(e.b & 63)};
    ++generation_;
}

void VgaDac::write_port(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case 0x3C6:
        mask_ = value;
        ++generation_;
        break;
    case 0x3C7:
        read_index_ = value;
        read_component_ = 0;
        reading_ = true;
        break;
    case 0x3C8:
        write_index_ = value;
        write_component_ = 0;
        reading_ = false;
        break;
    case 0x3C9:
        // The VGA latches the three components and writes the entry with the third.
        pending_[write_component_++] = value & 63;
        if (write_component_ == 3) {
            set_entry(write_index_++, {pending_[0], pending_[1], pending_[2]});
            write_component_ = 0;
        }
        break;
    default:
        break;
    }
}

std::uint8_t VgaDac::read_port(std::uint16_t port) {
    switch (port) {
    case 0x3C6:
        return mask_;
    case 0x3C7:
        return reading_ ? 3 : 0;
    case 0x3C8:
        return write_index_;
    case 0x3C9: {
        const Entry& e = entries_[read_index_];
        const std::uint8_t v = read_component_ == 0 ? e.r : read_component_ == 1 ? e.g : e.b;
        if (++read_component_ == 3) {
            read_component_ = 0;
            ++read_index_;
        }
        return v;
    }
    default:
        return 0xFF;
    }
}

void VgaDac::to_argb(std::array<std::uint32_t, 256>& out) const {
    for (int i = 0; i < 256; ++i) {
        const Entry& e = entries_[i & mask_];
        out[i] =
            0xFF000000u | (dac_to_8bit(e.r) << 16) | (dac_to_8bit(e.g) << 8) | dac_to_8bit(e.b);
    }
}

} // namespace hostpc
