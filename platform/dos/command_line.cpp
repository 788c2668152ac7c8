#include "dos/command_line.h"

#include <cstdio>

namespace hostpc::cmdline {
namespace {
bool blank(char c) {
    return c == ' ' || c == '\t';
}
bool name_end(char c) {
    return blank(c) || c == ',' || c == ';' || c == '=' || c == '+' || c == '/' || c == '\r' ||
           c == '\n';
}
} // namespace

std::vector<std::string> split(std::string_view tail) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && blank(tail[i]))
            ++i;
        const std::size_t start = i;
        while (i < tail.size() && !blank(tail[i]))
            ++i;
        if (i > start) out.emplace_back(tail.substr(start, i - start));
    }
    return out;
}

Command parse(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::size_t i = 0;
    while (i < line.size() &&
           (blank(line[i]) || line[i] == ',' || line[i] == ';' || line[i] == '='))
        ++i;
    const std::size_t start = i;
    while (i < line.size() && !name_end(line[i]))
        ++i;
    return {std::string(line.substr(start, i - start)), std::string(line.substr(i))};
}

std::string expand_prompt(std::string_view prompt, const PromptContext& c) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string out;
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        if (prompt[i] != '$' || i + 1 == prompt.size()) {
            if (prompt[i] != '$') out += prompt[i];
            continue;
        }
        char buf[32];
        char code = prompt[++i];
        if (code >= 'A' && code <= 'Z')
            code = static_cast<char>(code - 'A' + 'a'); // codes are case-insensitive
        switch (code) {
        case '_':
            out += '\n';
            break;
        case 'p':
            out += c.cwd;
            break;
        case 'n':
            out += c.cwd.substr(0, 1);
            break;
        case 'g':
            out += '>';
            break;
        case 'l':
            out += '<';
            break;
        case 'b':
            out += '|';
            break;
        case 'q':
            out += '=';
            break;
        case '$':
            out += '$';
            break;
        case 'e':
            out += '\x1b';
            break;
        case 'h':
            out += '\b';
            break;
        case 'v':
            out += c.version;
            break;
        case 't':
            std::snprintf(buf, sizeof buf, "%2d:%02d:%02d.00", c.now.tm_hour % 24,
                          c.now.tm_min % 60, c.now.tm_sec % 62);
            out += buf;
            break;
        case 'd':
            std::snprintf(buf, sizeof buf, "%s %02d-%02d-%04d",
                          kDays[((c.now.tm_wday % 7) + 7) % 7], (c.now.tm_mon % 12) + 1,
                          c.now.tm_mday % 32, (c.now.tm_year + 1900) % 10000);
            out += buf;
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace hostpc::cmdline
