// The PCX run-length rule written plainly, byte by byte, for the unit tests
// and the fuzz target to check the decoder against; and a source that hands
// data out in pieces, so that block refills fall at chosen places.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pcx_rle.h"

// The checks of a fuzz target carry no coverage hooks and no address
// checks: both are for the code under test, and in these loops they would
// cost most of its time.
#if defined(__clang__)
#define PCX_RULE_NO_COVERAGE __attribute__((no_sanitize("coverage", "address")))
#else
#define PCX_RULE_NO_COVERAGE
#endif

namespace pcx_rule {

// Codes while the count is 64000 or less; a read past the end of the data
// gives 255; a run is cut at the 64001st byte.
PCX_RULE_NO_COVERAGE inline std::vector<std::uint8_t>
reference(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(tessera::pcx_rle::kDecodedBytes);
    std::size_t at = 0;
    auto next = [&] { return at < data.size() ? data[at++] : std::uint8_t{255}; };
    std::uint32_t count = 0;
    while (count <= 64000) {
        const std::uint8_t b = next();
        if (b >= 192) {
            const std::uint8_t v = next();
            for (int n = b - 192; n > 0 && count < tessera::pcx_rle::kDecodedBytes; --n)
                out[count++] = v;
        } else {
            out[count++] = b;
        }
    }
    return out;
}

// Hands out the data in pieces of at most `piece` bytes.
class Pieces final : public tessera::pcx_rle::Source {
  public:
    Pieces(std::span<const std::uint8_t> data, std::size_t piece) : data_(data), piece_(piece) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t n = std::min({into.size(), piece_, data_.size() - at_});
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_), n, into.begin());
        at_ += n;
        return n;
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t piece_, at_ = 0;
};

} // namespace pcx_rule
