// The command interpreter's reading of a line on any text: the pipeline,
// batch parameters, IF and FOR, wildcard renaming, dates and times. Beyond
// not crashing, each result must be made of the line's own text and keep
// its limits; a result that breaks one aborts, so that libFuzzer reports it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parser.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

bool is_suffix(std::string_view s, std::string_view of) {
    return s.size() <= of.size() && of.substr(of.size() - s.size()) == s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);

    const hostcmd::Pipeline p = hostcmd::parse_pipeline(line);
    std::size_t bars = 0;
    for (char c : line)
        bars += c == '|';
    check(p.stages.size() <= bars + 1, "more commands than bars");
    std::size_t kept = 0;
    for (const hostcmd::Stage& s : p.stages) {
        kept += s.text.size() + s.input.size() + s.output.size();
        for (const std::string* name : {&s.input, &s.output})
            check(name->find_first_of(" \t<>|") == std::string::npos, "a name holds a delimiter");
    }
    check(kept <= line.size(), "a pipeline holds text the line lacks");

    // Without parameters or variables nothing is added to a line.
    const hostcmd::BatchContext none;
    check(hostcmd::expand_batch_line(line, none).size() <= line.size(), "expansion grew");
    const std::string params[] = {"%1", "%%", "%X%"};
    hostcmd::BatchContext some;
    some.params = params;
    some.variable = [](std::string_view) { return std::string("%PATH%"); };
    // Replacements are not read again: each % code gives at most six characters.
    check(hostcmd::expand_batch_line(line, some).size() <= 6 * line.size(), "expansion ran away");

    if (const auto c = hostcmd::parse_if(line))
        check(!c->command.empty() && is_suffix(c->command, line), "IF's command is not its line's");
    if (const auto c = hostcmd::parse_for(line)) {
        check(!c->command.empty() && is_suffix(c->command, line),
              "FOR's command is not its line's");
        for (const std::string& item : c->set)
            check(!item.empty() && line.find(item) != std::string::npos,
                  "FOR's set is not its line's");
        check(hostcmd::substitute_for(c->command, c->variable, "").size() <= c->command.size(),
              "substitution grew");
    }
    for (const auto& words : hostcmd::split_parameters(line))
        check(!words.empty() && words.find_first_of(" \t,;=") == std::string::npos,
              "a parameter holds a separator");

    const std::size_t half = line.size() / 2;
    const std::string_view name = std::string_view(line).substr(0, half);
    const std::string_view pattern = std::string_view(line).substr(half);
    check(hostcmd::apply_pattern(name, pattern).size() <= name.size() + pattern.size() + 1,
          "a renamed name grew past its parts");
    hostcmd::device_of(line);

    if (const auto d = hostcmd::parse_date(line)) {
        check(d->year >= 1980 && d->year <= 2099 && d->month >= 1 && d->month <= 12 &&
                  d->day >= 1 && d->day <= 31,
              "a date out of range");
        const int w = hostcmd::day_of_week(*d);
        check(w >= 0 && w <= 6, "a day of the week out of range");
    }
    if (const auto t = hostcmd::parse_time(line))
        check(t->hour >= 0 && t->hour <= 23 && t->minute >= 0 && t->minute <= 59 &&
                  t->second >= 0 && t->second <= 59 && t->hundredths >= 0 && t->hundredths <= 99,
              "a time out of range");
    return 0;
}
