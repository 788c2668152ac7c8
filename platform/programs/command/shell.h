// The command interpreter's state and the parts it is made of: running a
// line (hostcmd.cpp), the internal commands (internal.cpp, files.cpp,
// dir.cpp), batch files (batch.cpp), redirections and pipes
// (redirect.cpp) and the console's lines and keys (console.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/children.h"
#include "runtime/standard_streams.h"

namespace hostcmd {

inline constexpr const char* kVersion = "5.00";
// The longest command line DOS keeps, typed or read from a batch file or
// standard input; the rest of a longer line is passed over.
inline constexpr std::size_t kMaxLine = 127;
// What the interpreter says when memory is short: a CALL nested too deep,
// or a program that cannot be loaded (DOS error 8).
inline constexpr const char* kInsufficientMemory = "Insufficient memory\n";

// A batch file being run. As DOS does, it is opened again for each line
// and read from where the last line ended, so that a line written into it
// meanwhile (by the batch file itself, or a file put in its place) is read.
struct BatchFrame {
    std::string file;                // its DOS name, with drive and directory
    std::uint32_t offset = 0;        // where its next line begins
    std::vector<std::string> params; // %0 is the batch file as named
    std::size_t shift = 0;           // parameters SHIFT has moved past
};

// What the prompt's line editing keeps from one line to the next: the
// template (the last line entered, which F1 to F5 work from) and the lines
// entered in this session (Up, Down and F7, as DOSKEY gives them).
struct LineEditing {
    std::string template_line;
    std::vector<std::string> history;
};

struct Shell {
    bool echo = true;
    int errorlevel = 0; // the exit code of the last program run
    bool exiting = false;
    bool in_for = false;
    std::vector<BatchFrame> batches; // CALL nests them
    // Standard handles this interpreter has redirected, innermost last.
    std::vector<hostpc::SavedHandle> redirections;
    LineEditing editing; // the prompt's
};

// Runs a line as typed or read from a batch file (parameters expanded):
// its pipeline, redirections and commands. `last`: nothing follows it in
// this process (/c), so a program may take the process over.
void run_line(Shell& shell, std::string_view line, bool last = false);
// Runs one command without redirections: internal, batch file or program.
void run_command(Shell& shell, std::string_view text, bool last = false);

// internal.cpp: the internal command `name` (upper case) with its tail;
// false when there is none of that name.
bool run_internal(Shell& shell, const std::string& name, const std::string& tail);
// A command tail as its words and its switches (each "/X" without the
// '/', upper-cased; "A/B" is the word A and the switch B).
struct Words {
    std::vector<std::string> args;
    std::vector<std::string> switches;
};
Words split_switches(std::string_view tail);
// files.cpp and dir.cpp. COPY and DIR read their own tails; the others get
// their names and switches as the table of commands (internal.cpp) has
// checked them.
void cmd_copy(const std::string& tail);
void cmd_del(const Words& w);
void cmd_ren(const Words& w);
void cmd_md(const Words& w);
void cmd_rd(const Words& w);
void cmd_type(const Words& w);
void cmd_dir(const std::string& tail);
void cmd_vol(const Words& w);
// The drive and directory part of a name as typed: "C:\SUB\" of
// "C:\SUB\*.TXT", "" of "*.TXT".
std::string dir_part(std::string_view name);
std::string base_part(std::string_view name);
// The entries that a name or pattern matches (find first and next with
// attrib), in the order DOS lists them.
struct Match {
    std::string name; // as the find record gives it
    unsigned attrib = 0;
    std::uint32_t size = 0;
    std::uint16_t date = 0, time = 0;
};
std::vector<Match> find_matches(const std::string& pattern, unsigned attrib);
bool is_directory(const std::string& name);
// Whether a file (not a directory) matches name; C:\DIR\NUL stands for an
// existing directory, as IF EXIST takes it.
bool file_exists(const std::string& name);

// batch.cpp
// Runs a batch file found as program with the parameters args (args[0]
// its name as typed). With call, the batch file runs and the one that
// called it goes on afterwards; without, it takes the place of the batch
// file running (if any).
void start_batch(Shell& shell, const hostpc::process::Program& program,
                 std::vector<std::string> args, bool call);
void cmd_goto(Shell& shell, const std::string& tail);
void cmd_shift(Shell& shell);
void cmd_call(Shell& shell, const std::string& tail);
void cmd_if(Shell& shell, const std::string& tail);
void cmd_for(Shell& shell, const std::string& tail);
// A Ctrl-C read as a key (at PAUSE): a batch file running asks whether to end.
void note_break();
// At the prompt: a break never ends the interpreter. It is noted (a batch
// file running asks whether to end), and one noted before the next line is
// forgotten.
void catch_breaks();

// redirect.cpp: the standard handles of one command of a pipeline.
class Redirection {
  public:
    explicit Redirection(Shell& shell) : shell_(shell) {}
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;
    ~Redirection() { restore(); }
    // Standard input from the DOS file or device name; false, with DOS's
    // message written, when it cannot be opened.
    bool input_from(const std::string& name);
    // Standard output to the DOS file or device name (append: >>).
    bool output_to(const std::string& name, bool append);
    // Standard input or output from or to an open host file (a pipe's
    // temporary file).
    bool handle_to(int handle, int fd);
    void restore();

  private:
    bool handle_to(int handle, int fd, bool console);
    Shell& shell_;
    std::size_t count_ = 0; // the handles this one redirected
};
// A temporary file for a pipe, outside the drives and without a name: -1
// when none can be made.
int pipe_file();

// console.cpp
// One line from the keyboard when a key can come from one, otherwise from
// standard input. False at the end of the input. With editing, the keys of
// DOS's line template work on it (F1 or Right one character of the
// template, F2 x up to x, F3 the rest, F4 x skip to x, Del skip one, Ins
// insert, F5 the line as the new template, Esc start again), and those of
// DOSKEY (Up and Down through the session's lines, F7 to list them, after
// which prompt is shown again).
bool read_line(std::string& line, bool echo_script = false, LineEditing* editing = nullptr,
               std::string_view prompt = {});
// One byte of standard input, taken from the handle itself and never read
// ahead, so that a program started next reads what follows (as a program
// started from a script on standard input reads the script's next lines);
// -1 at its end.
int input_byte();
// One key (as DOS function 08h gives it), or -1 when no key can come.
int read_key();
// Asks question and reads Y or N; true for Y. At the end of the input,
// when no answer can come, the answer is at_end.
bool ask_yes_no(const char* question, bool at_end = false);
// The machine's date and time, from the CMOS clock (internal.cpp).
std::tm clock_time();
// The prompt of PROMPT (default $p$g), filled in; $t and $d from the clock.
std::string prompt_text();
std::string current_dir();
std::string upper(std::string s);
std::string trim(std::string_view s);

} // namespace hostcmd
