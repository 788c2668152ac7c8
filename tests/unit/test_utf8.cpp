// The one UTF-8 decoder of the platform: well-formed characters of every
// length, and every kind of fault, as a table; the encoder against it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/utf8.h"

namespace {

using hostpc::utf8::decode;

constexpr std::optional<char32_t> kNone = std::nullopt;

struct Case {
    const char* what;
    std::string bytes;
    std::optional<char32_t> code_point;
    std::size_t length;
    bool incomplete;
};

const Case kCases[] = {
    {"ASCII", "A", U'A', 1, false},
    {"the last of one byte", "\x7F", 0x7F, 1, false},
    {"the first of two bytes", "\xC2\x80", 0x80, 2, false},
    {"e acute, then more", "\xC3\xA9z", 0xE9, 2, false},
    {"the last of two bytes", "\xDF\xBF", 0x7FF, 2, false},
    {"the first of three bytes", "\xE0\xA0\x80", 0x800, 3, false},
    {"just below the surrogates", "\xED\x9F\xBF", 0xD7FF, 3, false},
    {"just above the surrogates", "\xEE\x80\x80", 0xE000, 3, false},
    {"the last of three bytes", "\xEF\xBF\xBF", 0xFFFF, 3, false},
    {"the first of four bytes", "\xF0\x90\x80\x80", 0x10000, 4, false},
    {"the last character", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, false},
    // Overlong forms: the first byte (C0, C1), or the second (E0, F0), says so.
    {"overlong NUL in two", "\xC0\x80", kNone, 1, false},
    {"overlong slash in two", "\xC0\xAF", kNone, 1, false},
    {"overlong in two, C1", "\xC1\xBF", kNone, 1, false},
    {"overlong in three", "\xE0\x80\xAF", kNone, 1, false},
    {"overlong in three, the last", "\xE0\x9F\xBF", kNone, 1, false},
    {"overlong in four", "\xF0\x80\x80\xAF", kNone, 1, false},
    {"overlong in four, the last", "\xF0\x8F\xBF\xBF", kNone, 1, false},
    // Surrogates.
    {"the first surrogate", "\xED\xA0\x80", kNone, 1, false},
    {"the last surrogate", "\xED\xBF\xBF", kNone, 1, false},
    // Past U+10FFFF.
    {"U+110000", "\xF4\x90\x80\x80", kNone, 1, false},
    {"a lead of F5", "\xF5\x80\x80\x80", kNone, 1, false},
    {"a lead of FF", "\xFF", kNone, 1, false},
    // Bytes out of place.
    {"a lone continuation", "\x80", kNone, 1, false},
    {"a continuation missing, two",
     "\xC3"
     "A",
     kNone, 1, false},
    {"a continuation missing, three",
     "\xE2\x82"
     "A",
     kNone, 2, false},
    {"a continuation missing, four",
     "\xF0\x9F\x98"
     "A",
     kNone, 3, false},
    // Truncated: the bytes end inside a character that may yet come whole.
    {"two, cut after one", "\xC3", kNone, 1, true},
    {"three, cut after one", "\xE2", kNone, 1, true},
    {"three, cut after two", "\xE2\x82", kNone, 2, true},
    {"four, cut after three", "\xF0\x9F\x98", kNone, 3, true},
    {"a surrogate, cut: no character can come", "\xED\xA0", kNone, 1, false},
};

TEST(Utf8, DecodesWellFormedCharactersAndRefusesEveryFault) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const hostpc::utf8::Decoded d = decode(c.bytes);
        EXPECT_EQ(d.code_point, c.code_point);
        EXPECT_EQ(d.length, c.length);
        EXPECT_EQ(d.incomplete, c.incomplete);
    }
}

TEST(Utf8, EveryCharacterEncodedDecodesToItself) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char bytes[4];
        const int n = hostpc::utf8::encode(cp, bytes);
        const hostpc::utf8::Decoded d = decode({bytes, static_cast<std::size_t>(n)});
        ASSERT_EQ(d.code_point, cp) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(d.length, static_cast<std::size_t>(n));
        // Cut short, the same bytes wait for the rest.
        if (n > 1) {
            ASSERT_TRUE(decode({bytes, static_cast<std::size_t>(n - 1)}).incomplete);
        }
    }
}

} // namespace
