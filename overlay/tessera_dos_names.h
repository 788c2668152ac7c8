// The DOS meaning of the names that the C library also has. Included at
// the end of every DOS-named header, each time: a C++ library header that
// undefines such a name (as <cstdio> does) cannot take it back for good.
// (No include guard, on purpose.) Each name is written in parentheses, so
// that a DOS name that is itself one of these (farfree is free) is not
// taken up again.
#ifndef TESSERA_DOS_PRELUDE_BUSY

#undef FILE
#define FILE ::dos::FILE
#undef stdin
#define stdin (::dos::stdin)
#undef stdout
#define stdout (::dos::stdout)
#undef stderr
#define stderr (::dos::stderr)
#undef time_t
#define time_t ::time_t

#undef fopen
#define fopen(...) (::dos::fopen)(__VA_ARGS__)
#undef fclose
#define fclose(...) (::dos::fclose)(__VA_ARGS__)
#undef fflush
#define fflush(...) (::dos::fflush)(__VA_ARGS__)
#undef fseek
#define fseek(...) (::dos::fseek)(__VA_ARGS__)
#undef ftell
#define ftell(...) (::dos::ftell)(__VA_ARGS__)
#undef fread
#define fread(...) (::dos::fread)(__VA_ARGS__)
#undef fwrite
#define fwrite(...) (::dos::fwrite)(__VA_ARGS__)
#undef fgets
#define fgets(...) (::dos::fgets)(__VA_ARGS__)
#undef fputs
#define fputs(...) (::dos::fputs)(__VA_ARGS__)
#undef fputc
#define fputc(...) (::dos::fputc)(__VA_ARGS__)
#undef putc
#define putc(...) (::dos::fputc)(__VA_ARGS__)
#undef feof
#define feof(...) (::dos::feof)(__VA_ARGS__)
#undef ferror
#define ferror(...) (::dos::ferror)(__VA_ARGS__)
#undef ungetc
#define ungetc(...) (::dos::ungetc)(__VA_ARGS__)
#undef getc
#define getc(...) (::dos::getc)(__VA_ARGS__)
#undef fgetc
#define fgetc(...) (::dos::fgetc)(__VA_ARGS__)
#undef getchar
#define getchar() (::tessera_dos::getchar)()
#undef gets
#define gets(...) (::tessera_dos::gets)(__VA_ARGS__)
#undef remove
#define remove(...) (::dos::remove)(__VA_ARGS__)
#undef unlink
#define unlink(...) (::dos::unlink)(__VA_ARGS__)
#undef rename
#define rename(...) (::dos::rename)(__VA_ARGS__)
#undef printf
#define printf(...) (::dos::printf)(__VA_ARGS__)
#undef fprintf
#define fprintf(...) (::dos::fprintf)(__VA_ARGS__)
#undef sprintf
#define sprintf(...) (::dos::sprintf)(__VA_ARGS__)
#undef puts
#define puts(...) (::dos::puts)(__VA_ARGS__)
#undef putchar
#define putchar(...) (::dos::putchar)(__VA_ARGS__)
#undef scanf
#define scanf(...) (::dos::scanf)(__VA_ARGS__)
#undef fscanf
#define fscanf(...) (::dos::fscanf)(__VA_ARGS__)
#undef sscanf
#define sscanf(...) (::dos::sscanf)(__VA_ARGS__)

#undef malloc
#define malloc(...) (::tessera_dos::malloc)(__VA_ARGS__)
#undef calloc
#define calloc(...) (::tessera_dos::calloc)(__VA_ARGS__)
#undef realloc
#define realloc(...) (::tessera_dos::realloc)(__VA_ARGS__)
#undef free
#define free(...) (::dos::free)(__VA_ARGS__)
#undef farmalloc
#define farmalloc(...) (::tessera_dos::farmalloc)(__VA_ARGS__)
#undef farcalloc
#define farcalloc(...) (::tessera_dos::farcalloc)(__VA_ARGS__)
#undef farfree
#define farfree(...) (::dos::free)(__VA_ARGS__)
#undef _fmemset
#define _fmemset(...) (::tessera_dos::fmemset)(__VA_ARGS__)
#undef _fmemcpy
#define _fmemcpy(...) (::tessera_dos::fmemcpy)(__VA_ARGS__)
#undef exit
#define exit(...) (::dos::exit)(__VA_ARGS__)
#undef atoi
#define atoi(...) (::dos::atoi)(__VA_ARGS__)
#undef atol
#define atol(...) (::dos::atol)(__VA_ARGS__)
#undef rand
#define rand() (::dos::rand)()
#undef srand
#define srand(...) (::dos::srand)(__VA_ARGS__)
#undef random
#define random(...) (::dos::random)(__VA_ARGS__)
#undef getenv
#define getenv(...) (::dos::getenv)(__VA_ARGS__)
#undef putenv
#define putenv(...) (::dos::putenv)(__VA_ARGS__)
#undef system
#define system(...) (::dos::system)(__VA_ARGS__)

#undef time
#define time(...) (::tessera_dos::time)(__VA_ARGS__)
#undef clock
#define clock() (::dos::clock)()
#undef CLK_TCK
#define CLK_TCK (::dos::CLK_TCK)
#undef signal
#define signal(...) (::dos::signal)(__VA_ARGS__)

#undef chdir
#define chdir(...) (::dos::chdir)(__VA_ARGS__)
#undef mkdir
#define mkdir(...) (::dos::mkdir)(__VA_ARGS__)
#undef rmdir
#define rmdir(...) (::dos::rmdir)(__VA_ARGS__)
#undef getcwd
#define getcwd(...) (::dos::getcwd)(__VA_ARGS__)
#undef access
#define access(...) (::dos::access)(__VA_ARGS__)
#endif
