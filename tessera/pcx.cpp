// PCX pictures: 320 x 200 with 256 colours, run-length decoded into a
// 64001-byte buffer, with the 256-colour palette at the end of the file.
#include "TESSERA.h"
#include "dos/mem.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"

namespace tessera {

using namespace dos;

namespace {
constexpr std::uint16_t kPictureBytes = 64000;
constexpr std::uint16_t kBufferBytes = 64001;
} // namespace

// The buffer starts all zero, so a picture that could not be loaded shows black.
// When the memory cannot be had, buffer stays null: LoadPCX then reports
// failure and ShowPCXBuffer draws nothing.
void InitPCX(pcx_picture_typ* image) {
    image->buffer = malloc(kBufferBytes);
    if (image->buffer) _fmemset(image->buffer, 0, kBufferBytes);
}

void DeletePCX(pcx_picture_typ* image) { farfree(image->buffer); }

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
    const far_ptr<std::uint8_t> buffer = image->buffer;
    std::uint32_t count = 0;
    while (count <= kPictureBytes) {
        const auto data = static_cast<std::uint8_t>(getc(fp));
        if (data >= 192) {
            const int num_bytes = data - 192;
            const auto value = static_cast<std::uint8_t>(getc(fp));
            for (int run = 0; run < num_bytes && count < kBufferBytes; ++run)
                buffer[static_cast<std::uint16_t>(count++)] = value;
        } else {
            buffer[static_cast<std::uint16_t>(count++)] = data;
        }
    }

    fseek(fp, -768L, SEEK_END);
    for (int index = 0; index < 256; ++index) {
        image->palette[index].red = static_cast<std::uint8_t>(static_cast<std::uint8_t>(getc(fp)) >> 2);
        image->palette[index].green = static_cast<std::uint8_t>(static_cast<std::uint8_t>(getc(fp)) >> 2);
        image->palette[index].blue = static_cast<std::uint8_t>(static_cast<std::uint8_t>(getc(fp)) >> 2);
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
