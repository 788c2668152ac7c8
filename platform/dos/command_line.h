// Command lines as the DOS command interpreter reads them, and its prompt.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace hostpc::cmdline {

// A command tail split into arguments as a DOS program's startup code
// splits it: blanks and tabs separate, and nothing else is special (no
// quotes, wildcards or variables are expanded).
std::vector<std::string> split(std::string_view tail);

struct Command {
    std::string name; // the command word as typed (empty for a blank line)
    std::string tail; // everything after it, as typed
};
// The command word ends at a blank, a tab or one of , ; = + / (so
// "DIR/W" is DIR with the tail "/W"); leading blanks are skipped.
Command parse(std::string_view line);

struct PromptContext {
    std::string cwd; // current drive and directory: C:\WORK
    std::tm now{};   // the time shown by $t and $d
    std::string version;
};
// The PROMPT text with its codes replaced: $_ line break, $p drive and
// directory, $n drive, $g > $l < $b | $q = $$ $, $t time, $d date,
// $e escape, $h backspace, $v version. Unknown codes show nothing.
std::string expand_prompt(std::string_view prompt, const PromptContext& context);

} // namespace hostpc::cmdline
