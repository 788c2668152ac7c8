// Text to numbers: atol/atoi and the scanf family, over streams and texts.
// Written here rather than taken from the host's C library because DOS
// programs rely on 16-bit results, wrap-around in 32 bits and the classic
// runtime's reading of "%i"; the host's scanf gives none of these.
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <optional>

#include "dos/stdio.h"
#include "dos/stdlib.h"

namespace dos {
namespace {

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Characters to scan: a stream (with its one character of push-back) or a text.
class Source {
  public:
    explicit Source(FILE* f) : file_(f) {}
    explicit Source(const char* s) : text_(s) {}
    int get() {
        const int c = file_ ? getc(file_) : *text_ ? static_cast<unsigned char>(*text_++) : EOF;
        if (c != EOF) ++consumed_;
        return c;
    }
    void unget(int c) {
        if (c == EOF) return;
        --consumed_;
        if (file_)
            ungetc(c, file_);
        else
            --text_;
    }
    int consumed() const { return consumed_; }

  private:
    FILE* file_ = nullptr;
    const char* text_ = nullptr;
    int consumed_ = 0;
};

// Reads an integer of base 8, 10 or 16, or 0 for %i's choice, taking at
// most width characters. Returns false when no digit could be read.
bool scan_integer(Source& in, int base, int width, std::uint32_t& value) {
    int left = width > 0 ? width : 0x7FFFFFFF;
    int c = in.get();
    bool negative = false;
    if ((c == '+' || c == '-') && left > 0) {
        negative = c == '-';
        --left;
        c = in.get();
    }
    std::uint32_t v = 0;
    bool any = false;
    if (left > 0 && c == '0' && (base == 0 || base == 16)) {
        --left;
        any = true; // the 0 itself, unless "0x" follows without a digit
        c = left > 0 ? in.get() : EOF;
        if (c == 'x' || c == 'X') {
            --left;
            c = left > 0 ? in.get() : EOF;
            if (digit_value(c) >= 16) {
                in.unget(c);
                return false;
            }
            base = 16;
            any = false;
        } else if (base == 0) {
            base = 8;
        }
    }
    if (base == 0) base = 10;
    while (left > 0 && digit_value(c) < base) {
        v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit_value(c));
        any = true;
        --left;
        c = left > 0 ? in.get() : EOF;
    }
    in.unget(c);
    if (!any) return false;
    value = negative ? 0u - v : v;
    return true;
}

void store_integer(va_list& ap, int length, std::uint32_t v) {
    switch (length) {
    case 'H': // hh
        *va_arg(ap, signed char*) = static_cast<signed char>(v);
        break;
    case 'h':
        *va_arg(ap, short*) = static_cast<short>(v);
        break;
    case 'l':
        *va_arg(ap, long*) = static_cast<std::int32_t>(v);
        break;
    default:
        *va_arg(ap, int*) = static_cast<std::int32_t>(v);
        break;
    }
}

// What a scan has done so far.
struct Scan {
    Source& in;
    va_list& ap;
    int stored = 0;
    bool converted = false; // a conversion was attempted with input present
};

// One conversion: %[*][width][hh|h|l]conv.
struct Directive {
    bool suppress = false;
    int width = 0;
    int length = 0; // 'H' (hh), 'h', 'l' or 0
    int conv = 0;
};

// The scan's result when a step ends it; empty when the scan goes on.
using Outcome = std::optional<int>;

int next_non_space(Source& in) {
    int c;
    do
        c = in.get();
    while (is_space(c));
    return c;
}

// Reads the directive that starts just past its '%'; returns what follows it.
const unsigned char* read_directive(const unsigned char* f, Directive& d) {
    d.suppress = *f == '*';
    if (d.suppress) ++f;
    while (*f >= '0' && *f <= '9')
        d.width = d.width * 10 + (*f++ - '0');
    if (*f == 'h') {
        d.length = f[1] == 'h' ? 'H' : 'h';
        f += f[1] == 'h' ? 2 : 1;
    } else if (*f == 'l') {
        d.length = 'l';
        ++f;
    }
    d.conv = *f ? *f++ : 0;
    return f;
}

// %d %i %u %o %x %X.
Outcome convert_integer(Scan& s, const Directive& d) {
    const int base = d.conv == 'i'                      ? 0
                     : d.conv == 'o'                    ? 8
                     : (d.conv == 'x' || d.conv == 'X') ? 16
                                                        : 10;
    std::uint32_t v = 0;
    s.converted = true;
    if (!scan_integer(s.in, base, d.width, v)) return s.stored;
    if (!d.suppress) {
        store_integer(s.ap, d.length, v);
        ++s.stored;
    }
    return std::nullopt;
}

// %c: width characters (1 without a width), white space included.
Outcome convert_chars(Scan& s, const Directive& d) {
    char* out = d.suppress ? nullptr : va_arg(s.ap, char*);
    const int n = d.width > 0 ? d.width : 1;
    for (int i = 0; i < n; ++i) {
        const int c = s.in.get();
        if (c == EOF) return s.converted || i > 0 ? s.stored : EOF;
        if (out) out[i] = static_cast<char>(c);
    }
    s.converted = true;
    if (out) ++s.stored;
    return std::nullopt;
}

// The characters of a %[...] set, read from just past its '['; returns what
// follows the closing ']'.
const unsigned char* read_set(const unsigned char* f, bool (&set)[256]) {
    const bool negate = *f == '^';
    if (negate) ++f;
    if (*f == ']') set[*f++] = true;
    while (*f && *f != ']') {
        if (f[1] == '-' && f[2] && f[2] != ']') {
            for (int ch = f[0]; ch <= f[2]; ++ch)
                set[ch] = true;
            f += 3;
        } else {
            set[*f++] = true;
        }
    }
    if (*f == ']') ++f;
    if (negate)
        for (bool& b : set)
            b = !b;
    return f;
}

// %s and %[...]: the longest run of characters in the set (up to width).
Outcome convert_string(Scan& s, const Directive& d, const bool (&set)[256]) {
    char* out = d.suppress ? nullptr : va_arg(s.ap, char*);
    int n = 0;
    int c = s.in.get();
    while (c != EOF && set[c] && (d.width == 0 || n < d.width)) {
        if (out) out[n] = static_cast<char>(c);
        ++n;
        c = s.in.get();
    }
    s.in.unget(c);
    if (n == 0) return c == EOF && !s.converted ? EOF : s.stored;
    s.converted = true;
    if (out) {
        out[n] = '\0';
        ++s.stored;
    }
    return std::nullopt;
}

int vscan(Source& in, const char* fmt, va_list& ap) {
    Scan s{in, ap};
    const auto* f = reinterpret_cast<const unsigned char*>(fmt);
    while (*f) {
        if (is_space(*f)) {
            while (is_space(*f))
                ++f;
            in.unget(next_non_space(in));
            continue;
        }
        if (*f != '%' || f[1] == '%') {
            if (*f == '%') ++f;
            const int c = in.get();
            if (c != *f) {
                in.unget(c);
                return c == EOF && !s.converted ? EOF : s.stored;
            }
            ++f;
            continue;
        }
        Directive d;
        f = read_directive(f + 1, d);
        if (d.conv == 'n') {
            if (!d.suppress) store_integer(ap, d.length, static_cast<std::uint32_t>(in.consumed()));
            continue;
        }
        if (d.conv != 'c' && d.conv != '[') {
            const int c = next_non_space(in);
            if (c == EOF) return s.converted ? s.stored : EOF;
            in.unget(c);
        }
        Outcome end;
        switch (d.conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            end = convert_integer(s, d);
            break;
        case 'c':
            end = convert_chars(s, d);
            break;
        case 's':
        case '[': {
            bool set[256] = {};
            if (d.conv == '[')
                f = read_set(f, set);
            else
                for (int ch = 0; ch < 256; ++ch)
                    set[ch] = !is_space(ch);
            end = convert_string(s, d, set);
            break;
        }
        default:
            return s.stored;
        }
        if (end) return *end;
    }
    return s.stored;
}

} // namespace

std::int32_t atol(const char* s) {
    while (is_space(static_cast<unsigned char>(*s)))
        ++s;
    const bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    std::uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        v = v * 10u + static_cast<std::uint32_t>(*s - '0');
    return static_cast<std::int32_t>(negative ? 0u - v : v);
}

std::int16_t atoi(const char* s) {
    return static_cast<std::int16_t>(atol(s));
}

int scanf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Source in(stdin);
    const int n = vscan(in, fmt, ap);
    va_end(ap);
    return n;
}

int fscanf(FILE* f, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Source in(f);
    const int n = vscan(in, fmt, ap);
    va_end(ap);
    return n;
}

int sscanf(const char* s, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Source in(s);
    const int n = vscan(in, fmt, ap);
    va_end(ap);
    return n;
}

} // namespace dos
