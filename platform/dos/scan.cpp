// Text to numbers: atol/atoi and the scanf family, over streams and texts.
// Written here rather than taken from the host's C library because DOS
// programs rely on 16-bit results, wrap-around in 32 bits and the classic
// runtime's reading of "%i"; the host's scanf gives none of these.
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "dos/stdio.h"
#include "dos/stdlib.h"

namespace dos {
namespace {

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 99 is above every base used here, so the one test "digit_value(c) < base" ends a number at a
// letter, a space or EOF alike.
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
        // The unsigned cast keeps a byte such as 0xFF apart from EOF and makes it a valid index
        // into the set in vscan. At the end of a text the pointer stays put, so further calls give
        // EOF again.
        const int c = file_ ? getc(file_) : *text_ ? static_cast<unsigned char>(*text_++) : EOF;
        if (c != EOF) ++consumed_;
        return c;
    }
    void unget(int c) {
        // EOF was never counted by get, so ignoring it here lets callers hand back whatever they
        // read last without a test of their own.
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
    // No width (0) becomes a limit no real number reaches. Once left is 0 the loops take EOF
    // instead of reading on, so the character after the width stays in the source.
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
                // Only one character can go back: for "0xg" the g does, while the 0 and the x stay
                // taken and the conversion fails.
                in.unget(c);
                return false;
            }
            base = 16;
            any = false;
        } else if (base == 0) {
            // For %i, "010" gives 8; in "08" the 8 is no octal digit, so the value is 0 and the 8
            // is left for the next conversion.
            base = 8;
        }
    }
    if (base == 0) base = 10;
    while (left > 0 && digit_value(c) < base) {
        // Unsigned arithmetic wraps modulo 2^32: "4294967296" gives 0.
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

// ap comes by reference so that the pointer taken here is also used up for the caller, whose next
// va_arg must find the following argument.
void store_integer(va_list& ap, int length, std::uint32_t v) {
    switch (length) {
    case 'H': // hh
        *va_arg(ap, signed char*) = static_cast<signed char>(v);
        break;
    case 'h':
        *va_arg(ap, short*) = static_cast<short>(v);
        break;
    // Narrowing to 32 bits first gives 0xFFFFFFFF as -1 even where the host's long has 64 bits.
    case 'l':
        *va_arg(ap, long*) = static_cast<std::int32_t>(v);
        break;
    default:
        *va_arg(ap, int*) = static_cast<std::int32_t>(v);
        break;
    }
}

int vscan(Source& in, const char* fmt, va_list& ap) {
    int stored = 0;
    // Kept apart from stored because suppressed conversions are not counted: "%*d %d" on "5"
    // returns 0, not EOF.
    bool converted = false; // a conversion was attempted with input present
    const auto* f = reinterpret_cast<const unsigned char*>(fmt);
    while (*f) {
        // White space in the format matches any run of it in the input, including none.
        if (is_space(*f)) {
            while (is_space(*f))
                ++f;
            int c;
            do
                c = in.get();
            while (is_space(c));
            in.unget(c);
            continue;
        }
        if (*f != '%' || f[1] == '%') {
            if (*f == '%') ++f;
            const int c = in.get();
            if (c != *f) {
                // The character that did not match stays in the source, so the next read of a
                // stream begins with it.
                in.unget(c);
                return c == EOF && !converted ? EOF : stored;
            }
            ++f;
            continue;
        }
        ++f;
        const bool suppress = *f == '*';
        if (suppress) ++f;
        int width = 0;
        while (*f >= '0' && *f <= '9')
            width = width * 10 + (*f++ - '0');
        int length = 0;
        if (*f == 'h') {
            length = f[1] == 'h' ? 'H' : 'h';
            f += f[1] == 'h' ? 2 : 1;
        } else if (*f == 'l') {
            length = 'l';
            ++f;
        }
        const int conv = *f ? *f++ : 0;
        // Handled before the skipping of white space and the EOF test, so it works at the end of
        // the input too: "%d%n" on "12 ab" stores 12 and 2, and returns 1.
        if (conv == 'n') {
            if (!suppress) store_integer(ap, length, static_cast<std::uint32_t>(in.consumed()));
            continue;
        }
        // Space skipped here does not count against the width. %c and %[ take white space as data.
        if (conv != 'c' && conv != '[') {
            int c;
            do
                c = in.get();
            while (is_space(c));
            if (c == EOF) return converted ? stored : EOF;
            in.unget(c);
        }
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const int base = conv == 'i'                    ? 0
                             : conv == 'o'                  ? 8
                             : (conv == 'x' || conv == 'X') ? 16
                                                            : 10;
            std::uint32_t v = 0;
            // Set before the scan: input is present at this point, so text that is no number
            // returns the count so far rather than EOF.
            converted = true;
            if (!scan_integer(in, base, width, v)) return stored;
            if (!suppress) {
                store_integer(ap, length, v);
                ++stored;
            }
            break;
        }
        case 'c': {
            // A suppressed conversion has no argument, so none may be taken. No '\0' is added to
            // what %c stores.
            char* out = suppress ? nullptr : va_arg(ap, char*);
            const int n = width > 0 ? width : 1;
            for (int i = 0; i < n; ++i) {
                const int c = in.get();
                if (c == EOF) return converted || i > 0 ? stored : EOF;
                if (out) out[i] = static_cast<char>(c);
            }
            converted = true;
            if (out) ++stored;
            break;
        }
        case 's':
        case '[': {
            bool set[256] = {};
            if (conv == '[') {
                const bool negate = *f == '^';
                if (negate) ++f;
                // A ']' placed first is a member of the set, not its end.
                if (*f == ']') set[*f++] = true;
                while (*f && *f != ']') {
                    // A '-' just before the closing ']' is an ordinary character: "[a-]" takes 'a'
                    // and '-'.
                    if (f[1] == '-' && f[2] && f[2] != ']') {
                        // ch is an int so that a range up to 255 ends; an unsigned char would wrap
                        // to 0.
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
            } else {
                for (int ch = 0; ch < 256; ++ch)
                    set[ch] = !is_space(ch);
            }
            char* out = suppress ? nullptr : va_arg(ap, char*);
            int n = 0;
            int c = in.get();
            // The width leaves out the closing '\0', so the caller's buffer needs width + 1
            // characters.
            while (c != EOF && set[c] && (width == 0 || n < width)) {
                if (out) out[n] = static_cast<char>(c);
                ++n;
                c = in.get();
            }
            in.unget(c);
            // An empty match ends the scan and leaves the caller's buffer untouched, without even
            // a '\0'.
            if (n == 0) return c == EOF && !converted ? EOF : stored;
            converted = true;
            if (out) {
                out[n] = '\0';
                ++stored;
            }
            break;
        }
        default:
            return stored;
        }
    }
    return stored;
}

} // namespace

// Stops at the first character that is no digit; without digits the result is 0. Overflow wraps:
// "4294967295" gives -1.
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
    // Keeps the low 16 bits: "40000" gives -25536.
    return static_cast<std::int16_t>(atol(s));
}

int scanf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The count of characters starts at 0 with each Source, so %n counts from the start of this
    // call, not of the stream.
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
