// DOS streams: files on the virtual drives and the standard handles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// The host's <cstdio> may already define these, with the same values.
#ifndef EOF
inline constexpr int EOF = -1;
#endif
#ifndef SEEK_SET
inline constexpr int SEEK_SET = 0;
inline constexpr int SEEK_CUR = 1;
inline constexpr int SEEK_END = 2;
#endif

// A buffered stream. The fields are the runtime's own; programs use the
// functions below. getc takes a byte straight from the buffer while it
// holds one, as the classic getc macro does.
struct FILE {
    int fd = -1;
    unsigned flags = 0;
    std::uint8_t* buf = nullptr;
    std::size_t pos = 0; // next byte in buf
    std::size_t len = 0; // bytes of buf that are valid (read buffer)
    std::size_t cap = 0;
    bool eof = false;
    bool error = false;
    int ungot = -1;
};

extern FILE* const stdin;
extern FILE* const stdout;
extern FILE* const stderr;

FILE* fopen(const char* name, const char* mode);
int fclose(FILE* f);
int fflush(FILE* f);
int fseek(FILE* f, std::int32_t offset, int whence);
std::int32_t ftell(FILE* f);
std::size_t fread(void* ptr, std::size_t size, std::size_t n, FILE* f);
std::size_t fwrite(const void* ptr, std::size_t size, std::size_t n, FILE* f);
char* fgets(char* s, int n, FILE* f);
int fputs(const char* s, FILE* f);
int fputc(int c, FILE* f);
int feof(FILE* f);
int ungetc(int c, FILE* f);
// One line of standard input into s, up to the line feed, which is not
// stored. At most size - 1 characters are kept; the rest of a longer line
// is read and dropped. At the end of the input with no character read,
// returns null and leaves s as it was.
char* gets(char* s, std::size_t size);
int ferror(FILE* f);

// DOS functions 41h and 56h: remove a file (not a read-only one); rename
// or move an entry on its drive, never over another. 0, or -1.
int remove(const char* path);
int unlink(const char* path);
int rename(const char* from, const char* to);

int fgetc_slow(FILE* f);
// Flag of a stream opened in binary mode for reading, the only kind whose
// bytes getc may hand out directly from the buffer.
inline constexpr unsigned kStreamRawRead = 0x100;
inline int getc(FILE* f) {
    if ((f->flags & kStreamRawRead) && f->pos < f->len) return f->buf[f->pos++];
    return fgetc_slow(f);
}
inline int fgetc(FILE* f) {
    return getc(f);
}

[[gnu::format(printf, 1, 2)]] int printf(const char* fmt, ...);
[[gnu::format(printf, 2, 3)]] int fprintf(FILE* f, const char* fmt, ...);
[[gnu::format(printf, 2, 3)]] int sprintf(char* s, const char* fmt, ...);
int puts(const char* s);

// Formatted input: d i u o x X c s [ n and %%, with widths, '*' and the
// lengths hh, h and l (l stores a 32-bit value). Integers accumulate in 32
// bits and wrap; the result's low bits are stored. %i takes its base from
// the number: 0x or 0X hexadecimal, 0 before an octal digit octal, else
// decimal ("0x" without a hexadecimal digit is no number). Returns the
// count of fields stored, or EOF when the input ends before the first.
[[gnu::format(scanf, 1, 2)]] int scanf(const char* fmt, ...);
[[gnu::format(scanf, 2, 3)]] int fscanf(FILE* f, const char* fmt, ...);
[[gnu::format(scanf, 2, 3)]] int sscanf(const char* s, const char* fmt, ...);
int putchar(int c);

} // namespace dos
