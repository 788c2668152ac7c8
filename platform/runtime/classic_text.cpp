// The classic runtime's numbers in text, letter case, random numbers in a
// range, and the heap calls beside malloc.
#include <cstdlib>
#include <cstring>

#include "dos/stdlib.h"
#include "dos/string.h"
#include "dos/time.h"
#include "runtime/machine.h"

namespace dos {

namespace {
char* unsigned_text(std::uint64_t v, bool minus, char* s, int radix) {
    if (radix < 2 || radix > 36) {
        *s = '\0';
        return s;
    }
    char digits[72];
    int n = 0;
    do {
        const int d = static_cast<int>(v % static_cast<unsigned>(radix));
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        v /= static_cast<unsigned>(radix);
    } while (v);
    char* out = s;
    if (minus) *out++ = '-';
    while (n)
        *out++ = digits[--n];
    *out = '\0';
    return s;
}
} // namespace

char* itoa(int value, char* s, int radix) {
    if (radix == 10 && value < 0)
        return unsigned_text(0u - static_cast<unsigned>(value), true, s, radix);
    return unsigned_text(static_cast<unsigned>(value), false, s, radix);
}

char* ltoa(std::int32_t value, char* s, int radix) {
    if (radix == 10 && value < 0)
        return unsigned_text(0u - static_cast<std::uint32_t>(value), true, s, radix);
    return unsigned_text(static_cast<std::uint32_t>(value), false, s, radix);
}

char* ultoa(std::uint32_t value, char* s, int radix) {
    return unsigned_text(value, false, s, radix);
}

char* strupr(char* s) {
    for (char* p = s; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    return s;
}

char* strlwr(char* s) {
    for (char* p = s; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    return s;
}

int random(int num) {
    return static_cast<int>(static_cast<std::int32_t>(rand()) * num / 0x8000);
}

void randomize() {
    srand(static_cast<std::uint16_t>(time(nullptr)));
}

far_ptr<void> farcalloc(std::uint32_t n, std::uint32_t size) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(n) * size;
    if (bytes > 0xFFFFFu) return {};
    const far_ptr<void> block = farmalloc(static_cast<std::uint32_t>(bytes));
    if (block) {
        far_ptr<std::uint8_t> p = block;
        for (std::uint32_t done = 0; done < bytes;) { // paragraph by paragraph past 64 KiB
            const std::uint32_t chunk = std::min<std::uint32_t>(bytes - done, 0xFFF0u);
            std::memset(static_cast<std::uint8_t*>(p), 0, chunk);
            done += chunk;
            p.seg = static_cast<std::uint16_t>(p.seg + chunk / 16);
        }
    }
    return block;
}

void free(void* block) {
    if (!block) return;
    const far_ptr<void> far = far_from_host(block);
    if (far)
        hostpc::machine().memory.release(far);
    else
        std::free(block);
}

} // namespace dos
