#include "front/term_keys.h"

#include <algorithm>
#include <vector>

#include "bios/keys.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace hostpc::term {
namespace {

using namespace hostpc::keys;

struct Decoded {
    std::size_t used = 0;              // bytes taken (0: more are needed)
    std::optional<std::uint16_t> word; // nothing: the bytes mean no key of the PC
};

constexpr Decoded kIncomplete{};

// Parameters of CSI sequences stop growing here: no key has a larger one,
// and a number of any length typed or pasted stays a number.
constexpr int kMaxParam = 9999;
// A sequence longer than this is none a terminal sends for a key: it is
// dropped, as far as it has come, rather than waited on to its end.
constexpr std::size_t kMaxSequence = 64;

// The bytes of an over-long sequence from its start (after ESC and its
// second byte), while they are of the kind it began with, and its final
// byte when that has come.
Decoded drop_long(std::string_view s, bool (*inner)(char)) {
    std::size_t i = 0;
    while (i < s.size() && inner(s[i]))
        ++i;
    if (i < s.size() && s[i] >= 0x40 && s[i] <= 0x7E) ++i;
    return {2 + i, std::nullopt};
}
bool csi_parameter(char c) {
    return c >= 0x20 && c <= 0x3F;
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Modifier parameter of xterm: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); a
// larger one means nothing.
unsigned mods_of(int param) {
    if (param < 2 || param > 16) return 0;
    const int bits = param - 1;
    unsigned mods = 0;
    if (bits & 1) mods |= kShift;
    if (bits & 2) mods |= kAlt;
    if (bits & 4) mods |= kCtrl;
    return mods;
}

// The key of a final byte of CSI or SS3 (A-D arrows, H/F Home/End, P-S F1-F4).
std::optional<std::uint8_t> scan_of_final(char f) {
    switch (f) {
    case 'A':
        return kUp;
    case 'B':
        return kDown;
    case 'C':
        return kRight;
    case 'D':
        return kLeft;
    case 'H':
        return kHome;
    case 'F':
        return kEnd;
    case 'P':
        return kF1;
    case 'Q':
        return static_cast<std::uint8_t>(kF1 + 1);
    case 'R':
        return static_cast<std::uint8_t>(kF1 + 2);
    case 'S':
        return static_cast<std::uint8_t>(kF1 + 3);
    case 'M':
        return kEnter; // keypad Enter in application mode
    default:
        return std::nullopt;
    }
}

// The key of CSI n ~ (vt220 and Linux console numbering).
std::optional<std::uint8_t> scan_of_tilde(int n) {
    switch (n) {
    case 1:
    case 7:
        return kHome;
    case 2:
        return kIns;
    case 3:
        return kDel;
    case 4:
    case 8:
        return kEnd;
    case 5:
        return kPgUp;
    case 6:
        return kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return static_cast<std::uint8_t>(kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return static_cast<std::uint8_t>(kF1 + 5 + (n - 17));
    case 23:
        return kF11;
    case 24:
        return kF12;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint16_t> word(std::optional<std::uint8_t> scan, unsigned mods) {
    if (!scan) return std::nullopt;
    if (auto w = word_for_scan(*scan, mods)) return w;
    return word_for_scan(*scan, 0); // a combination the BIOS has no code for: the key alone
}

Decoded decode(std::string_view s, bool alt_prefix = true);

Decoded decode_csi(std::string_view s) { // s starts after ESC [
    if (s.empty()) return kIncomplete;
    if (s[0] == '[') { // Linux console F1-F5: ESC [ [ A-E
        if (s.size() < 2) return kIncomplete;
        if (s[1] >= 'A' && s[1] <= 'E')
            return {4, word(static_cast<std::uint8_t>(kF1 + (s[1] - 'A')), 0)};
        return {3, std::nullopt};
    }
    std::size_t i = 0;
    while (i < s.size() && csi_parameter(s[i]))
        if (++i == kMaxSequence) return drop_long(s, csi_parameter);
    if (i == s.size()) return kIncomplete;
    const std::size_t used = 2 + i + 1;
    const char final = s[i];
    const std::string_view params = s.substr(0, i);
    if (final < 0x40 || final > 0x7E) return {2 + i, std::nullopt};
    if (!params.empty() && (params[0] < '0' || params[0] > ';'))
        return {used, std::nullopt}; // private forms
    std::vector<int> p;
    int v = -1;
    for (char c : params) {
        if (c >= '0' && c <= '9')
            v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), kMaxParam);
        else if (c == ';') {
            p.push_back(v);
            v = -1;
        } else {
            return {used, std::nullopt};
        }
    }
    p.push_back(v);
    const int first = p[0] < 0 ? 1 : p[0];
    const unsigned mods = p.size() > 1 ? mods_of(p[1]) : 0;
    if (final == '~') return {used, word(scan_of_tilde(first), mods)};
    if (final == 'Z') return {used, 0x0F00}; // Shift+Tab
    return {used, word(scan_of_final(final), mods)};
}

Decoded decode_ss3(std::string_view s) { // s starts after ESC O
    std::size_t i = 0;
    while (i < s.size() && digit(s[i])) // old xterm: ESC O 2 P
        if (++i == kMaxSequence) return drop_long(s, digit);
    if (i == s.size()) return kIncomplete;
    const unsigned mods = i > 0 ? mods_of(s[i - 1] - '0') : 0;
    return {2 + i + 1, word(scan_of_final(s[i]), mods)};
}

Decoded decode_utf8(std::string_view s) {
    const utf8::Decoded u = utf8::decode(s);
    if (u.incomplete) return kIncomplete;
    if (!u.code_point) return {u.length, std::nullopt};
    const auto c = cp437::from_unicode(*u.code_point);
    if (!c) return {u.length, std::nullopt};
    return {u.length, word_for_char(*c)};
}

Decoded decode(std::string_view s, bool alt_prefix) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == 0x1B) {
        if (s.size() < 2) return kIncomplete;
        if (s[1] == '[') return decode_csi(s.substr(2));
        if (s[1] == 'O') return decode_ss3(s.substr(2));
        // Alt: ESC before a key. Only one: after ESC ESC the second is a key
        // (or starts a sequence) of its own, however many ESCs follow.
        if (!alt_prefix) return {1, word(kEsc, 0)};
        const Decoded inner = decode(s.substr(1), false);
        if (inner.used == 0) return kIncomplete;
        if (!inner.word || (*inner.word >> 8) == 0) return {1 + inner.used, std::nullopt};
        return {1 + inner.used, word(static_cast<std::uint8_t>(*inner.word >> 8), kAlt)};
    }
    if (c == 0x7F) return {1, word(kBackspace, 0)};
    if (c == 0x00) return {1, word_for_scan(0x03, kCtrl)}; // Ctrl+2 (Ctrl+@)
    if (c < 0x80) return {1, word_for_char(c)};
    return decode_utf8(s);
}

} // namespace

void KeyDecoder::feed(std::string_view bytes) {
    pending_.erase(0, start_);
    start_ = 0;
    pending_ += bytes;
}

std::optional<std::uint16_t> KeyDecoder::next() {
    while (start_ < pending_.size()) {
        Decoded d = decode(std::string_view(pending_).substr(start_));
        if (d.used == 0) {
            if (!expired_) return std::nullopt;
            // Time is up: a lone ESC is the Esc key; a broken UTF-8 start is dropped.
            d = {1, pending_[start_] == 0x1B ? word(kEsc, 0) : std::nullopt};
        }
        start_ += d.used;
        if (start_ >= pending_.size()) {
            pending_.clear();
            start_ = 0;
            expired_ = false;
        }
        if (d.word) return d.word;
    }
    expired_ = false;
    return std::nullopt;
}

} // namespace hostpc::term
