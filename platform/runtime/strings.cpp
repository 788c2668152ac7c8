// Text operations of the classic runtime: stricmp, sscanf, atol, time.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "dos/string.h"
#include "dos/time.h"
#include "runtime/machine.h"

namespace dos {

int stricmp(const char* a, const char* b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (;; ++a, ++b) {
        const int ca = lower(static_cast<unsigned char>(*a)), cb = lower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int sscanf(const char* s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsscanf(s, fmt, ap);
    va_end(ap);
    return n;
}

// Leading white space, an optional sign, decimal digits; the value wraps in
// 32 bits as the 16-bit runtime's does.
std::int32_t atol(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    std::uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = v * 10u + static_cast<std::uint32_t>(*s - '0');
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

time_t time(time_t* t) {
    // The host's time, moved on by the waits of the virtual clock.
    static const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr));
    hostpc::Machine& m = hostpc::machine();
    const auto now = static_cast<time_t>(start + m.clock.now_us() / 1'000'000);
    if (t) *t = now;
    return now;
}

} // namespace dos
