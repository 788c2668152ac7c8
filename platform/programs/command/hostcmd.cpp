// hostcmd: the DOS command interpreter. "/c COMMAND" runs one command line
// and ends; without it, a prompt (PROMPT, with its $ codes) reads command
// lines. A line is a pipeline of commands with their redirections; each
// command is internal, a batch file or a program found along PATH, whose
// command tail is split on blanks and tabs as DOS splits it. Every name
// goes through the drive map, and no host shell ever sees a command.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "archiver.h"
#include "dos/command_line.h"
#include "dos/dir.h"
#include "dos/stdio.h"
#include "parser.h"
#include "runtime/children.h"
#include "runtime/machine.h"
#include "runtime/starter.h"
#include "shell.h"

namespace hostcmd {
namespace {

// The suite's own programs that the interpreter carries built in. When the
// last command of a /c line resolves to a file that is one of them (it
// carries the program's mark, an ELF note in its first page), the
// interpreter runs it in its own process instead of loading the file: the
// same code, output, exit level and state, one program start fewer for
// every archive UPDATE brings up to date. Any other file of that name (a
// user's own pkzip) is run as a program.
struct BuiltIn {
    std::string_view mark;
    int (*run)(const std::vector<std::string>& args);
};
constexpr BuiltIn kBuiltIns[] = {{pkzip::kProgramMark, pkzip::run}};

const BuiltIn* built_in(const std::string& host_path) {
    for (const BuiltIn& b : kBuiltIns)
        if (hostpc::process::carries_mark(host_path, b.mark)) return &b;
    return nullptr;
}

bool starts_with_word(const std::string& name, const char* word) {
    const std::size_t n = std::strlen(word);
    return name.size() > n && upper(name.substr(0, n)) == word &&
           (name[n] == '.' || name[n] == '\\');
}

bool is_batch_file(const std::string& name) {
    return name.size() > 4 && upper(name.substr(name.size() - 4)) == ".BAT";
}

} // namespace

void run_command(Shell& shell, std::string_view text, bool last) {
    auto cmd = hostpc::cmdline::parse(text);
    if (!cmd.name.empty() && cmd.name[0] == '@') { // echo off for this line, as in a batch file
        cmd = hostpc::cmdline::parse(std::string_view(text).substr(text.find('@') + 1));
    }
    if (cmd.name.empty() || cmd.name[0] == ':') return; // a blank line or a label
    // CD.. and MD\X are CD and MD with an argument, as COMMAND.COM reads them.
    for (const char* word : {"CHDIR", "CD", "MKDIR", "MD", "RMDIR", "RD", "DIR", "ECHO"})
        if (starts_with_word(cmd.name, word)) {
            cmd.tail = cmd.name.substr(std::strlen(word)) + cmd.tail;
            cmd.name = word;
            break;
        }
    const std::string name = upper(cmd.name);
    if (name.size() == 2 && name[1] == ':' && trim(cmd.tail).empty()) {
        if (dos::_chdrive(name[0] - 'A' + 1) != 0) dos::printf("Invalid drive specification\n");
        return;
    }
    if (run_internal(shell, name, cmd.tail)) return;
    const auto program = hostpc::process::find_program(cmd.name, true);
    if (!program) {
        dos::printf("Bad command or file name\n");
        return;
    }
    if (is_batch_file(program->name)) {
        std::vector<std::string> params{cmd.name};
        for (std::string& p : split_parameters(cmd.tail))
            params.push_back(std::move(p));
        start_batch(shell, *program, std::move(params), false);
        return;
    }
    std::vector<std::string> args{program->name};
    for (std::string& a : hostpc::cmdline::split(cmd.tail))
        args.push_back(std::move(a));
    if (last) {
        if (const BuiltIn* b = built_in(program->host_path))
            std::exit(b->run(std::vector<std::string>(args.begin() + 1, args.end())));
        hostpc::process::replace_process(*program, args);
        // The machine has ended.
        std::fputs(errno == ENOMEM ? kInsufficientMemory : "Bad command or file name\n", ::stdout);
        std::exit(1);
    }
    const int rc = hostpc::process::run(*program, args);
    if (rc < 0)
        dos::printf("%s", errno == ENOMEM ? kInsufficientMemory : "Bad command or file name\n");
    else
        shell.errorlevel = rc & 0xFF;
}

void run_line(Shell& shell, std::string_view line, bool last) {
    const Pipeline pipeline = parse_pipeline(line);
    if (pipeline.syntax_error) {
        dos::printf("Syntax error\n");
        return;
    }
    const std::size_t n = pipeline.stages.size();
    int from_pipe = -1; // the output of the command before, to be read
    for (std::size_t k = 0; k < n && !shell.exiting; ++k) {
        const Stage& stage = pipeline.stages[k];
        Redirection redirection(shell);
        int to_pipe = -1;
        if (k + 1 < n && (to_pipe = pipe_file()) < 0) {
            dos::printf("Intermediate file error during pipe\n");
            break;
        }
        bool ok = true;
        if (!stage.input.empty())
            ok = redirection.input_from(stage.input);
        else if (from_pipe >= 0)
            ok = redirection.handle_to(0, from_pipe);
        if (ok && !stage.output.empty())
            ok = redirection.output_to(stage.output, stage.append);
        else if (ok && to_pipe >= 0)
            ok = redirection.handle_to(1, to_pipe);
        if (from_pipe >= 0) ::close(from_pipe);
        from_pipe = -1;
        if (!ok) {
            if (to_pipe >= 0) ::close(to_pipe);
            break;
        }
        // Only a command alone on its line may take the process over.
        run_command(shell, stage.text, last && n == 1);
        redirection.restore();
        if (to_pipe >= 0) {
            ::lseek(to_pipe, 0, SEEK_SET);
            from_pipe = to_pipe;
        }
    }
    if (from_pipe >= 0) ::close(from_pipe);
}

} // namespace hostcmd

int main(int argc, char* argv[]) {
    // A program that starts the interpreter again and again (UPDATE, once
    // an archive) has it forked from one already loaded.
    hostpc::process::serve_starts(argc, argv);
    hostpc::machine(); // the DOS state the parent handed over
    hostcmd::Shell shell;
    for (int i = 1; i < argc; ++i) {
        if ((argv[i][0] == '/' || argv[i][0] == '-') && (argv[i][1] | 0x20) == 'c' &&
            argv[i][2] == '\0') {
            // The rest of the line is the one command line to run.
            std::string line;
            for (int j = i + 1; j < argc; ++j)
                line += std::string(j > i + 1 ? " " : "") + argv[j];
            hostcmd::run_line(shell, line, true);
            return shell.errorlevel;
        }
    }
    std::string line;
    while (!shell.exiting) {
        hostcmd::catch_breaks();
        const std::string prompt = shell.echo ? hostcmd::prompt_text() : "";
        dos::printf("%s", prompt.c_str());
        dos::fflush(dos::stdout);
        if (!hostcmd::read_line(line, shell.echo, &shell.editing, prompt)) break;
        hostcmd::run_line(shell, line);
    }
    return 0;
}
