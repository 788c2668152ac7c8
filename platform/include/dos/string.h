// The classic runtime's string functions beyond the standard ones.
#pragma once

#include <cstring>

namespace dos {
using std::strcat;
using std::strchr;
using std::strcmp;
using std::strcpy;
using std::strlen;
using std::strncpy;
using std::strrchr;
using std::strstr;
// Tokens of s (null: go on in the text of the last call) separated by any
// of the characters of delim: runs of them count as one, and as nothing at
// either end; the separator after a token is overwritten with a zero and
// the place after it kept for the next call; null when no token is left.
// The C library's: the runtime's own would be ambiguous with it for a
// program that uses namespace dos, as for every function above.
using std::strtok;
// Compare, ignoring the case of the letters a to z: 0 when equal, below 0
// when a sorts first, above 0 when b does.
int stricmp(const char* a, const char* b);
inline int strcmpi(const char* a, const char* b) {
    return stricmp(a, b);
}
// Letters a to z to upper case, A to Z to lower case, in place; returns s.
char* strupr(char* s);
char* strlwr(char* s);

// The far forms: a far pointer converts to the host pointer of its place,
// so they are the near ones (a block that runs past the end of its
// segment goes on in the next, as a huge pointer would).
inline char* _fstrcpy(char* d, const char* s) {
    return std::strcpy(d, s);
}
inline char* _fstrncpy(char* d, const char* s, std::size_t n) {
    return std::strncpy(d, s, n);
}
inline char* _fstrcat(char* d, const char* s) {
    return std::strcat(d, s);
}
inline char* _fstrncat(char* d, const char* s, std::size_t n) {
    return std::strncat(d, s, n);
}
inline std::size_t _fstrlen(const char* s) {
    return std::strlen(s);
}
inline int _fstrcmp(const char* a, const char* b) {
    return std::strcmp(a, b);
}
inline int _fstrncmp(const char* a, const char* b, std::size_t n) {
    return std::strncmp(a, b, n);
}
inline int _fstricmp(const char* a, const char* b) {
    return stricmp(a, b);
}
inline char* _fstrchr(char* s, int c) {
    return std::strchr(s, c);
}
inline char* _fstrrchr(char* s, int c) {
    return std::strrchr(s, c);
}
inline char* _fstrstr(char* s, const char* t) {
    return std::strstr(s, t);
}
inline char* _fstrupr(char* s) {
    return strupr(s);
}
inline char* _fstrlwr(char* s) {
    return strlwr(s);
}
inline int _fmemcmp(const void* a, const void* b, std::size_t n) {
    return std::memcmp(a, b, n);
}
inline void* _fmemmove(void* d, const void* s, std::size_t n) {
    return std::memmove(d, s, n);
}
inline void* _fmemchr(void* s, int c, std::size_t n) {
    return std::memchr(s, c, n);
}
} // namespace dos
