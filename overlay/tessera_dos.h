// The DOS overlay: a DOS C or C++ source of its time builds as it was
// written, over the platform's DOS, BIOS and PC. pkg-config's tessera-dos
// puts this folder before the system's headers, so <conio.h>, <dos.h>,
// <stdio.h>, ... are these; each brings this file, and the C headers the
// system's own first (#include_next). Code written for the platform
// includes "dos/..." and uses namespace dos instead.
//
// What it does, once for every DOS-named header:
// - the C++ library's headers come first, whole, before any DOS name is
//   given a meaning, so that nothing in them sees one;
// - the runtime's calls are names of the global namespace, as in a DOS
//   source; where the C library has the same name (printf, fopen, malloc,
//   time, signal, ...), the DOS meaning is given by a function-like macro
//   (tessera_dos_names.h), so struct time and time() live side by side;
// - far, near, huge and interrupt (and the calling conventions) are
//   accepted and mean nothing: a far pointer is a host pointer into the
//   machine's memory, made by MK_FP, read and written with the width of
//   its type;
// - main may be void or have no return type (see below).
// int stays 32 bits and long 64: a far pointer to int, unsigned or long
// made from MK_FP is named at its line by a deprecation warning.
#pragma once

#define TESSERA_DOS_OVERLAY 1
// While this file is read, the DOS-named C headers that the C++ library's
// headers reach give the system's meaning only.
#define TESSERA_DOS_PRELUDE_BUSY 1
// printf's formats are checked: a %ld of a DOS long (an int32_t such as
// ftell gives) is named at its line.
#pragma GCC diagnostic warning "-Wformat"

// The C++ library's headers, before any macro below exists. The flags of
// tessera-dos read this file before the program's first line, so that
// these come first whatever the program includes first.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <fstream>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include "dos/bios.h"
#include "dos/conio.h"
#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/far.h"
#include "dos/io.h"
#include "dos/mem.h"
#include "dos/process.h"
#include "dos/signal.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "dos/string.h"
#include "dos/time.h"

// The runtime's names in the global namespace. Where the C library has the
// same name, unqualified lookup finds both; the macros of
// tessera_dos_names.h decide for the DOS one.
using namespace dos;

// Calls whose DOS form takes or gives what the host's C library types
// otherwise (its time_t, host pointers where the platform has far ones).
namespace tessera_dos {
inline ::time_t time(::time_t* t) {
    const auto now = static_cast<::time_t>(::dos::time(nullptr));
    if (t) *t = now;
    return now;
}
// The heap is the machine's conventional memory; its blocks are handed out
// as host pointers, as the overlay's far pointers are.
inline void* malloc(std::size_t size) {
    if (size > 0xFFFF) return nullptr; // a DOS size_t is 16 bits
    return ::dos::malloc(static_cast<std::uint16_t>(size));
}
inline void* calloc(std::size_t n, std::size_t size) {
    return ::dos::farcalloc(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(size));
}
inline void* farmalloc(unsigned long size) {
    return ::dos::farmalloc(static_cast<std::uint32_t>(size));
}
inline void* farcalloc(unsigned long n, unsigned long size) {
    return ::dos::farcalloc(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(size));
}
inline void* fmemset(void* d, int c, std::size_t n) {
    return std::memset(d, c, n);
}
inline void* fmemcpy(void* d, const void* s, std::size_t n) {
    return std::memmove(d, s, n);
}
inline int getchar() {
    return ::dos::getc(::dos::stdin);
}
// gets into an array, bounded by its size (a line longer is cut, as
// dos::gets does); gets into a bare pointer has no bound and is refused.
template <std::size_t N> char* gets(char (&s)[N]) {
    return ::dos::gets(s, N);
}
// A name that is left out: its use is an error that says so.
template <class...> inline constexpr bool absent = false;
} // namespace tessera_dos

#define TESSERA_DOS_ABSENT_(name, why)                                                             \
    template <class... A> int name(A...) {                                                         \
        static_assert(::tessera_dos::absent<A...>, #name " is not in the DOS overlay: " why);      \
        return 0;                                                                                  \
    }
TESSERA_DOS_ABSENT_(getvect, "interrupt vectors are the platform's; use signal or ctrlbrk")
TESSERA_DOS_ABSENT_(setvect, "interrupt vectors are the platform's; use signal or ctrlbrk")
TESSERA_DOS_ABSENT_(harderr, "there is no critical-error handler to replace")
TESSERA_DOS_ABSENT_(keep, "a program cannot stay resident")
TESSERA_DOS_ABSENT_(_dos_keep, "a program cannot stay resident")
TESSERA_DOS_ABSENT_(absread, "use int86x with INT 25h")
TESSERA_DOS_ABSENT_(abswrite, "the drives are never written sector by sector")
TESSERA_DOS_ABSENT_(biosdisk, "use int86x with INT 25h")
TESSERA_DOS_ABSENT_(biosprint, "there is no printer")
TESSERA_DOS_ABSENT_(farrealloc, "allocate anew with farmalloc and copy")
TESSERA_DOS_ABSENT_(_fstrdup, "allocate with farmalloc and copy with _fstrcpy")
TESSERA_DOS_ABSENT_(spawnl, "use spawnlp")
TESSERA_DOS_ABSENT_(spawnv, "use spawnvp")
namespace tessera_dos {
TESSERA_DOS_ABSENT_(realloc, "allocate anew with malloc and copy")
}
#undef TESSERA_DOS_ABSENT_

// far, near, huge and interrupt as the DOS compilers took them, and their
// calling conventions: accepted, and nothing to this host.
#define far
#define near
#define huge
#define interrupt
#define _far
#define _near
#define _huge
#define _interrupt
#define __far
#define __near
#define __huge
#define __interrupt
#define cdecl
#define pascal
#define _cdecl
#define _pascal
#define __cdecl
#define __pascal

// MK_FP gives an untyped far pointer, which becomes whatever pointer it is
// assigned to (and warns where that differs in width from DOS).
#define MK_FP(seg, off) (::dos::MK_FP<void>((seg), (off)))

// The pseudo-registers of geninterrupt.
#define _AX (::dos::pseudo_registers.x.ax)
#define _BX (::dos::pseudo_registers.x.bx)
#define _CX (::dos::pseudo_registers.x.cx)
#define _DX (::dos::pseudo_registers.x.dx)
#define _SI (::dos::pseudo_registers.x.si)
#define _DI (::dos::pseudo_registers.x.di)
#define _FLAGS (::dos::pseudo_registers.x.flags)
#define _AL (::dos::pseudo_registers.h.al)
#define _AH (::dos::pseudo_registers.h.ah)
#define _BL (::dos::pseudo_registers.h.bl)
#define _BH (::dos::pseudo_registers.h.bh)
#define _CL (::dos::pseudo_registers.h.cl)
#define _CH (::dos::pseudo_registers.h.ch)
#define _DL (::dos::pseudo_registers.h.dl)
#define _DH (::dos::pseudo_registers.h.dh)
#define _ES (::dos::pseudo_segments.es)
#define _DS (::dos::pseudo_segments.ds)

// main as DOS sources write it: int main(...), void main(...) or main(...)
// without a type, with no arguments, (argc, argv) or (argc, argv, envp).
// The program's main becomes tessera_dos_main, its return type deduced (a
// void main and one that returns nothing end with 0), and the real main
// calls it with the arguments it takes. The first declaration takes the
// type written before main, so that any may be there; a main with no type
// is a declaration with no type, which -fms-extensions (in the flags)
// accepts as the DOS compilers did: implicit int, and no other error is
// let through.
namespace tessera_dos {
template <class F, class... A> int run(F f, A... a) {
    if constexpr (std::is_void_v<std::invoke_result_t<F, A...>>) {
        f(a...);
        return 0;
    } else {
        return static_cast<int>(f(a...));
    }
}
template <class F> int start(F f, int argc, char** argv, char** envp) {
    if constexpr (std::is_invocable_v<F, int, char**, char**>)
        return run(f, argc, argv, envp);
    else if constexpr (std::is_invocable_v<F, int, char**>)
        return run(f, argc, argv);
    else
        return run(f);
}
} // namespace tessera_dos
#define main(...)                                                                                  \
    inline tessera_dos_type_before_main(int) {                                                     \
        __builtin_trap();                                                                          \
    }                                                                                              \
    auto tessera_dos_main(__VA_ARGS__);                                                            \
    int main(int tessera_dos_argc, char** tessera_dos_argv, char** tessera_dos_envp) {             \
        return ::tessera_dos::start(                                                               \
            [](auto... a) -> decltype(tessera_dos_main(a...)) { return tessera_dos_main(a...); },  \
            tessera_dos_argc, tessera_dos_argv, tessera_dos_envp);                                 \
    }                                                                                              \
    auto tessera_dos_main(__VA_ARGS__)

#undef TESSERA_DOS_PRELUDE_BUSY
#include "tessera_dos_names.h"
