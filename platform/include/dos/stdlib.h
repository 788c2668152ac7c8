// Memory, process end and the classic runtime's random numbers.
#pragma once

#include <cstdint>

#include "dos/far.h"

namespace dos {

// Far heap in conventional memory of the image (paragraph-aligned blocks).
// Returns a null far pointer when the memory is exhausted.
far_ptr<void> malloc(std::uint16_t size);
far_ptr<void> farmalloc(std::uint32_t size);
void farfree(far_ptr<void> block);
// A block of n * size bytes set to zero, or a null far pointer.
far_ptr<void> farcalloc(std::uint32_t n, std::uint32_t size);
// Release a block of the far heap, or a host block (a null pointer is
// nothing): a far pointer converts to the host pointer it stands for.
void free(void* block);
// Largest block that could be allocated now, in bytes.
std::uint32_t farcoreleft();

// Flush the streams, restore the host and end the program with status.
[[noreturn]] void exit(int status);

// The classic 16-bit runtime generator: seed = seed * 22695477 + 1,
// result (seed >> 16) & 0x7FFF.
#ifndef RAND_MAX // the host's <cstdlib> may define it
inline constexpr int RAND_MAX = 0x7FFF;
#endif
// Text to number: leading white space, one sign, decimal digits up to the
// first other character (none gives 0), accumulated in 32 bits with
// wrap-around. atoi gives the low 16 bits as a signed value.
std::int32_t atol(const char* s);
std::int16_t atoi(const char* s);

int rand();
void srand(std::uint16_t seed);
// A number from 0 to num - 1 out of rand() (rand() * num / 32768); randomize
// seeds the generator from time().
int random(int num);
void randomize();

// Number to text in radix 2 to 36 with lower-case digits: a negative
// value is signed in radix 10 only, other radices show its bits as
// unsigned. itoa is of the host's int (32 bits), ltoa and ultoa of a DOS
// long (32 bits). An out-of-range radix gives an empty text. Returns s.
char* itoa(int value, char* s, int radix);
char* ltoa(std::int32_t value, char* s, int radix);
char* ultoa(std::uint32_t value, char* s, int radix);

// The program's environment (NAME=value settings, passed on to children).
// getenv: the value of name, or null. putenv: copies "NAME=value" in,
// replacing NAME's earlier value ("NAME=" removes it); 0, or -1 when the
// text holds no '=' or the environment has no room for it (32 KB at most,
// as DOS's). Changes never reach the host shell that started the program.
char* getenv(const char* name);
int putenv(const char* setting);
// Runs COMSPEC's interpreter with "/c" and command and waits for it: 0 once
// the interpreter has run, -1 when COMSPEC is not set, command is longer
// than 123 characters or the interpreter cannot be started. Pending output
// is written first. system(nullptr) is non-zero when an interpreter is set.
int system(const char* command);

} // namespace dos
