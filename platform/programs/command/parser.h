// The command interpreter's reading of a line, as pure functions of the
// text: the pipeline and its redirections, batch-file parameters and
// variables, the IF and FOR forms, the wildcard renaming of REN and COPY,
// and the dates and times that DATE and TIME take. Nothing here touches a
// file, the environment or the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/devices.h"

namespace hostcmd {

// One command of a pipeline, with its redirections taken out of its text.
struct Stage {
    std::string text;   // the command as typed, without its redirections
    std::string input;  // "< NAME", or empty
    std::string output; // "> NAME" or ">> NAME", or empty
    bool append = false;
};

struct Pipeline {
    std::vector<Stage> stages; // one for a line without '|'; none for a blank line
    bool syntax_error = false; // a redirection without a name, or an empty command at a '|'
};

// Splits a line at '|' and takes out < NAME, > NAME and >> NAME (the last
// of each kind counts), as COMMAND.COM does before it runs anything. A
// name ends at a blank, a tab or another of < > |. Between double quotes
// these characters are text.
Pipeline parse_pipeline(std::string_view line);

// What a batch line's % codes stand for.
struct BatchContext {
    std::span<const std::string> params; // %0 (the batch file as named), %1, ... after SHIFTs
    std::function<std::optional<std::string>(std::string_view)> variable; // %NAME%
};
// A batch line with %0-%9 replaced (a missing parameter by nothing), %%
// by %, and %NAME% by the variable's value (nothing when it is unset). A %
// that starts none of these is dropped, as COMMAND.COM drops it.
std::string expand_batch_line(std::string_view line, const BatchContext& context);

// A batch file's command tail as its parameters: separated by blanks,
// tabs, commas, semicolons and '='.
std::vector<std::string> split_parameters(std::string_view tail);

// IF [NOT] ERRORLEVEL n command | IF [NOT] EXIST name command |
// IF [NOT] a==b command.
struct IfCommand {
    enum class Kind { errorlevel, exist, equal } kind = Kind::equal;
    bool negate = false;
    std::string left, right; // EXIST's name in left; the two strings of ==
    int level = 0;
    std::string command; // the rest of the line, as typed
};
std::optional<IfCommand> parse_if(std::string_view tail);

// FOR %v IN (set) DO command, the tail after FOR, with a batch file's %%v
// already turned into %v by expand_batch_line.
struct ForCommand {
    char variable = 0;
    std::vector<std::string> set;
    std::string command;
};
std::optional<ForCommand> parse_for(std::string_view tail);
// The command with every %v replaced by value.
std::string substitute_for(std::string_view command, char variable, std::string_view value);

// A name after a wildcard pattern as REN and COPY give it: in the name and
// in the extension, each '?' keeps the character of the name there, '*'
// keeps the rest of that part, every other character replaces it.
// pattern "*.BAK" turns "NOTE.TXT" into "NOTE.BAK".
std::string apply_pattern(std::string_view name, std::string_view pattern);

// The devices a name may stand for (dos/devices.h): NUL, CON, and PRN for
// the printer and the serial port.
using hostpc::dosfs::Device;
using hostpc::dosfs::device_of;

// Whether a name holds wildcards.
bool has_wildcards(std::string_view name);

// DATE's and TIME's input, in the US form of DOS: mm-dd-yy or mm-dd-yyyy
// (separators '-', '/' or '.'; a two-digit year 80-99 is 19xx, else
// 20xx, and the year must lie in 1980-2099); hh[:mm[:ss[.cc]]] with an
// optional a or p (12-hour form).
struct Date {
    int year = 0, month = 0, day = 0;
};
struct Time {
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
std::optional<Date> parse_date(std::string_view text);
std::optional<Time> parse_time(std::string_view text);
// Day of the week, 0 = Sunday.
int day_of_week(const Date& d);

} // namespace hostcmd
