// File utilities: attribute tests, byte-reversed copies, the byte-shift
// scrambler, and reading or writing a file through DUMP and Setup_files.
#include <algorithm>
#include <cstring>

#include "TESSERA.h"
#include "dos/dir.h"
#include "dos/stdio.h"
#include "dos/string.h"

namespace tessera {

using namespace dos;

namespace {
constexpr std::uint8_t kShift = 3;
constexpr std::int16_t kBlock = 2048;

std::int16_t reverse_copy(const char* source, const char* target,
                          void (*reverse)(std::uint8_t*, std::int16_t)) {
    FILE* in = fopen(source, "rb");
    if (!in) return 255;
    FILE* out = fopen(target, "wb");
    if (!out) {
        fclose(in);
        return 155;
    }
    std::uint8_t block[kBlock];
    fseek(in, 0, SEEK_END);
    std::int32_t left = ftell(in);
    while (left > 0) {
        std::int16_t size = static_cast<std::int16_t>(left % kBlock);
        if (size == 0) size = kBlock;
        fseek(in, -size, SEEK_CUR);
        fread(block, 1, static_cast<std::size_t>(size), in);
        fseek(in, -size, SEEK_CUR);
        reverse(block, size);
        fwrite(block, 1, static_cast<std::size_t>(size), out);
        left -= size;
    }
    fclose(in);
    return static_cast<std::int16_t>(fclose(out));
}
} // namespace

std::int16_t H_check_file_exist(const char* path) {
    unsigned attributes = 0;
    if (_dos_getfileattr(path, &attributes) != 0) return 255;
    if (attributes & FA_ARCH) return 1;
    if (attributes & FA_RDONLY) return 2;
    if (attributes & FA_HIDDEN) return 3;
    if (attributes & FA_SYSTEM) return 4;
    if (attributes & FA_LABEL) return 5;
    if (attributes & FA_DIREC) return 6;
    return 155;
}

namespace {
// Bytes i and count - 1 - i change places for every i below count / 2.
// Done eight bytes at a time from both ends (each word byte-swapped), then
// the middle byte by byte: the same exchanges, at memory speed.
void reverse_bytes(std::uint8_t* buffer, std::int16_t count) {
    if (count < 2) return;
    std::uint8_t* lo = buffer;
    std::uint8_t* hi = buffer + count;
    while (hi - lo >= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, lo, 8);
        std::memcpy(&b, hi - 8, 8);
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
        std::memcpy(lo, &b, 8);
        std::memcpy(hi - 8, &a, 8);
        lo += 8;
        hi -= 8;
    }
    std::reverse(lo, hi);
}
} // namespace

void ReverseBlock(std::uint8_t* buffer, std::int16_t count) {
    reverse_bytes(buffer, count);
}
void UnReverseBlock(std::uint8_t* buffer, std::int16_t count) {
    reverse_bytes(buffer, count);
}

std::int16_t Reversefile(const char* source, const char* target) {
    return reverse_copy(source, target, ReverseBlock);
}

std::int16_t Unreversefile(const char* source, const char* target) {
    return reverse_copy(source, target, UnReverseBlock);
}

void encrypt(char* text) {
    for (std::size_t i = 0; i < strlen(text); ++i)
        text[i] = static_cast<char>(static_cast<std::uint8_t>(text[i]) + kShift);
}

void decrypt(char* text) {
    for (std::size_t i = 0; i < strlen(text); ++i)
        text[i] = static_cast<char>(static_cast<std::uint8_t>(text[i]) - kShift);
}

// The keyed forms count their passes against the counter itself, so they
// make none: the text stays as it is.
std::int16_t Key_encrypt(std::int16_t, char*) {
    return 0;
}
std::int16_t Key_decrypt(std::int16_t, char*) {
    return 0;
}

std::int16_t disc_buffer(const char* file, const char* text, std::int32_t length,
                         std::int16_t mode) {
    if (mode == 1) {
        FILE* f = fopen(file, "r");
        if (!f) return 1;
        // Only the low 16 bits of the length count; a read never goes past DUMP.
        std::size_t count = static_cast<std::uint16_t>(length);
        if (count > sizeof DUMP) count = sizeof DUMP;
        if (count) fread(DUMP, count, 1, f);
        fclose(f);
        return 0;
    }
    if (mode == 2) {
        Setup_files.open(file, ios::out);
        if (Setup_files.fail()) return 1;
        Setup_files << text;
        Setup_files.close();
        return 0;
    }
    return 0;
}

} // namespace tessera
