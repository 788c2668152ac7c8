// The double buffer: an off-screen copy of the mode 13h screen.
#include "TESSERA.h"
#include "dos/mem.h"
#include "dos/stdlib.h"

namespace tessera {

using namespace dos;

far_ptr<std::uint8_t> double_buffer;
std::int16_t buffer_height = 200;
std::uint16_t buffer_size = 32000;

namespace {
// (rows + 1) x 320 bytes must fit in the 16-bit size of an allocation.
constexpr std::int16_t kMostRows = 203;
} // namespace

std::int16_t Init_Double_Buffer(std::int16_t num_lines) {
    if (num_lines < 0 || num_lines > kMostRows) {
        double_buffer = {}; // as after a failed allocation
        return 0;
    }
    double_buffer = malloc(static_cast<std::uint16_t>((num_lines + 1) * 320));
    if (!double_buffer) return 0;
    buffer_height = num_lines;
    buffer_size = static_cast<std::uint16_t>(num_lines * 320 / 2);
    _fmemset(double_buffer, 0, static_cast<std::uint16_t>(num_lines * 320));
    return 1;
}

// Without a double buffer nothing is written (the null pointer would name
// the interrupt vectors).
void Fill_doublebuffer(std::int16_t color) {
    if (!double_buffer) return;
    _fmemset(double_buffer, color, static_cast<std::uint16_t>(buffer_height * 320));
}

void Show_Double_Buffer(far_ptr<std::uint8_t> buffer) {
    _fmemcpy(VideoBuffer, buffer, 64000);
}

void Delete_doublebuffer() {
    if (double_buffer) farfree(double_buffer);
    double_buffer = {};
}

} // namespace tessera
