// hostcmd: the DOS command interpreter. "/c COMMAND" runs one command and
// ends; without it, a prompt (PROMPT, with its $ codes) that takes the
// internal commands EXIT, CD/CHDIR, drive changes (D:), SET, CLS, ECHO,
// DIR, PATH, VER and TYPE, and runs every other command as a program found
// along PATH, its command tail split on blanks and tabs as DOS splits it.
// No host shell ever sees a command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "archiver.h"
#include "dos/children.h"
#include "dos/command_line.h"
#include "dos/conio.h"
#include "dos/dir.h"
#include "dos/env.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "runtime/machine.h"

namespace {

constexpr const char* kVersion = "5.00";

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

std::string current_dir() {
    char buf[dos::MAXPATH];
    if (!dos::getcwd(buf, sizeof buf)) return "?:\\";
    return buf;
}

void show_prompt() {
    const char* prompt = dos::getenv("PROMPT");
    hostpc::cmdline::PromptContext ctx;
    ctx.cwd = current_dir();
    ctx.version = kVersion;
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &ctx.now);
    dos::printf("%s", hostpc::cmdline::expand_prompt(prompt ? prompt : "$p$g", ctx).c_str());
    dos::fflush(dos::stdout);
}

// One line from the keyboard (echoed, Backspace edits, Enter ends) when a
// keyboard can deliver; otherwise from standard input. False at its end.
bool read_line(std::string& line) {
    line.clear();
    hostpc::Machine& m = hostpc::machine();
    if (!m.key_source_alive() && m.keyboard.empty()) {
        char buf[256];
        if (!dos::fgets(buf, sizeof buf, dos::stdin)) return false;
        line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!isatty(0)) dos::printf("%s\n", line.c_str()); // a script's lines show as typed
        return true;
    }
    for (;;) {
        const int c = dos::getch();
        if (c == '\r' || c == '\n') {
            dos::printf("\n");
            return true;
        }
        if (c == 0) {
            dos::getch(); // an extended key: not part of a line
        } else if (c == '\b') {
            if (!line.empty()) {
                line.pop_back();
                dos::printf("\b \b");
            }
        } else if (c == 27) {
            dos::printf("\\\n");
            line.clear();
        } else if (c >= 0x20 && line.size() < 127) {
            line += static_cast<char>(c);
            dos::putchar(c);
        }
    }
}

void cmd_cd(const std::string& arg) {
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

void cmd_set(const std::string& arg) {
    if (arg.empty()) {
        for (const std::string& s : hostpc::dosenv::settings())
            dos::printf("%s\n", s.c_str());
        return;
    }
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        dos::printf("Syntax error\n");
        return;
    }
    dos::putenv((upper(trim(arg.substr(0, eq))) + "=" + arg.substr(eq + 1)).c_str());
}

void cmd_path(const std::string& raw) {
    std::string arg = trim(raw);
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
    dos::putenv(("PATH=" + upper(arg)).c_str());
}

void cmd_echo(const std::string& tail) {
    if (tail.empty()) {
        dos::printf("ECHO is on\n");
        return;
    }
    dos::printf("%s\n", tail.substr(1).c_str()); // the delimiter after ECHO is not echoed
}

void cmd_type(const std::string& arg) {
    if (arg.empty()) {
        dos::printf("Required parameter missing\n");
        return;
    }
    dos::FILE* f = dos::fopen(arg.c_str(), "rb");
    if (!f) {
        dos::printf("File not found - %s\n", arg.c_str());
        return;
    }
    char buf[4096];
    std::size_t n;
    while ((n = dos::fread(buf, 1, sizeof buf, f)) > 0) {
        const char* end = static_cast<const char*>(std::memchr(buf, 0x1A, n)); // Ctrl-Z ends a text
        dos::fwrite(buf, 1, end ? static_cast<std::size_t>(end - buf) : n, dos::stdout);
        if (end) break;
    }
    dos::fclose(f);
}

void cmd_dir(const std::string& arg) {
    std::string pattern = arg.empty() ? "*.*" : arg;
    if (pattern.back() == '\\' || pattern.back() == ':') pattern += "*.*";
    dos::printf("\n Directory of %s\n\n", current_dir().c_str());
    dos::ffblk ff;
    int files = 0;
    std::uint32_t bytes = 0;
    for (int done =
             dos::findfirst(pattern.c_str(), &ff, dos::FA_DIREC | dos::FA_RDONLY | dos::FA_ARCH);
         done == 0; done = dos::findnext(&ff)) {
        std::string name = ff.ff_name, ext;
        if (const auto dot = name.find('.'); dot != std::string::npos && dot > 0) {
            ext = name.substr(dot + 1);
            name.resize(dot);
        }
        const unsigned d = ff.ff_fdate, t = ff.ff_ftime;
        char size[16];
        if (ff.ff_attrib & dos::FA_DIREC)
            std::strcpy(size, "<DIR>    ");
        else
            dos::sprintf(size, "%9lu", static_cast<unsigned long>(ff.ff_fsize));
        dos::printf("%-8s %-3s %s %02u-%02u-%02u  %2u:%02u\n", name.c_str(), ext.c_str(), size,
                    (d >> 5) & 15, d & 31, ((d >> 9) + 80) % 100, t >> 11, (t >> 5) & 63);
        ++files;
        if (!(ff.ff_attrib & dos::FA_DIREC)) bytes += ff.ff_fsize;
    }
    if (files == 0)
        dos::printf("File not found\n");
    else
        dos::printf("%9d file(s) %10lu bytes\n", files, static_cast<unsigned long>(bytes));
}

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
    const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    char head[4096];
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n <= 0) return nullptr;
    const std::string_view text(head, static_cast<std::size_t>(n));
    if (!text.starts_with("\x7f"
                          "ELF"))
        return nullptr;
    for (const BuiltIn& b : kBuiltIns)
        if (text.find(std::string_view(b.mark.data(), b.mark.size() + 1)) != text.npos) return &b;
    return nullptr;
}

bool starts_with_word(const std::string& name, const char* word) {
    const std::size_t n = std::strlen(word);
    return name.size() > n && upper(name.substr(0, n)) == word &&
           (name[n] == '.' || name[n] == '\\');
}

// Runs one command line; false when it was EXIT. `last`: nothing follows
// it in this process (/c), so an external program takes the process over.
bool execute(const std::string& line, bool last = false) {
    auto cmd = hostpc::cmdline::parse(line);
    if (cmd.name.empty()) return true;
    // CD.. and CD\ are CD with an argument, as COMMAND.COM reads them.
    for (const char* word : {"CHDIR", "CD", "ECHO"})
        if (starts_with_word(cmd.name, word)) {
            cmd.tail = cmd.name.substr(std::strlen(word)) + cmd.tail;
            cmd.name = word;
            break;
        }
    const std::string name = upper(cmd.name);
    const std::string arg = trim(cmd.tail);
    if (name.size() == 2 && name[1] == ':' && arg.empty()) {
        if (dos::_chdrive(name[0] - 'A' + 1) != 0) dos::printf("Invalid drive specification\n");
        return true;
    }
    if (name == "EXIT") return false;
    if (name == "CD" || name == "CHDIR")
        cmd_cd(arg);
    else if (name == "SET")
        cmd_set(arg);
    else if (name == "CLS")
        dos::clrscr();
    else if (name == "ECHO")
        cmd_echo(cmd.tail);
    else if (name == "DIR")
        cmd_dir(arg);
    else if (name == "PATH")
        cmd_path(cmd.tail);
    else if (name == "VER")
        dos::printf("\nHostPC DOS Version %s\n\n", kVersion);
    else if (name == "TYPE")
        cmd_type(arg);
    else {
        const auto program = hostpc::process::find_program(cmd.name);
        if (!program) {
            dos::printf("Bad command or file name\n");
            return true;
        }
        std::vector<std::string> args{program->name};
        for (std::string& a : hostpc::cmdline::split(cmd.tail))
            args.push_back(std::move(a));
        if (last) {
            if (const BuiltIn* b = built_in(program->host_path))
                std::exit(b->run(std::vector<std::string>(args.begin() + 1, args.end())));
            hostpc::process::replace_process(*program, args);
            std::fputs("Bad command or file name\n", ::stdout); // the machine has ended
            std::exit(1);
        }
        if (hostpc::process::run(*program, args) < 0) dos::printf("Bad command or file name\n");
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    hostpc::machine(); // the DOS state the parent handed over
    for (int i = 1; i < argc; ++i) {
        if ((argv[i][0] == '/' || argv[i][0] == '-') && (argv[i][1] | 0x20) == 'c' &&
            argv[i][2] == '\0') {
            // The rest of the line is the one command to run.
            std::string line;
            for (int j = i + 1; j < argc; ++j)
                line += std::string(j > i + 1 ? " " : "") + argv[j];
            execute(line, true);
            return 0;
        }
    }
    std::string line;
    for (;;) {
        show_prompt();
        if (!read_line(line)) break;
        if (!execute(line)) break;
    }
    return 0;
}
