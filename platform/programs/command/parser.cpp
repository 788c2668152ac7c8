#include "parser.h"

#include <algorithm>

namespace hostcmd {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

char up(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_word(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return up(x) == up(y); });
}

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    return s;
}

// The next word of s (up to a blank), s left after it.
std::string_view next_word(std::string_view& s) {
    s = skip_blanks(s);
    std::size_t n = 0;
    while (n < s.size() && !blank(s[n]))
        ++n;
    const std::string_view w = s.substr(0, n);
    s.remove_prefix(n);
    return w;
}

bool only_blanks(std::string_view s) {
    return skip_blanks(s).empty();
}

bool parameter_separator(char c) {
    return blank(c) || c == ',' || c == ';' || c == '=';
}

} // namespace

Pipeline parse_pipeline(std::string_view line) {
    Pipeline out;
    Stage cur;
    bool quoted = false;
    bool piped = false;
    std::size_t i = 0;
    const auto name_after = [&]() {
        while (i < line.size() && blank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i]) && line[i] != '<' && line[i] != '>' &&
               line[i] != '|')
            ++i;
        return std::string(line.substr(start, i - start));
    };
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') quoted = !quoted;
        if (quoted || (c != '|' && c != '<' && c != '>')) {
            if (c != '\r' && c != '\n') cur.text += c;
            ++i;
            continue;
        }
        if (c == '|') {
            if (only_blanks(cur.text)) out.syntax_error = true;
            out.stages.push_back(std::move(cur));
            cur = Stage{};
            piped = true;
            ++i;
            continue;
        }
        const bool append = c == '>' && i + 1 < line.size() && line[i + 1] == '>';
        i += append ? 2 : 1;
        std::string name = name_after();
        if (name.empty()) out.syntax_error = true;
        if (c == '<') {
            cur.input = std::move(name);
        } else {
            cur.output = std::move(name);
            cur.append = append;
        }
    }
    if (piped && only_blanks(cur.text)) out.syntax_error = true;
    if (piped || !only_blanks(cur.text) || !cur.input.empty() || !cur.output.empty())
        out.stages.push_back(std::move(cur));
    return out;
}

std::string expand_batch_line(std::string_view line, const BatchContext& context) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 == line.size()) break;
        const char d = line[i + 1];
        if (d == '%') {
            out += '%';
            ++i;
        } else if (d >= '0' && d <= '9') {
            const auto n = static_cast<std::size_t>(d - '0');
            if (n < context.params.size()) out += context.params[n];
            ++i;
        } else {
            const std::size_t end = line.find('%', i + 1);
            if (end == std::string_view::npos) continue; // a lone % is dropped
            std::string name(line.substr(i + 1, end - i - 1));
            for (char& ch : name)
                ch = up(ch);
            if (context.variable)
                if (const auto value = context.variable(name)) out += *value;
            i = end;
        }
    }
    return out;
}

std::vector<std::string> split_parameters(std::string_view tail) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && parameter_separator(tail[i]))
            ++i;
        const std::size_t start = i;
        while (i < tail.size() && !parameter_separator(tail[i]))
            ++i;
        if (i > start) out.emplace_back(tail.substr(start, i - start));
    }
    return out;
}

std::optional<IfCommand> parse_if(std::string_view tail) {
    IfCommand r;
    std::string_view s = skip_blanks(tail);
    std::string_view rest = s;
    std::string_view word = next_word(rest);
    if (same_word(word, "NOT")) {
        r.negate = true;
        s = skip_blanks(rest);
        word = next_word(rest);
    }
    if (same_word(word, "ERRORLEVEL")) {
        const std::string_view number = next_word(rest);
        if (number.empty() || number.size() > 5 ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        r.kind = IfCommand::Kind::errorlevel;
        r.level = std::stoi(std::string(number));
    } else if (same_word(word, "EXIST")) {
        const std::string_view name = next_word(rest);
        if (name.empty()) return std::nullopt;
        r.kind = IfCommand::Kind::exist;
        r.left = std::string(name);
    } else {
        const std::size_t eq = s.find("==");
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view left = s.substr(0, eq);
        while (!left.empty() && blank(left.back()))
            left.remove_suffix(1);
        if (left.empty() || std::any_of(left.begin(), left.end(), blank)) return std::nullopt;
        rest = s.substr(eq + 2);
        const std::string_view right = next_word(rest);
        if (right.empty()) return std::nullopt;
        r.kind = IfCommand::Kind::equal;
        r.left = std::string(left);
        r.right = std::string(right);
    }
    rest = skip_blanks(rest);
    if (rest.empty()) return std::nullopt;
    r.command = std::string(rest);
    return r;
}

std::optional<ForCommand> parse_for(std::string_view tail) {
    ForCommand r;
    std::string_view s = skip_blanks(tail);
    if (s.size() < 2 || s[0] != '%' || blank(s[1]) || s[1] == '%') return std::nullopt;
    r.variable = s[1];
    s.remove_prefix(2);
    if (s.empty() || !blank(s.front())) return std::nullopt;
    s = skip_blanks(s);
    if (s.size() < 3 || !same_word(s.substr(0, 2), "IN") || !(blank(s[2]) || s[2] == '('))
        return std::nullopt;
    s = skip_blanks(s.substr(2));
    if (s.empty() || s.front() != '(') return std::nullopt;
    const std::size_t close = s.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    r.set = split_parameters(s.substr(1, close - 1));
    s.remove_prefix(close + 1);
    const std::string_view word = next_word(s);
    if (!same_word(word, "DO")) return std::nullopt;
    s = skip_blanks(s);
    if (s.empty()) return std::nullopt;
    r.command = std::string(s);
    return r;
}

std::string substitute_for(std::string_view command, char variable, std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == variable) {
            out += value;
            ++i;
        } else {
            out += command[i];
        }
    }
    return out;
}

std::string apply_pattern(std::string_view name, std::string_view pattern) {
    const auto split = [](std::string_view n) {
        const std::size_t dot = n == "." || n == ".." ? std::string_view::npos : n.find('.');
        if (dot == std::string_view::npos) return std::pair{n, std::string_view{}};
        return std::pair{n.substr(0, dot), n.substr(dot + 1)};
    };
    const auto part = [](std::string_view src, std::string_view pat) {
        std::string out;
        for (std::size_t k = 0; k < pat.size(); ++k) {
            if (pat[k] == '*') {
                if (k < src.size()) out += src.substr(k);
                break;
            }
            if (pat[k] == '?') {
                if (k < src.size()) out += src[k];
            } else {
                out += pat[k];
            }
        }
        return out;
    };
    const auto [nb, ne] = split(name);
    const auto [pb, pe] = split(pattern);
    std::string out = part(nb, pb);
    const std::string ext = part(ne, pe);
    if (!ext.empty()) out += "." + ext;
    return out;
}

bool has_wildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

namespace {

// Numbers separated by any of seps, each of up to four digits.
std::optional<std::vector<int>> numbers(std::string_view s, std::string_view seps,
                                        std::size_t max) {
    std::vector<int> out;
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        int v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 4)
            v = v * 10 + (s[i++] - '0');
        if (i == start) return std::nullopt;
        out.push_back(v);
        if (i == s.size()) break;
        if (seps.find(s[i]) == std::string_view::npos || out.size() == max) return std::nullopt;
        ++i;
    }
    return out;
}

int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

std::optional<Date> parse_date(std::string_view text) {
    text = skip_blanks(text);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    const auto n = numbers(text, "-/.", 3);
    if (!n || n->size() != 3) return std::nullopt;
    Date d{(*n)[2], (*n)[0], (*n)[1]};
    if (d.year < 100) d.year += d.year >= 80 ? 1900 : 2000;
    if (d.year < 1980 || d.year > 2099 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > days_in_month(d.year, d.month))
        return std::nullopt;
    return d;
}

std::optional<Time> parse_time(std::string_view text) {
    text = skip_blanks(text);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    int half = 0; // 1 a.m., 2 p.m.
    for (std::string_view suffix : {"am", "pm", "a", "p"})
        if (text.size() > suffix.size() &&
            same_word(text.substr(text.size() - suffix.size()), suffix)) {
            half = up(suffix[0]) == 'A' ? 1 : 2;
            text.remove_suffix(suffix.size());
            break;
        }
    const auto n = numbers(text, ":.", 4);
    if (!n) return std::nullopt;
    Time t;
    t.hour = (*n)[0];
    if (n->size() > 1) t.minute = (*n)[1];
    if (n->size() > 2) t.second = (*n)[2];
    if (n->size() > 3) t.hundredths = (*n)[3];
    if (half) {
        if (t.hour < 1 || t.hour > 12) return std::nullopt;
        t.hour = t.hour % 12 + (half == 2 ? 12 : 0);
    }
    if (t.hour > 23 || t.minute > 59 || t.second > 59 || t.hundredths > 99) return std::nullopt;
    return t;
}

int day_of_week(const Date& d) {
    static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = d.month < 3 ? d.year - 1 : d.year;
    return (y + y / 4 - y / 100 + y / 400 + kOffsets[d.month - 1] + d.day) % 7;
}

} // namespace hostcmd
