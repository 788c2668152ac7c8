#include "front/term_info.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/files.h"

namespace hostpc::term {

namespace {

// A reader of the entry's little-endian fields that never reads past its end.
struct Fields {
    std::string_view bytes;
    std::size_t at = 0;
    bool ok = true;

    bool has(std::size_t n) const { return ok && n <= bytes.size() - at; }
    int u16() {
        if (!has(2)) return ok = false, 0;
        const int v =
            static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
        at += 2;
        return v;
    }
    long number(bool wide) {
        if (!wide) {
            const int v = u16();
            return v >= 0x8000 ? v - 0x10000 : v;
        }
        if (!has(4)) return ok = false, 0;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
        at += 4;
        return static_cast<std::int32_t>(v);
    }
    void skip(std::size_t n) {
        if (!has(n))
            ok = false;
        else
            at += n;
    }
    void align() {
        if (at % 2) skip(1);
    }
};

// The counts of a section are small: a larger one is no entry.
constexpr int kMaxCount = 4096;

} // namespace

TermInfoColours terminfo_colours(std::string_view entry) {
    TermInfoColours c;
    if (entry.size() > kTermInfoMaxBytes) return c;
    Fields f{entry};
    const int magic = f.u16();
    if (magic != 0432 && magic != 01036) return c;
    const bool wide = magic == 01036;
    const int names = f.u16(), bools = f.u16(), nums = f.u16(), strs = f.u16(), table = f.u16();
    if (!f.ok || bools > kMaxCount || nums > kMaxCount || strs > kMaxCount) return c;
    f.skip(static_cast<std::size_t>(names) + static_cast<std::size_t>(bools));
    f.align();
    constexpr int kMaxColours = 13; // the place of max_colors among the numbers
    for (int i = 0; i < nums; ++i) {
        const long v = f.number(wide);
        if (i == kMaxColours && v > 0) c.colours = v;
    }
    f.skip(static_cast<std::size_t>(strs) * 2 + static_cast<std::size_t>(table));
    if (!f.ok) return TermInfoColours{};
    // The extended capabilities (RGB, Tc): their values, then their names,
    // which are the last strings of the extended string table.
    f.align();
    if (!f.has(10)) return c;
    const int ext_bools = f.u16(), ext_nums = f.u16(), ext_strs = f.u16();
    f.u16(); // the number of offsets in the table
    const int ext_table = f.u16();
    if (ext_bools > kMaxCount || ext_nums > kMaxCount || ext_strs > kMaxCount) return c;
    std::vector<bool> bool_set;
    for (int i = 0; i < ext_bools && f.has(1); ++i)
        bool_set.push_back(entry[f.at++] == 1);
    f.align();
    std::vector<long> num_values;
    for (int i = 0; i < ext_nums && f.ok; ++i)
        num_values.push_back(f.number(wide));
    const int ext_names = ext_bools + ext_nums + ext_strs;
    std::vector<int> str_offsets;
    for (int i = 0; i < ext_strs && f.ok; ++i)
        str_offsets.push_back(f.u16());
    f.skip(static_cast<std::size_t>(ext_names) * 2);
    if (!f.has(static_cast<std::size_t>(ext_table)) || ext_table == 0) return c;
    const std::string_view strings = entry.substr(f.at, static_cast<std::size_t>(ext_table));
    // The table's strings; its last ones are the names, in the order
    // bools, numbers, strings.
    if (strings.back() != '\0') return c;
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < strings.size();) {
        const std::size_t nul = strings.find('\0', at);
        pieces.push_back(strings.substr(at, nul - at));
        at = nul + 1;
    }
    if (static_cast<int>(pieces.size()) < ext_names) return c;
    auto name = [&](int i) {
        return pieces[pieces.size() - static_cast<std::size_t>(ext_names - i)];
    };
    for (int i = 0; i < ext_names; ++i) {
        const std::string_view n = name(i);
        if (n != "RGB" && n != "Tc") continue;
        if (i < ext_bools)
            c.direct |= bool_set.size() > static_cast<std::size_t>(i) && bool_set[i];
        else if (i < ext_bools + ext_nums)
            c.direct |= num_values.size() > static_cast<std::size_t>(i - ext_bools) &&
                        num_values[i - ext_bools] > 0;
        else
            c.direct |= str_offsets.size() > static_cast<std::size_t>(i - ext_bools - ext_nums) &&
                        str_offsets[i - ext_bools - ext_nums] < 0x8000;
    }
    return c;
}

TermInfoColours terminfo_colours_of(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos || term[0] == '.') return {};
    std::vector<std::string> dirs;
    auto env = [](const char* n) {
        const char* v = std::getenv(n);
        return std::string(v ? v : "");
    };
    if (!env("TERMINFO").empty()) dirs.push_back(env("TERMINFO"));
    if (!env("HOME").empty()) dirs.push_back(env("HOME") + "/.terminfo");
    const std::string list = env("TERMINFO_DIRS");
    for (std::size_t at = 0; at <= list.size() && !list.empty();) {
        const std::size_t colon = std::min(list.find(':', at), list.size());
        const std::string d = list.substr(at, colon - at);
        dirs.push_back(d.empty() ? "/usr/share/terminfo" : d);
        at = colon + 1;
    }
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"})
        dirs.emplace_back(d);
    char hex[3];
    static constexpr char kHex[] = "0123456789abcdef";
    hex[0] = kHex[static_cast<unsigned char>(term[0]) >> 4];
    hex[1] = kHex[term[0] & 15];
    hex[2] = '\0';
    for (const std::string& d : dirs)
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
            const auto bytes = host_files::read(d + '/' + sub + '/' + term, kTermInfoMaxBytes, "",
                                                nullptr, nullptr);
            if (bytes && !bytes->empty()) return terminfo_colours(*bytes);
        }
    return {};
}

} // namespace hostpc::term
