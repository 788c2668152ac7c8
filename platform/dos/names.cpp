#include "dos/names.h"

#include <algorithm>
#include <map>
#include <set>

#include "dos/devices.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace hostpc::dosfs {

bool valid_name_char(std::uint8_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
    case ' ':
    case '"':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|':
        return false;
    default:
        return true;
    }
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

namespace {

// One UTF-8 character from s at i; nullopt on a malformed sequence.
std::optional<char32_t> next_utf8(std::string_view s, std::size_t& i) {
    const utf8::Decoded u = utf8::decode(s.substr(i));
    if (u.code_point) i += u.length;
    return u.code_point;
}

// The alias characters of a host name part: each character that DOS
// allows kept (upper case), every other one '_'; blanks and dots are left out.
std::string alias_part(std::string_view host) {
    std::string out;
    for (std::size_t i = 0; i < host.size();) {
        const auto cp = next_utf8(host, i);
        if (!cp) {
            ++i;
            out += '_';
            continue;
        }
        if (*cp == ' ' || *cp == '.') continue;
        const auto c = cp437::from_unicode(*cp);
        out += c && *c >= 0x20 && valid_name_char(*c) ? static_cast<char>(*c) : '_';
    }
    return upper(out);
}

} // namespace

std::optional<std::string> host_to_cp437(std::string_view host) {
    std::string out;
    for (std::size_t i = 0; i < host.size();) {
        const auto cp = next_utf8(host, i);
        if (!cp) return std::nullopt;
        const auto c = *cp < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*cp))
                                  : cp437::from_unicode(*cp);
        if (!c) return std::nullopt;
        out += static_cast<char>(*c);
    }
    return out;
}

bool valid_83(std::string_view name) {
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (std::string_view part : {base, ext})
        for (char c : part)
            if (!valid_name_char(static_cast<std::uint8_t>(c))) return false;
    return true;
}

std::vector<std::string> dos_names(std::span<const std::string> hosts) {
    std::vector<std::string> names(hosts.size());
    std::vector<std::size_t> need_alias;
    // The valid 8.3 names, upper-cased, with their places: of names alike
    // without regard to case the first keeps its name.
    std::vector<std::pair<std::string, std::size_t>> valid;
    valid.reserve(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        auto cp = host_to_cp437(hosts[i]);
        // A device's name (CON.TXT) would open the device, not the file.
        if (cp && valid_83(*cp) && device_of(*cp) == Device::none) {
            valid.emplace_back(upper(*cp), i);
            names[i] = std::move(*cp);
        } else {
            need_alias.push_back(i);
        }
    }
    std::sort(valid.begin(), valid.end());
    for (std::size_t j = 1; j < valid.size(); ++j)
        if (valid[j].first == valid[j - 1].first) {
            names[valid[j].second].clear();
            need_alias.push_back(valid[j].second);
        }
    if (need_alias.empty()) return names;
    std::sort(need_alias.begin(), need_alias.end());
    std::set<std::string> taken; // upper-case DOS names in use
    for (std::size_t j = 0; j < valid.size(); ++j)
        if (j == 0 || valid[j].first != valid[j - 1].first) taken.insert(valid[j].first);
    // Numbering goes on per stem and extension, so a directory of many
    // long names with one stem costs no more than one pass.
    std::map<std::string, unsigned> next_number;
    for (const std::size_t i : need_alias) {
        std::string_view host = hosts[i];
        while (!host.empty() && host.front() == '.')
            host.remove_prefix(1);
        const auto dot = host.rfind('.');
        std::string base = alias_part(host.substr(0, dot));
        std::string ext = dot == std::string_view::npos ? "" : alias_part(host.substr(dot + 1));
        if (base.empty()) base.assign(1, '_');
        if (ext.size() > 3) ext.resize(3);
        std::string key = base.substr(0, 6);
        key.append(1, '.').append(ext);
        unsigned& n = next_number[key];
        for (;;) {
            std::string tail = "~";
            tail.append(std::to_string(++n));
            std::string alias = base.substr(0, 8 - tail.size());
            alias.append(tail);
            if (!ext.empty()) alias.append(1, '.').append(ext);
            if (taken.insert(alias).second) {
                names[i] = alias;
                break;
            }
        }
    }
    return names;
}

FcbName fcb_form(std::string_view name) {
    FcbName out;
    out.fill(' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), out.begin());
        return out;
    }
    const auto dot = name.rfind('.');
    const std::string_view parts[2] = {name.substr(0, dot), dot == std::string_view::npos
                                                                ? std::string_view{}
                                                                : name.substr(dot + 1)};
    const std::size_t starts[2] = {0, 8}, sizes[2] = {8, 3};
    for (int p = 0; p < 2; ++p) {
        for (std::size_t k = 0; k < sizes[p] && k < parts[p].size(); ++k) {
            if (parts[p][k] == '*') {
                std::fill(out.begin() + static_cast<long>(starts[p] + k),
                          out.begin() + static_cast<long>(starts[p] + sizes[p]), '?');
                break;
            }
            char c = parts[p][k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            out[starts[p] + k] = c;
        }
    }
    return out;
}

bool fcb_match(const FcbName& pattern, const FcbName& name) {
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

std::string from_fcb(const FcbName& name) {
    std::string base(name.data(), 8), ext(name.data() + 8, 3);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    return ext.empty() ? base : base + '.' + ext;
}

} // namespace hostpc::dosfs
