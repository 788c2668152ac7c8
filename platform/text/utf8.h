// UTF-8, the host's text: the one decoder every part of the platform reads
// host text with (names, keys typed in a terminal or a window, notes), and
// the encoder that writes it. Only well-formed UTF-8 is taken: no overlong
// form, no surrogate (U+D800 to U+DFFF), nothing past U+10FFFF. Inline, so
// that the SDL plug-in has it too without taking anything from the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostpc::utf8 {

// The byte-order mark some editors begin a UTF-8 file with.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Decoded {
    // The character, none when the bytes are no UTF-8.
    std::optional<char32_t> code_point;
    // The bytes it takes; when the bytes are no UTF-8, those to pass over
    // (the longest start of a character before the fault, at least 1).
    std::size_t length = 0;
    // The bytes end inside a character that may still be well formed:
    // more may come (length is then all of them).
    bool incomplete = false;
};

// The first character of s (s not empty).
inline Decoded decode(std::string_view s) {
    const auto b0 = static_cast<std::uint8_t>(s[0]);
    if (b0 < 0x80) return {b0, 1, false};
    std::size_t n = 0;
    char32_t cp = 0;
    // The second byte's range: the narrower ones keep out the overlong
    // forms (E0, F0), the surrogates (ED) and what lies past U+10FFFF (F4).
    std::uint8_t low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0Fu;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07u;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {std::nullopt, 1, false}; // a continuation byte, C0, C1 or F5 to FF
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= s.size()) return {std::nullopt, i, true};
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b < low || b > high) return {std::nullopt, i, false};
        low = 0x80;
        high = 0xBF;
        cp = cp << 6 | (b & 0x3Fu);
    }
    return {cp, n, false};
}

// The UTF-8 form of a character (at most U+10FFFF, no surrogate) into
// out; its length, 1 to 4.
inline int encode(char32_t cp, char out[4]) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

inline void append(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(encode(cp, bytes)));
}

} // namespace hostpc::utf8
