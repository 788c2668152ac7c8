// PCX pictures: 320 x 200 with 256 colours, run-length decoded into a
// 64001-byte buffer, with the 256-colour palette at the end of the file.
#include "TESSERA.h"
#include "dos/mem.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "pcx_rle.h"

#include <cstddef>
#include <span>

namespace tessera {

using namespace dos;

namespace {
constexpr std::uint16_t kPictureBytes = 64000;
constexpr std::uint16_t kBufferBytes = 64001;
static_assert(kBufferBytes == pcx_rle::kDecodedBytes);

// The picture data as the runtime's stream gives it, a block at a time.
class FileData final : public pcx_rle::Source {
  public:
    explicit FileData(FILE* fp) : fp_(fp) {}
    std::size_t read(std::span<std::uint8_t> into) override {
        return fread(into.data(), 1, into.size(), fp_);
    }

  private:
    FILE* fp_;
};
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

    // Decoded as getc would give the bytes (a read past the end gives -1,
    // that is 255), but taken from the stream in blocks; see pcx_rle.h.
    // The buffer, one block inside a single segment, is written through
    // its first byte's address.
    FileData data(fp);
    pcx_rle::decode(data, std::span<std::uint8_t, kBufferBytes>(&image->buffer[0], kBufferBytes));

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
