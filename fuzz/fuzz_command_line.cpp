// Command lines on any bytes: a program's command tail split into
// arguments, the command word of a line, and the PROMPT text expanded.
// The arguments are the tail's words exactly (nothing dropped, nothing
// made up); the command word and the rest give back the line.
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/command_line.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hostpc::cmdline;
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    std::string joined, unblanked;
    for (const std::string& arg : split(in)) {
        if (arg.empty() || arg.find_first_of(" \t") != std::string::npos)
            fuzz::fail("an argument that is empty or holds a blank");
        joined += arg;
    }
    for (const char c : in)
        if (c != ' ' && c != '\t') unblanked += c;
    if (joined != unblanked) fuzz::fail("the arguments are not the tail's words");

    const Command c = parse(in);
    std::string_view line = in;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (!line.ends_with(c.name + c.tail)) fuzz::fail("the command word and tail are not the line");

    PromptContext context;
    context.cwd = "C:\\WORK";
    context.version = "3.30";
    if (size >= 3) {
        context.now.tm_hour = data[0];
        context.now.tm_min = data[1];
        context.now.tm_sec = data[2];
        context.now.tm_wday = data[0] % 7;
        context.now.tm_mday = data[1];
        context.now.tm_mon = data[2] % 12;
        context.now.tm_year = data[0] * 3;
    }
    (void)expand_prompt(in, context);
    return 0;
}
