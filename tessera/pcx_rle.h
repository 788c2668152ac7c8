// The run-length decoder behind LoadPCX, on its own so that it can be
// driven from memory as well as from a file.
//
// The picture data is decoded code by code: a byte of 192 or more is a run
// of (byte - 192) copies of the byte after it, any other byte is stored
// once. Past the end of the data every byte reads as 255 (a read past the
// end gives -1). Codes are decoded while fewer than 64001 bytes have been
// stored, and a run is cut at the 64001st byte, so the result is always
// the first 64001 bytes of the expansion of the data followed by 255s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessera::pcx_rle {

inline constexpr std::size_t kDecodedBytes = 64001;

// Where the picture data comes from: read() fills the front of `into` and
// says how many bytes it gave, 0 at the end of the data.
class Source {
  public:
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;

  protected:
    ~Source() = default;
};

enum class Path {
    fastest, // the vector decoder where the processor has it (SSSE3 and POPCNT)
    scalar,  // code by code only
};

// Decodes `data`, followed by what `more` gives (none when null), until
// 64001 bytes are stored in `out`. Reads from `more` in blocks, and so may
// read past the end of the picture data.
void decode(std::span<const std::uint8_t> data, Source* more,
            std::span<std::uint8_t, kDecodedBytes> out, Path path = Path::fastest);
void decode(Source& in, std::span<std::uint8_t, kDecodedBytes> out, Path path = Path::fastest);

// Whether Path::fastest runs the vector decoder on this processor.
bool vector_decoder_available();

} // namespace tessera::pcx_rle
