// PCX pictures: 320 x 200 with 256 colours, run-length decoded into a
// 64001-byte buffer, with the 256-colour palette at the end of the file.
#include "TESSERA.h"
#include "dos/mem.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessera {

using namespace dos;

namespace {
constexpr std::uint16_t kPictureBytes = 64000;
constexpr std::uint16_t kBufferBytes = 64001;

// How many of the 16 bytes at p come before the first run code (a byte of
// 192 or more: both top bits set).
std::uint32_t literal_span(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0));
    const int runs = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, top), top));
    return static_cast<std::uint32_t>(__builtin_ctz(static_cast<unsigned>(runs) | 0x10000u));
#else
    std::uint32_t n = 0;
    while (n < 16 && p[n] < 192)
        ++n;
    return n;
#endif
}
} // namespace

// The buffer starts all zero, so a picture that could not be loaded shows black.
// When the memory cannot be had, buffer stays null: LoadPCX then reports
// failure and ShowPCXBuffer draws nothing.
void InitPCX(pcx_picture_typ* image) {
    image->buffer = malloc(kBufferBytes);
    if (image->buffer) _fmemset(image->buffer, 0, kBufferBytes);
}

void DeletePCX(pcx_picture_typ* image) {
    farfree(image->buffer);
}

std::int16_t LoadPCX(const char* filename, pcx_picture_typ* image, std::int16_t enable_palette) {
    if (!image->buffer) return 1;
    FILE* fp = fopen(filename, "rb");
    if (!fp) return 1;

    for (int index = 0; index < 128; ++index) {
        const auto data = static_cast<std::uint8_t>(getc(fp));
        if (index < 124) image->header[index] = data;
    }

    // The count is tested before each code; a run that would pass the
    // 64001st byte is cut there. A read past the end gives -1, which as a
    // byte is 255: a run of 63 more 255s.
    //
    // The file is taken from the stream a block at a time; past its end
    // the block is filled with 255s, as the reads would give. The buffer,
    // one block inside a single segment, is written through its first
    // byte's address. Bytes are stored in groups of 8 or 16 where that is
    // faster; a group may write past the bytes it decodes, which is safe
    // because every byte of the buffer is decoded in order and so written
    // again, and no group reaches past the 64001st byte.
    std::uint8_t* const out = &image->buffer[0];
    constexpr std::size_t kLookahead = 16;
    std::uint8_t block[32768 + kLookahead];
    std::size_t at = 0, got = 0;
    bool at_end = false;
    std::uint32_t count = 0;
    while (count <= kPictureBytes) {
        if (got - at < kLookahead) { // keep a whole group in the block
            const std::size_t left = got - at;
            std::memmove(block, block + at, left);
            at = 0;
            got = left + (at_end ? 0 : fread(block + left, 1, sizeof block - left, fp));
            if (got < kLookahead) {
                at_end = true;
                std::memset(block + got, 0xFF, sizeof block - got);
                got = sizeof block;
            }
        }
        const std::uint8_t data = block[at];
        if (data < 192) {
            // Bytes below 192 are stored as they are: take them all up to
            // the next run code, 16 at most.
            std::uint32_t literals = literal_span(block + at);
            if (count + literals > kBufferBytes) literals = kBufferBytes - count;
            if (count + kLookahead <= kBufferBytes)
                std::memcpy(out + count, block + at, kLookahead);
            else
                std::memcpy(out + count, block + at, literals);
            at += literals;
            count += literals;
            continue;
        }
        // A run code: its count is the byte minus 192, its value the byte after it.
        const std::uint8_t value = block[at + 1];
        at += 2;
        const std::uint32_t num_bytes = data - 192u;
        const std::uint32_t stored =
            count + num_bytes <= kBufferBytes ? num_bytes : kBufferBytes - count;
        if (count + 8 <= kBufferBytes && stored <= 8) {
            const std::uint64_t eight = value * 0x0101010101010101ull;
            std::memcpy(out + count, &eight, 8);
        } else {
            std::memset(out + count, value, stored);
        }
        count += stored;
    }

    fseek(fp, -768L, SEEK_END);
    for (int index = 0; index < 256; ++index) {
        image->palette[index].red =
            static_cast<std::uint8_t>(static_cast<std::uint8_t>(getc(fp)) >> 2);
        image->palette[index].green =
            static_cast<std::uint8_t>(static_cast<std::uint8_t>(getc(fp)) >> 2);
        image->palette[index].blue =
            static_cast<std::uint8_t>(static_cast<std::uint8_t>(getc(fp)) >> 2);
    }
    fclose(fp);

    if (enable_palette)
        for (int index = 0; index < 256; ++index)
            SetPaletteRegister(static_cast<std::int16_t>(index), &image->palette[index]);
    return 0;
}

void ShowPCXBuffer(pcx_picture_typ* image) {
    if (image->buffer) _fmemcpy(VideoBuffer, image->buffer, kPictureBytes);
}

void Event_DrawPCX(const char* filename) {
    pcx_picture_typ image;
    InitPCX(&image);
    LoadPCX(filename, &image, 1);
    ShowPCXBuffer(&image);
    DeletePCX(&image);
}

} // namespace tessera
