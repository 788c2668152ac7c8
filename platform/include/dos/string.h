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
} // namespace dos
