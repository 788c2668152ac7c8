// The internal commands that are not about files: the table of all of
// them, the environment and the prompt, ECHO and the console, the clock.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "dos/conio.h"
#include "dos/dir.h"
#include "dos/dos.h"
#include "dos/env.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "parser.h"
#include "runtime/machine.h"
#include "shell.h"

namespace hostcmd {
namespace {

void cmd_cd(const std::string& tail) {
    const std::string arg = trim(tail);
    if (arg.empty()) {
        dos::printf("%s\n", current_dir().c_str());
        return;
    }
    if (arg.size() == 2 && arg[1] == ':') {
        // The current directory of another drive: select it, look, go back.
        const int here = dos::_getdrive();
        if (dos::_chdrive((arg[0] | 0x20) - 'a' + 1) != 0) {
            dos::printf("Invalid drive specification\n");
            return;
        }
        dos::printf("%s\n", current_dir().c_str());
        dos::_chdrive(here);
        return;
    }
    if (dos::chdir(arg.c_str()) != 0) dos::printf("Invalid directory\n");
}

// A setting into the environment; DOS's message when it has no room.
void set_variable(const std::string& setting) {
    if (dos::putenv(setting.c_str()) != 0) dos::printf("Out of environment space\n");
}

// SET NAME=value: the name is everything before the '=' but the blanks
// that lead the tail, and the value everything after it, blanks and all,
// as COMMAND.COM takes them ("SET X = y" sets "X " to " y").
void cmd_set(const std::string& tail) {
    std::string arg = tail.substr(std::min(tail.find_first_not_of(" \t"), tail.size()));
    if (trim(arg).empty()) {
        for (const std::string& s : hostpc::dosenv::settings())
            dos::printf("%s\n", s.c_str());
        return;
    }
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        dos::printf("Syntax error\n");
        return;
    }
    set_variable(upper(arg.substr(0, eq)) + "=" + arg.substr(eq + 1));
}

void cmd_path(const std::string& tail) {
    std::string arg = trim(tail);
    if (!arg.empty() && arg[0] == '=') arg = trim(arg.substr(1));
    if (arg.empty()) {
        const char* path = dos::getenv("PATH");
        if (path)
            dos::printf("PATH=%s\n", path);
        else
            dos::printf("No Path\n");
        return;
    }
    if (arg == ";") arg.clear();
    set_variable("PATH=" + upper(arg));
}

void cmd_prompt(const std::string& tail) {
    const std::string arg = trim(tail);
    // The text as typed after the one delimiter that follows PROMPT.
    set_variable("PROMPT=" + (arg.empty() ? std::string() : tail.substr(1)));
}

// ON or OFF as a switch's argument: 1, 0, or -1 for anything else.
int on_off(const std::string& arg) {
    const std::string a = upper(trim(arg));
    return a == "ON" ? 1 : a == "OFF" ? 0 : -1;
}

void cmd_echo(Shell& shell, const std::string& tail) {
    if (trim(tail).empty()) {
        dos::printf("ECHO is %s\n", shell.echo ? "on" : "off");
        return;
    }
    if (const int v = on_off(tail); v >= 0) {
        shell.echo = v == 1;
        return;
    }
    dos::printf("%s\n", tail.substr(1).c_str()); // the delimiter after ECHO is not echoed
}

void cmd_break(const std::string& tail) {
    if (trim(tail).empty()) {
        dos::printf("BREAK is %s\n", dos::getcbrk() ? "on" : "off");
        return;
    }
    const int v = on_off(tail);
    if (v < 0)
        dos::printf("Must specify ON or OFF\n");
    else
        dos::setcbrk(v);
}

void cmd_verify(const std::string& tail) {
    static bool verify = false; // writes are not read back: the setting is kept and shown
    if (trim(tail).empty()) {
        dos::printf("VERIFY is %s\n", verify ? "on" : "off");
        return;
    }
    const int v = on_off(tail);
    if (v < 0)
        dos::printf("Must specify ON or OFF\n");
    else
        verify = v == 1;
}

void cmd_pause() {
    dos::printf("Press any key to continue . . .");
    if (read_key() == 3) { // Ctrl-C
        dos::printf("^C");
        note_break();
    }
    dos::printf("\n");
}

// MORE: standard input a screenful at a time. It waits for a key only
// where a key can come from the keyboard (standard input is the text).
void cmd_more() {
    constexpr int kRows = 24, kColumns = 80;
    hostpc::Machine& m = hostpc::machine();
    const bool keys = m.key_source_alive() || !m.keyboard.empty();
    char buf[1024];
    int rows = 0;
    while (dos::fgets(buf, sizeof buf, dos::stdin)) {
        dos::printf("%s", buf);
        const std::size_t n = std::strlen(buf);
        const bool whole = n > 0 && buf[n - 1] == '\n';
        rows += whole ? static_cast<int>((n - 1) / kColumns) + 1 : 0;
        if (keys && rows >= kRows) {
            dos::printf("-- More --");
            read_key();
            dos::printf("\n");
            rows = 0;
        }
    }
}

// The CMOS clock: ports 70h (register) and 71h (data), packed BCD.
std::uint8_t cmos(std::uint8_t reg) {
    dos::outportb(0x70, reg);
    const std::uint8_t v = dos::inportb(0x71);
    return static_cast<std::uint8_t>((v >> 4) * 10 + (v & 15));
}
void set_cmos(std::uint8_t reg, int value) {
    dos::outportb(0x70, reg);
    dos::outportb(0x71, static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10)));
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace

std::tm clock_time() {
    std::tm t{};
    t.tm_sec = cmos(0x00);
    t.tm_min = cmos(0x02);
    t.tm_hour = cmos(0x04);
    t.tm_mday = cmos(0x07);
    t.tm_mon = cmos(0x08) - 1;
    t.tm_year = cmos(0x32) * 100 + cmos(0x09) - 1900;
    t.tm_wday = day_of_week({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday});
    return t;
}

namespace {

// DATE and TIME: with an argument, set the clock from it; without one,
// show the clock and ask. An empty answer leaves the clock as it is.
template <typename Value, typename Show, typename Set>
void clock_command(const std::string& tail, const char* ask, const char* invalid,
                   std::optional<Value> (*parse)(std::string_view), Show show, Set set) {
    std::string answer = trim(tail);
    if (answer.empty()) {
        show();
    } else if (const auto v = parse(answer)) {
        set(*v);
        return;
    } else {
        dos::printf("%s\n", invalid);
    }
    for (;;) {
        dos::printf("%s", ask);
        if (!read_line(answer) || trim(answer).empty()) return;
        if (const auto v = parse(answer)) {
            set(*v);
            return;
        }
        dos::printf("%s\n", invalid);
    }
}

void cmd_date(const std::string& tail) {
    clock_command<Date>(
        tail, "Enter new date (mm-dd-yy): ", "Invalid date", parse_date,
        [] {
            const std::tm now = clock_time();
            const Date d{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
            dos::printf("Current date is %s %02d-%02d-%04d\n", kDays[day_of_week(d)], d.month,
                        d.day, d.year);
        },
        [](const Date& d) {
            set_cmos(0x07, 1); // each field is set alone: no day may overflow its month meanwhile
            set_cmos(0x32, d.year / 100);
            set_cmos(0x09, d.year % 100);
            set_cmos(0x08, d.month);
            set_cmos(0x07, d.day);
            set_cmos(0x06, day_of_week(d) + 1);
        });
}

void cmd_time(const std::string& tail) {
    clock_command<Time>(
        tail, "Enter new time: ", "Invalid time", parse_time,
        [] {
            const std::tm now = clock_time();
            const int h = now.tm_hour;
            dos::printf("Current time is %2d:%02d:%02d.%02d%c\n", h % 12 == 0 ? 12 : h % 12,
                        now.tm_min, now.tm_sec, 0, h < 12 ? 'a' : 'p');
        },
        [](const Time& t) {
            set_cmos(0x04, t.hour);
            set_cmos(0x02, t.minute);
            set_cmos(0x00, t.second);
        });
}

} // namespace

bool run_internal(Shell& shell, const std::string& name, const std::string& tail) {
    using Handler = void (*)(Shell&, const std::string&);
    struct Internal {
        std::string_view name;
        Handler run;
    };
    static constexpr Internal kCommands[] = {
        {"BREAK", [](Shell&, const std::string& t) { cmd_break(t); }},
        {"CALL", cmd_call},
        {"CD", [](Shell&, const std::string& t) { cmd_cd(t); }},
        {"CHDIR", [](Shell&, const std::string& t) { cmd_cd(t); }},
        {"CLS", [](Shell&, const std::string&) { dos::clrscr(); }},
        {"COPY", [](Shell&, const std::string& t) { cmd_copy(t); }},
        {"DATE", [](Shell&, const std::string& t) { cmd_date(t); }},
        {"DEL", [](Shell&, const std::string& t) { cmd_del(t); }},
        {"DIR", [](Shell&, const std::string& t) { cmd_dir(t); }},
        {"ECHO", cmd_echo},
        {"ERASE", [](Shell&, const std::string& t) { cmd_del(t); }},
        {"EXIT", [](Shell& s, const std::string&) { s.exiting = true; }},
        {"FOR", cmd_for},
        {"GOTO", cmd_goto},
        {"IF", cmd_if},
        {"MD", [](Shell&, const std::string& t) { cmd_md(t); }},
        {"MKDIR", [](Shell&, const std::string& t) { cmd_md(t); }},
        {"MORE", [](Shell&, const std::string&) { cmd_more(); }},
        {"PATH", [](Shell&, const std::string& t) { cmd_path(t); }},
        {"PAUSE", [](Shell&, const std::string&) { cmd_pause(); }},
        {"PROMPT", [](Shell&, const std::string& t) { cmd_prompt(t); }},
        {"RD", [](Shell&, const std::string& t) { cmd_rd(t); }},
        {"REM", [](Shell&, const std::string&) {}},
        {"REN", [](Shell&, const std::string& t) { cmd_ren(t); }},
        {"RENAME", [](Shell&, const std::string& t) { cmd_ren(t); }},
        {"RMDIR", [](Shell&, const std::string& t) { cmd_rd(t); }},
        {"SET", [](Shell&, const std::string& t) { cmd_set(t); }},
        {"SHIFT", [](Shell& s, const std::string&) { cmd_shift(s); }},
        {"TIME", [](Shell&, const std::string& t) { cmd_time(t); }},
        {"TYPE", [](Shell&, const std::string& t) { cmd_type(t); }},
        {"VER",
         [](Shell&, const std::string&) { dos::printf("\nHostPC DOS Version %s\n\n", kVersion); }},
        {"VERIFY", [](Shell&, const std::string& t) { cmd_verify(t); }},
        {"VOL", [](Shell&, const std::string& t) { cmd_vol(t); }},
    };
    for (const Internal& c : kCommands)
        if (c.name == name) {
            c.run(shell, tail);
            return true;
        }
    return false;
}

} // namespace hostcmd
