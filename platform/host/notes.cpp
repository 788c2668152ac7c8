#include "host/notes.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "text/utf8.h"

namespace hostpc::notes {
namespace {

// The length of the UTF-8 character that starts at text[i], 0 when none does.
std::size_t utf8_length(std::string_view text, std::size_t i) {
    const utf8::Decoded u = utf8::decode(text.substr(i));
    return u.code_point ? u.length : 0;
}

} // namespace

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            out += text[i++];
            continue;
        }
        const std::size_t n = b >= 0x80 ? utf8_length(text, i) : 0;
        // U+0080 to U+009F are the C1 controls (CSI, OSC, ...).
        const bool c1 = n == 2 && b == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9F;
        if (n && !c1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        const std::size_t end = c1 ? i + 2 : i + 1;
        for (; i < end; ++i) {
            const auto c = static_cast<std::uint8_t>(text[i]);
            switch (c) {
            case 0x1B:
                out += "\\e";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
            }
        }
    }
    return out;
}

void Notes::say(std::string_view text, std::string_view second) {
    std::string note = "hostpc: " + escaped(text);
    if (!second.empty()) note += "\n    " + escaped(second);
    if (std::find(said_.begin(), said_.end(), note) != said_.end()) return;
    if (said_.size() >= kMaxNotes) {
        held_.insert(std::hash<std::string>{}(note));
        return;
    }
    said_.push_back(note);
    if (out_) {
        std::fputs(note.c_str(), out_);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

void Notes::end_of_run() {
    if (!held_.empty() && out_)
        std::fprintf(out_, "hostpc: %zu more note%s not shown\n", held_.size(),
                     held_.size() == 1 ? "" : "s");
    said_.clear();
    held_.clear();
}

Notes& standard() {
    // Never destroyed: notes come until the very end (the state is written at exit).
    static auto& notes = *new Notes(::stderr);
    return notes;
}

} // namespace hostpc::notes
