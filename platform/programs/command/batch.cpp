// Batch files: their lines run one after the other with %0-%9 and %NAME%
// replaced, echoed with the prompt while ECHO is on (not a line starting
// with @), labels for GOTO, SHIFT, CALL, IF and FOR, and Ctrl-C between
// lines asking whether to end them.
#include <csignal>
#include <cstdint>
#include <span>

#include "dos/command_line.h"
#include "dos/dir.h"
#include "dos/signal.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "parser.h"
#include "runtime/break.h"
#include "runtime/machine.h"
#include "shell.h"

namespace hostcmd {
namespace {

// How deep CALLs nest before memory is said to be short, as it would be on DOS.
constexpr std::size_t kMaxNesting = 64;

// Set by a break (Ctrl-C, Ctrl-Break, the terminal's interrupt) that DOS
// reported at one of its calls; the handler stays in place for the next.
volatile bool g_break = false;
void on_break(int) {
    g_break = true;
    dos::signal(SIGINT, on_break);
}

enum class Read { line, end, missing };

// The line of the batch file that begins at offset, and offset moved past
// it. The file ends at its end or at a Ctrl-Z.
Read read_line_at(const std::string& file, std::uint32_t& offset, std::string& line) {
    line.clear();
    dos::FILE* f = dos::fopen(file.c_str(), "rb");
    if (!f) return Read::missing;
    if (offset > 0 && dos::fseek(f, static_cast<std::int32_t>(offset), SEEK_SET) != 0) {
        dos::fclose(f);
        return Read::end;
    }
    bool any = false;
    for (int c; (c = dos::fgetc(f)) != EOF && c != 0x1A;) {
        any = true;
        ++offset;
        if (c == '\n') break;
        if (line.size() < kMaxLine) line += static_cast<char>(c);
    }
    dos::fclose(f);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any ? Read::line : Read::end;
}

// The batch file's name as found, made to hold its drive and directory, so
// that a CD in the batch file does not lose it.
std::string full_name(const std::string& name) {
    if (name.empty() || name[0] == '/' || (name.size() > 1 && name[1] == ':')) return name;
    const std::string here = current_dir();
    if (name[0] == '\\') return here.substr(0, 2) + name;
    return here + (here.back() == '\\' ? "" : "\\") + name;
}

// The label a GOTO names or a ":label" line carries: its first word, in
// upper case, of which DOS compares eight characters.
std::string label_of(std::string_view text) {
    std::string s = trim(text);
    while (!s.empty() && s.front() == ':')
        s.erase(0, 1);
    const std::size_t end = s.find_first_of(" \t,;=");
    return upper(s.substr(0, std::min<std::size_t>(end, 8)));
}

void run_batch_line(Shell& shell, const std::string& raw) {
    // The blanks that lead a line go; those that end it stay (SET X=a  sets "a  ").
    const std::string text = raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size()));
    if (text.empty() || text.front() == ':') return; // a label
    BatchFrame& frame = shell.batches.back();
    const std::span<const std::string> params(frame.params);
    BatchContext context;
    context.params = params.subspan(std::min(frame.shift, params.size()));
    context.variable = [](std::string_view name) -> std::optional<std::string> {
        const char* v = dos::getenv(std::string(name).c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
    std::string line = expand_batch_line(text, context);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '@') {
        line.erase(0, first + 1);
    } else if (shell.echo) {
        dos::printf("\n%s%s\n", prompt_text().c_str(), line.c_str());
    }
    run_line(shell, line);
}

// Runs the batch files on the stack down to depth.
void run_batches(Shell& shell, std::size_t depth) {
    hostpc::Machine& m = hostpc::machine();
    const auto before = dos::signal(SIGINT, on_break);
    while (shell.batches.size() > depth && !shell.exiting) {
        m.poll(); // a key typed meanwhile reaches the keyboard buffer
        hostpc::check_break(m);
        if (g_break) {
            g_break = false;
            // With no answer to come (standard input at its end), the job
            // ends: a loop would otherwise never stop.
            if (ask_yes_no("Terminate batch job (Y/N)? ", true)) {
                shell.batches.clear(); // every batch file, the callers too
                break;
            }
        }
        BatchFrame& frame = shell.batches.back();
        std::string line;
        const Read r = read_line_at(frame.file, frame.offset, line);
        if (r != Read::line) {
            if (r == Read::missing) dos::printf("Batch file missing\n");
            shell.batches.pop_back();
            continue;
        }
        run_batch_line(shell, line);
    }
    dos::signal(SIGINT, before);
}

} // namespace

void note_break() {
    g_break = true;
}

void catch_breaks() {
    dos::signal(SIGINT, on_break);
    g_break = false;
}

void start_batch(Shell& shell, const hostpc::process::Program& program,
                 std::vector<std::string> args, bool call) {
    BatchFrame frame;
    frame.file = full_name(program.name);
    frame.params = std::move(args);
    if (!shell.batches.empty() && !call) {
        shell.batches.back() = std::move(frame); // the new file takes the old one's place
        return;
    }
    if (shell.batches.size() >= kMaxNesting) {
        dos::printf("%s", kInsufficientMemory);
        return;
    }
    const bool outermost = shell.batches.empty();
    const bool echo = shell.echo;
    if (outermost) shell.echo = true; // each batch file started at the prompt echoes
    const std::size_t depth = shell.batches.size();
    shell.batches.push_back(std::move(frame));
    run_batches(shell, depth);
    if (outermost) shell.echo = echo;
}

void cmd_goto(Shell& shell, const std::string& tail) {
    if (shell.batches.empty()) return;
    const std::string label = label_of(tail);
    BatchFrame& frame = shell.batches.back();
    // From the top of the file as it is now, to the first line of that label.
    std::uint32_t offset = 0;
    std::string line;
    for (Read r; (r = read_line_at(frame.file, offset, line)) == Read::line;) {
        const std::string text = trim(line);
        if (!text.empty() && text.front() == ':' && label_of(text) == label) {
            frame.offset = offset;
            return;
        }
    }
    dos::printf("Label not found\n");
    shell.batches.pop_back();
}

void cmd_shift(Shell& shell) {
    if (!shell.batches.empty()) ++shell.batches.back().shift;
}

void cmd_call(Shell& shell, const std::string& tail) {
    const auto cmd = hostpc::cmdline::parse(tail);
    if (cmd.name.empty()) return;
    const auto program = hostpc::process::find_program(cmd.name, true);
    const std::string& found = program ? program->name : cmd.name;
    if (program && found.size() > 4 && upper(found.substr(found.size() - 4)) == ".BAT") {
        std::vector<std::string> params{cmd.name};
        for (std::string& p : split_parameters(cmd.tail))
            params.push_back(std::move(p));
        start_batch(shell, *program, std::move(params), true);
        return;
    }
    run_command(shell, tail);
}

void cmd_if(Shell& shell, const std::string& tail) {
    const auto c = parse_if(tail);
    if (!c) {
        dos::printf("Syntax error\n");
        return;
    }
    bool holds = false;
    switch (c->kind) {
    case IfCommand::Kind::errorlevel:
        holds = shell.errorlevel >= c->level;
        break;
    case IfCommand::Kind::exist:
        holds = file_exists(c->left);
        break;
    case IfCommand::Kind::equal:
        holds = c->left == c->right;
        break;
    }
    if (holds != c->negate) run_command(shell, c->command);
}

void cmd_for(Shell& shell, const std::string& tail) {
    const auto c = parse_for(tail);
    if (!c) {
        dos::printf("Syntax error\n");
        return;
    }
    if (shell.in_for) {
        dos::printf("FOR cannot be nested\n");
        return;
    }
    shell.in_for = true;
    for (const std::string& item : c->set) {
        if (shell.exiting) break;
        if (!has_wildcards(item)) {
            run_command(shell, substitute_for(c->command, c->variable, item));
            continue;
        }
        // Each file the pattern matches, named with the pattern's drive and directory.
        const std::size_t cut = item.find_last_of("\\/:");
        const std::string dir = cut == std::string::npos ? "" : item.substr(0, cut + 1);
        std::vector<std::string> names;
        dos::ffblk ff;
        for (int done = dos::findfirst(item.c_str(), &ff, 0); done == 0; done = dos::findnext(&ff))
            names.push_back(dir + ff.ff_name);
        for (const std::string& name : names)
            run_command(shell, substitute_for(c->command, c->variable, name));
    }
    shell.in_for = false;
}

} // namespace hostcmd
