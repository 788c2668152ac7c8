// PCX pictures: 320 x 200 with 256 colours, run-length decoded into a
// 64001-byte buffer, with the 256-colour palette at the end of the file.
#include "TESSERA.h"
#include "dos/mem.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "pcx_rle.h"

#include <array>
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

// Header, the largest picture data (every pixel a run of one), the marker
// and the palette, rounded up.
constexpr std::size_t kWholeFile = 132 * 1024;
static_assert(kWholeFile > 128 + 2 * kPictureBytes + 1 + 768);

// Component `index` % 3 (red, green, blue) of palette entry `index` / 3.
std::uint8_t& palette_component(pcx_picture_typ* image, std::size_t index) {
    RGB_color_typ& entry = image->palette[index / 3];
    return index % 3 == 0 ? entry.red : index % 3 == 1 ? entry.green : entry.blue;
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

    // The file is read in one go where it fits (a 320 x 200 picture always
    // does), which spares reading its palette again, and decoded from
    // memory; a longer file is decoded on from the stream. Either way every
    // byte is what getc would give: a read past the end gives -1, which as
    // a byte is 255. The buffer, one block inside a single segment, is
    // written through its first byte's address.
    std::array<std::uint8_t, kWholeFile> file; // filled by fread as far as it goes
    const std::size_t size = fread(file.data(), 1, file.size(), fp);
    for (std::size_t index = 0; index < 124; ++index)
        image->header[index] = index < size ? file[index] : 0xFF;
    const auto data =
        size > 128 ? std::span(file.data() + 128, size - 128) : std::span<const std::uint8_t>();
    const std::span<std::uint8_t, kBufferBytes> buffer(&image->buffer[0], kBufferBytes);
    const bool whole = size < file.size() && !ferror(fp);
    if (whole) {
        pcx_rle::decode(data, nullptr, buffer);
        // The last 768 bytes; in a shorter file the seek fails, the reads
        // are past the end and every component is 255 >> 2.
        for (std::size_t index = 0; index < 768; ++index) {
            const std::uint8_t byte = size >= 768 ? file[size - 768 + index] : 0xFF;
            palette_component(image, index) = static_cast<std::uint8_t>(byte >> 2);
        }
    } else {
        FileData more(fp);
        pcx_rle::decode(data, &more, buffer);
        fseek(fp, -768L, SEEK_END);
        for (std::size_t index = 0; index < 768; ++index)
            palette_component(image, index) =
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
