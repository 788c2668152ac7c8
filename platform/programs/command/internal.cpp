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
#include "runtime/c_runtime.h"
#include "runtime/machine.h"
#include "shell.h"

namespace hostcmd {
namespace {

// The table row for CD admits at most one name, so args[0] is the whole request. "CD.." also
// arrives here with "..", because run_command splits the word from what follows it. A bare "D:"
// only reports that drive's directory and never makes D: the current drive.
void cmd_cd(const Words& w) {
    const std::string arg = w.args.empty() ? "" : w.args[0];
    if (arg.empty()) {
        dos::printf("%s\n", current_dir().c_str());
        return;
    }
    // Exactly two characters: "D:" asks about a drive, while "D:\X" is longer and goes on to chdir
    // below.
    if (arg.size() == 2 && arg[1] == ':') {
        // The current directory of another drive: select it, look, go back.
        const int here = dos::_getdrive();
        // Drives count from 1. Setting bit 0x20 folds the letter to lower case, so 'D' (0x44)
        // becomes 'd' (0x64) and 'd' - 'a' + 1 gives 4. A failed selection returns at once, with
        // no drive to go back from.
        if (dos::_chdrive((arg[0] | 0x20) - 'a' + 1) != 0) {
            dos::printf("Invalid drive specification\n");
            return;
        }
        dos::printf("%s\n", current_dir().c_str());
        // current_dir speaks for the selected drive, so the switch was needed. Without this step
        // the user would be left on the drive that was only asked about.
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
    // With nothing but blanks the search gives npos, and substr would throw for a start past the
    // end. The min turns that into the tail's length, so arg is simply empty and the settings are
    // listed.
    std::string arg = tail.substr(std::min(tail.find_first_not_of(" \t"), tail.size()));
    if (trim(arg).empty()) {
        for (const std::string& s : hostpc::c_runtime().environment.settings())
            dos::printf("%s\n", s.c_str());
        return;
    }
    // The first '=' divides the setting and later ones belong to the value: "SET A=B=C" sets A to
    // "B=C".
    const auto eq = arg.find('=');
    // Both a missing '=' and an empty name ("SET =X") are refused, so the environment never gets a
    // nameless entry from here.
    if (eq == std::string::npos || eq == 0) {
        dos::printf("Syntax error\n");
        return;
    }
    // Only the name is put in upper case; the value keeps its case. With nothing after '=', eq + 1
    // equals the length, substr gives an empty text and putenv receives "NAME=", which is the form
    // the help gives for removing a variable.
    set_variable(upper(arg.substr(0, eq)) + "=" + arg.substr(eq + 1));
}

// Three outcomes depend on what is left after trimming: nothing shows the path, a lone ";" empties
// it, and any other text replaces it as a whole.
void cmd_path(const std::string& tail) {
    std::string arg = trim(tail);
    // One leading '=' is dropped, so "PATH=C:\DOS" and "PATH C:\DOS" set the same list. "PATH ="
    // leaves nothing and therefore shows the path.
    if (!arg.empty() && arg[0] == '=') arg = trim(arg.substr(1));
    if (arg.empty()) {
        // A null result means that the variable is not set at all, so it has to be tested before
        // it is printed.
        const char* path = dos::getenv("PATH");
        if (path)
            dos::printf("PATH=%s\n", path);
        else
            dos::printf("No Path\n");
        return;
    }
    // This comes after the test for an empty argument. Cleared any earlier, ";" would be taken as
    // a request to show the path.
    if (arg == ";") arg.clear();
    // The whole list is stored in upper case, unlike a value given through SET, which keeps the
    // case it was typed in.
    set_variable("PATH=" + upper(arg));
}

// The trimmed copy only decides whether there is a text. What gets stored is cut from the raw
// tail, so " $P$G " gives "$P$G " with its last blank kept. A nonempty trimmed copy also proves
// that the tail has at least one character for substr(1) to skip.
void cmd_prompt(const std::string& tail) {
    const std::string arg = trim(tail);
    // The text as typed after the one delimiter that follows PROMPT.
    set_variable("PROMPT=" + (arg.empty() ? std::string() : tail.substr(1)));
}

// ON or OFF as a switch's argument: 1, 0, or -1 for anything else.
int on_off(const std::string& arg) {
    // Trimming and upper case let " on " count as ON. The whole argument has to match, so "ON AIR"
    // gives -1.
    const std::string a = upper(trim(arg));
    return a == "ON" ? 1 : a == "OFF" ? 0 : -1;
}

// The order of the tests decides the meaning: a blank tail shows the state, ON or OFF sets it, and
// what remains is a message. "ECHO." comes from run_command with the tail ".", which is neither
// blank nor a switch, so it prints an empty line.
void cmd_echo(Shell& shell, const std::string& tail) {
    if (trim(tail).empty()) {
        dos::printf("ECHO is %s\n", shell.echo ? "on" : "off");
        return;
    }
    // Zero is a valid answer (OFF), so the test is for 0 or more and not for a nonzero value. With
    // -1 control falls through to the message.
    if (const int v = on_off(tail); v >= 0) {
        shell.echo = v == 1;
        return;
    }
    // The tail is not blank here, so it has a first character to drop. Further blanks are part of
    // the message: "  hi" prints " hi".
    dos::printf("%s\n", tail.substr(1).c_str()); // the delimiter after ECHO is not echoed
}

// The setting is read from and written to the DOS layer, not kept in the Shell as the echo state
// is.
void cmd_break(const std::string& tail) {
    if (trim(tail).empty()) {
        dos::printf("BREAK is %s\n", dos::getcbrk() ? "on" : "off");
        return;
    }
    // The 1 or 0 from on_off is passed to setcbrk as it stands; -1 must be caught first, as it is
    // no setting.
    const int v = on_off(tail);
    if (v < 0)
        dos::printf("Must specify ON or OFF\n");
    else
        dos::setcbrk(v);
}

void cmd_verify(const std::string& tail) {
    // Being static, the setting lasts from one VERIFY to the next within this process.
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
    // Ctrl-C arrives as the character code 3. Besides showing ^C, it is recorded through
    // note_break, so that it does not pass for an ordinary key; other keys just end the wait.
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
    // Settled once, before any text is read. Without a source of keys the text runs through with
    // no pause, where read_key would have nothing to wait for.
    const bool keys = m.key_source_alive() || !m.keyboard.empty();
    char buf[1024];
    int rows = 0;
    // fgets stores at most 1023 characters and a terminating zero, and keeps the newline, which is
    // how the end of a line is recognised below.
    while (dos::fgets(buf, sizeof buf, dos::stdin)) {
        dos::printf("%s", buf);
        const std::size_t n = std::strlen(buf);
        const bool whole = n > 0 && buf[n - 1] == '\n';
        // Counts screen rows, not lines. n includes the newline, so 79 characters give 79 / 80 + 1
        // = 1 row, 80 give 2 because the cursor has already wrapped, and 200 give 3.
        rows += whole ? static_cast<int>((n - 1) / kColumns) + 1 : 0;
        // The test is >= because one long line can add several rows and carry the count past 24
        // without meeting it.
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
    // The register has to be selected before each access to the data port, as 71h acts on
    // whichever register was last written to 70h.
    dos::outportb(0x70, reg);
    const std::uint8_t v = dos::inportb(0x71);
    // Each half of the byte is one decimal digit: 0x59 gives 5 * 10 + 9 = 59.
    return static_cast<std::uint8_t>((v >> 4) * 10 + (v & 15));
}
// The reverse of cmos: 59 becomes 5 << 4 | 9 = 0x59. One byte holds two digits, so value must lie
// in 0 to 99; this is why a year is written in two parts.
void set_cmos(std::uint8_t reg, int value) {
    dos::outportb(0x70, reg);
    dos::outportb(0x71, static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10)));
}

// Indexed by day_of_week, so 0 has to stay Sunday.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace

// Reads the clock registers into a tm with the C library's bases, months from 0 and years from
// 1900. Callers that show or compare a date must add these back, as cmd_date does. The fields not
// set here stay zero.
std::tm clock_time() {
    std::tm t{};
    t.tm_sec = cmos(0x00);
    t.tm_min = cmos(0x02);
    t.tm_hour = cmos(0x04);
    t.tm_mday = cmos(0x07);
    t.tm_mon = cmos(0x08) - 1;
    // Century and year sit in separate registers: 20 and 24 give 20 * 100 + 24 - 1900 = 124, which
    // stands for 2024.
    t.tm_year = cmos(0x32) * 100 + cmos(0x09) - 1900;
    // The weekday is worked out from the date just read and not taken from the clock's own weekday
    // register, so it agrees with the date even if that register does not.
    t.tm_wday = day_of_week({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday});
    return t;
}

namespace {

// DATE and TIME: with an argument, set the clock from it; without one,
// show the clock and ask. An empty answer leaves the clock as it is.
template <typename Value, typename Show, typename Set>
void clock_command(const std::string& tail, const char* ask, const char* invalid,
                   std::optional<Value> (*parse)(std::string_view), Show show, Set set) {
    // A valid argument sets the clock and returns without showing or asking anything. An invalid
    // one gets the message and then joins the same question loop as an empty one, but without the
    // current value being shown.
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
        // The loop ends on a failed read as well as on a blank answer; otherwise input that has
        // run out would repeat the question forever.
        if (!read_line(answer) || trim(answer).empty()) return;
        if (const auto v = parse(answer)) {
            set(*v);
            return;
        }
        // A wrong answer changes nothing and the question is put again, until an answer is valid
        // or empty.
        dos::printf("%s\n", invalid);
    }
}

void cmd_date(const std::string& tail) {
    clock_command<Date>(
        tail, "Enter new date (mm-dd-yy): ", "Invalid date", parse_date,
        [] {
            const std::tm now = clock_time();
            // Turns the tm back to full years and months from 1, which Date uses: tm_year 124 and
            // tm_mon 0 become January 2024.
            const Date d{now.tm_year + 1900, now.tm_mon + 1, now.tm_mday};
            dos::printf("Current date is %s %02d-%02d-%04d\n", kDays[day_of_week(d)], d.month,
                        d.day, d.year);
        },
        [](const Date& d) {
            set_cmos(0x07, 1); // each field is set alone: no day may overflow its month meanwhile
            // 1999 is written as 19 here and 99 in the next register, since set_cmos has room for
            // two digits only.
            set_cmos(0x32, d.year / 100);
            set_cmos(0x09, d.year % 100);
            set_cmos(0x08, d.month);
            // The real day goes in once its year and month are in place: February 29 exists only
            // after a leap year has been set.
            set_cmos(0x07, d.day);
            // day_of_week counts from 0 for Sunday and this register from 1, so Sunday is stored
            // as 1 and Saturday as 7.
            set_cmos(0x06, day_of_week(d) + 1);
        });
}

void cmd_time(const std::string& tail) {
    clock_command<Time>(
        tail, "Enter new time: ", "Invalid time", parse_time,
        [] {
            const std::tm now = clock_time();
            const int h = now.tm_hour;
            // Twelve-hour form: hour 0 shows as 12 with 'a', 12 as 12 with 'p', and 13 as 1 with
            // 'p'. The registers read give whole seconds, so the hundredths are printed as a
            // constant 0.
            dos::printf("Current time is %2d:%02d:%02d.%02d%c\n", h % 12 == 0 ? 12 : h % 12,
                        now.tm_min, now.tm_sec, 0, h < 12 ? 'a' : 'p');
        },
        [](const Time& t) {
            // The hour is written in 24-hour form, as clock_time reads it back and cmd_time's
            // display expects it.
            set_cmos(0x04, t.hour);
            set_cmos(0x02, t.minute);
            set_cmos(0x00, t.second);
        });
}

} // namespace

namespace {

// How a command takes its tail. text: as it was typed, read by the command
// itself (help only for a tail of "/?"); own: words and switches that the
// command reads itself (help when "/?" is among them); words: names that
// the one parser of every command counts and whose switches it checks.
enum class Takes { text, own, words };

// One row of the table that run_internal searches. A command without a second name leaves names[1]
// empty. The counts and switches are read only for Takes::words, so the other rows fill them with
// 0 and "". The functions are lambdas without captures, which lets them become plain pointers in a
// constexpr table; state they need comes in through the Shell.
struct Command {
    std::string_view names[2]; // its name, and the other name it goes by
    Takes takes;
    int least, most;           // words: how many names it takes
    std::string_view switches; // words: the letters of the switches it knows
    std::string_view help;     // what /? shows
    void (*run)(Shell&, const std::string& tail, const Words& words);
};

// Every internal command, once.
constexpr Command kCommands[] = {
    {{"BREAK"},
     Takes::text,
     0,
     0,
     "",
     "Shows or sets whether DOS looks for Ctrl-C at every call, not only at\n"
     "those that read or write the console.\n\n"
     "BREAK [ON | OFF]\n",
     [](Shell&, const std::string& t, const Words&) { cmd_break(t); }},
    {{"CALL"},
     Takes::text,
     0,
     0,
     "",
     "Runs a batch file from another, which goes on when it ends.\n\n"
     "CALL [drive:][path]filename [batch-parameters]\n",
     [](Shell& s, const std::string& t, const Words&) { cmd_call(s, t); }},
    {{"CD", "CHDIR"},
     Takes::words,
     0,
     1,
     "",
     "Shows the current directory, or changes it.\n\n"
     "CD [drive:][path]\n"
     "CHDIR [drive:][path]\n"
     "CD..\n\n"
     "  ..   the directory above\n"
     "CD drive: shows that drive's current directory.\n",
     [](Shell&, const std::string&, const Words& w) { cmd_cd(w); }},
    {{"CLS"},
     Takes::text,
     0,
     0,
     "",
     "Clears the screen.\n\nCLS\n",
     [](Shell&, const std::string&, const Words&) { dos::clrscr(); }},
    {{"COPY"},
     Takes::own,
     0,
     0,
     "",
     "Copies files, or joins them into one.\n\n"
     "COPY [/A | /B] source [/A | /B] [+ source [/A | /B] [+ ...]] [destination [/A | /B]] "
     "[/V]\n\n"
     "  source       the file or files to copy; a wildcard, a directory or a + list\n"
     "               into one file joins them\n"
     "  /A           a text file: up to its Ctrl-Z (a destination gets one)\n"
     "  /B           a binary file: every byte\n"
     "  destination  the directory or file name of the copies\n"
     "  /V           check the copies (accepted; writes are not read back)\n",
     [](Shell&, const std::string& t, const Words&) { cmd_copy(t); }},
    {{"DATE"},
     Takes::text,
     0,
     0,
     "",
     "Shows the date, or sets it.\n\n"
     "DATE [date]\n\n"
     "Without a date, it shows the date and asks for a new one; Enter keeps it.\n",
     [](Shell&, const std::string& t, const Words&) { cmd_date(t); }},
    {{"DEL", "ERASE"},
     Takes::words,
     1,
     1,
     "P",
     "Deletes files.\n\n"
     "DEL [drive:][path]filename [/P]\n"
     "ERASE [drive:][path]filename [/P]\n\n"
     "  filename  the file or files (wildcards) to delete\n"
     "  /P        ask before each file\n",
     [](Shell&, const std::string&, const Words& w) { cmd_del(w); }},
    {{"DIR"},
     Takes::own,
     0,
     0,
     "",
     "Lists the files and directories of a directory.\n\n"
     "DIR [drive:][path][filename] [/P] [/W] [/A[[:]attributes]] [/O[[:]order]] [/S] [/B] "
     "[/L]\n\n"
     "  /P   pause after each screenful\n"
     "  /W   five names to a line\n"
     "  /A   the entries with attributes (D directories, R read-only, H hidden,\n"
     "       S system, A archive; - before one: without it); alone, every entry\n"
     "  /O   sorted by N name, E extension, D date and time, S size, G\n"
     "       directories first (- before one: the other way round)\n"
     "  /S   the subdirectories too\n"
     "  /B   the names alone\n"
     "  /L   in lower case\n"
     "Switches may also be set in DIRCMD; /-W and the like take one back.\n",
     [](Shell&, const std::string& t, const Words&) { cmd_dir(t); }},
    {{"ECHO"},
     Takes::text,
     0,
     0,
     "",
     "Shows a message, or sets whether commands are shown as they run.\n\n"
     "ECHO [ON | OFF]\n"
     "ECHO [message]\n",
     [](Shell& s, const std::string& t, const Words&) { cmd_echo(s, t); }},
    {{"EXIT"},
     Takes::text,
     0,
     0,
     "",
     "Leaves the command interpreter.\n\nEXIT\n",
     [](Shell& s, const std::string&, const Words&) { s.exiting = true; }},
    {{"FOR"},
     Takes::text,
     0,
     0,
     "",
     "Runs a command for each of a set of names.\n\n"
     "FOR %variable IN (set) DO command\n\n"
     "  set      names and wildcards (each file they match)\n"
     "  command  the command, with %variable for each name\n"
     "In a batch file the variable is written %%variable.\n",
     [](Shell& s, const std::string& t, const Words&) { cmd_for(s, t); }},
    {{"GOTO"},
     Takes::text,
     0,
     0,
     "",
     "Goes on with the line after a label of the batch file.\n\n"
     "GOTO label\n\n"
     "A label is a line :label; eight characters of it count.\n",
     [](Shell& s, const std::string& t, const Words&) { cmd_goto(s, t); }},
    {{"IF"},
     Takes::text,
     0,
     0,
     "",
     "Runs a command when a condition holds.\n\n"
     "IF [NOT] ERRORLEVEL number command\n"
     "IF [NOT] string1==string2 command\n"
     "IF [NOT] EXIST filename command\n\n"
     "  ERRORLEVEL number  the last program's exit code is number or more\n"
     "  string1==string2   the two texts are the same\n"
     "  EXIST filename     the file is there\n",
     [](Shell& s, const std::string& t, const Words&) { cmd_if(s, t); }},
    {{"MD", "MKDIR"},
     Takes::words,
     1,
     1,
     "",
     "Makes a directory.\n\nMD [drive:]path\nMKDIR [drive:]path\n",
     [](Shell&, const std::string&, const Words& w) { cmd_md(w); }},
    {{"MORE"},
     Takes::text,
     0,
     0,
     "",
     "Shows its input a screenful at a time.\n\n"
     "MORE < [drive:][path]filename\n"
     "command | MORE\n",
     [](Shell&, const std::string&, const Words&) { cmd_more(); }},
    {{"PATH"},
     Takes::text,
     0,
     0,
     "",
     "Shows or sets the directories searched for programs and batch files.\n\n"
     "PATH [[drive:]path[;...]]\n"
     "PATH ;\n\n"
     "PATH ; empties it; PATH alone shows it.\n",
     [](Shell&, const std::string& t, const Words&) { cmd_path(t); }},
    {{"PAUSE"},
     Takes::text,
     0,
     0,
     "",
     "Waits for a key, with the message \"Press any key to continue . . .\".\n\nPAUSE\n",
     [](Shell&, const std::string&, const Words&) { cmd_pause(); }},
    {{"PROMPT"},
     Takes::text,
     0,
     0,
     "",
     "Sets the prompt of the command interpreter.\n\n"
     "PROMPT [text]\n\n"
     "  $P drive and directory   $N drive   $G >   $L <   $B |   $Q =   $$ $\n"
     "  $T time   $D date   $V version   $H backspace   $E escape   $_ new line\n"
     "PROMPT alone gives back $P$G.\n",
     [](Shell&, const std::string& t, const Words&) { cmd_prompt(t); }},
    {{"RD", "RMDIR"},
     Takes::words,
     1,
     1,
     "",
     "Removes an empty directory.\n\nRD [drive:]path\nRMDIR [drive:]path\n",
     [](Shell&, const std::string&, const Words& w) { cmd_rd(w); }},
    {{"REM"},
     Takes::text,
     0,
     0,
     "",
     "A remark in a batch file: nothing is done.\n\nREM [text]\n",
     [](Shell&, const std::string&, const Words&) {}},
    {{"REN", "RENAME"},
     Takes::words,
     2,
     2,
     "",
     "Renames a file or files.\n\n"
     "REN [drive:][path]filename1 filename2\n"
     "RENAME [drive:][path]filename1 filename2\n\n"
     "The new name stays in the same directory; wildcards in it keep the\n"
     "characters of the old name.\n",
     [](Shell&, const std::string&, const Words& w) { cmd_ren(w); }},
    {{"SET"},
     Takes::text,
     0,
     0,
     "",
     "Shows, sets or removes environment variables.\n\n"
     "SET [variable=[text]]\n\n"
     "The name is all that stands before '=', the text all that follows it;\n"
     "without a text the variable is removed. SET alone shows them all.\n",
     [](Shell&, const std::string& t, const Words&) { cmd_set(t); }},
    {{"SHIFT"},
     Takes::text,
     0,
     0,
     "",
     "Moves the parameters of a batch file down by one: %1 becomes %0.\n\nSHIFT\n",
     [](Shell& s, const std::string&, const Words&) { cmd_shift(s); }},
    {{"TIME"},
     Takes::text,
     0,
     0,
     "",
     "Shows the time, or sets it.\n\n"
     "TIME [hours:[minutes[:seconds[.hundredths]]][A|P]]\n\n"
     "Without a time, it shows the time and asks for a new one; Enter keeps it.\n",
     [](Shell&, const std::string& t, const Words&) { cmd_time(t); }},
    {{"TYPE"},
     Takes::words,
     1,
     1,
     "",
     "Shows what a text file holds.\n\nTYPE [drive:][path]filename\n",
     [](Shell&, const std::string&, const Words& w) { cmd_type(w); }},
    {{"VER"},
     Takes::text,
     0,
     0,
     "",
     "Shows the version of DOS.\n\nVER\n",
     [](Shell&, const std::string&, const Words&) {
         dos::printf("\nHostPC DOS Version %s\n\n", kVersion);
     }},
    {{"VERIFY"},
     Takes::text,
     0,
     0,
     "",
     "Shows or sets whether DOS is to check what it writes.\n\nVERIFY [ON | OFF]\n",
     [](Shell&, const std::string& t, const Words&) { cmd_verify(t); }},
    {{"VOL"},
     Takes::words,
     0,
     1,
     "",
     "Shows the label of a drive's volume.\n\nVOL [drive:]\n",
     [](Shell&, const std::string&, const Words& w) { cmd_vol(w); }},
};

// The one parser of every command's names and switches: false, with
// DOS's message, for a switch the command does not know or a count of
// names it does not take.
bool parameters_fit(const Command& c, const Words& w) {
    // A switch is accepted only as a single letter listed for the command: DEL lists "P", so "P"
    // passes and "PX" is refused. The length is tested first, so sw[0] is read only when there is
    // one.
    for (const std::string& sw : w.switches)
        if (sw.size() != 1 || c.switches.find(sw[0]) == std::string_view::npos) {
            dos::printf("Invalid switch - /%s\n", sw.c_str());
            return false;
        }
    if (static_cast<int>(w.args.size()) < c.least) {
        dos::printf("Required parameter missing\n");
        return false;
    }
    if (static_cast<int>(w.args.size()) > c.most) {
        // Counting from 0, the element at index most is the first one too many: with most = 1 and
        // the names A and B, the message shows B. The test above guarantees that it exists.
        dos::printf("Too many parameters - %s\n", w.args[static_cast<std::size_t>(c.most)].c_str());
        return false;
    }
    return true;
}

// For a text command the whole tail must be "/?", so "ECHO what is /?" is still echoed. For the
// others "?" may stand among further switches, as in "DIR /W /?".
bool help_asked(const Command& c, const std::string& tail, const Words& w) {
    if (c.takes == Takes::text) return trim(tail) == "/?";
    return std::find(w.switches.begin(), w.switches.end(), "?") != w.switches.end();
}

} // namespace

// Expects the name in upper case, as run_command passes it, because the comparison is exact. It
// must not be empty either: an empty name would equal the unused second name of the first row.
bool run_internal(Shell& shell, const std::string& name, const std::string& tail) {
    for (const Command& c : kCommands) {
        if (c.names[0] != name && c.names[1] != name) continue;
        // A text command's tail is left unsplit and its Words stay empty, so its function has to
        // work from the tail.
        const Words w = c.takes == Takes::text ? Words{} : split_switches(tail);
        // Help is looked for before the parameters are checked. "DEL /?" has no file name and "?"
        // is not among DEL's switches, so the check would refuse it.
        if (help_asked(c, tail, w))
            dos::printf("%.*s", static_cast<int>(c.help.size()), c.help.data());
        else if (c.takes != Takes::words || parameters_fit(c, w))
            c.run(shell, tail, w);
        // True means that the name was an internal command, not that it succeeded. It is returned
        // after help or refused parameters too, so that run_command does not go on to look for a
        // program of that name.
        return true;
    }
    // No row matched, and run_command goes on to search for a batch file or program.
    return false;
}

} // namespace hostcmd
