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
// Compare, ignoring the case of the letters a to z: 0 when equal, below 0
// when a sorts first, above 0 when b does.
int stricmp(const char* a, const char* b);
inline int strcmpi(const char* a, const char* b) {
    return stricmp(a, b);
}
} // namespace dos
