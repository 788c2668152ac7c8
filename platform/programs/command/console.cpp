// The console as the interpreter reads it: lines and keys from the
// keyboard when one can deliver, otherwise from standard input; the prompt.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "dos/command_line.h"
#include "dos/conio.h"
#include "dos/dir.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "runtime/machine.h"
#include "shell.h"

namespace hostcmd {
namespace {

bool keyboard_delivers() {
    hostpc::Machine& m = hostpc::machine();
    return m.key_source_alive() || !m.keyboard.empty();
}

// One byte of standard input, taken from the handle itself and never read
// ahead, so that a program started next reads what follows (as a program
// started from a script on standard input reads the script's next lines);
// -1 at its end.
int input_byte() {
    dos::fflush(dos::stdout);
    for (;;) {
        unsigned char c = 0;
        const ssize_t n = ::read(0, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

} // namespace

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

std::string prompt_text() {
    const char* prompt = dos::getenv("PROMPT");
    hostpc::cmdline::PromptContext ctx;
    ctx.cwd = current_dir();
    ctx.version = kVersion;
    ctx.now = clock_time();
    return hostpc::cmdline::expand_prompt(prompt ? prompt : "$p$g", ctx);
}

// Echoed, Backspace edits, Esc starts the line again, Enter ends it.
bool read_line(std::string& line, bool echo_script) {
    line.clear();
    if (!keyboard_delivers()) {
        int c = input_byte();
        if (c < 0 || c == 0x1A) return false; // Ctrl-Z ends the input as it ends a text
        for (; c >= 0 && c != '\n' && c != 0x1A; c = input_byte())
            if (c != '\r' && line.size() < kMaxLine) line += static_cast<char>(c);
        if (echo_script && !isatty(0)) dos::printf("%s\n", line.c_str()); // shown as typed
        return true;
    }
    for (;;) {
        const int c = dos::getch();
        if (c == '\r' || c == '\n') {
            dos::printf("\n");
            return true;
        }
        if (c == 0) {
            dos::getch();    // an extended key: not part of a line
        } else if (c == 3) { // Ctrl-C: the line is dropped
            dos::printf("^C\n");
            line.clear();
            return true;
        } else if (c == '\b') {
            if (!line.empty()) {
                line.pop_back();
                dos::printf("\b \b");
            }
        } else if (c == 27) {
            dos::printf("\\\n");
            line.clear();
        } else if (c >= 0x20 && line.size() < kMaxLine) {
            line += static_cast<char>(c);
            dos::putchar(c);
        }
    }
}

int read_key() {
    dos::fflush(dos::stdout);
    if (keyboard_delivers()) {
        const int c = dos::getch();
        if (c == 0) dos::getch(); // an extended key: its second byte
        return c;
    }
    return input_byte();
}

bool ask_yes_no(const char* question, bool at_end) {
    dos::printf("%s", question);
    for (;;) {
        const int k = read_key();
        if (k < 0) {
            dos::printf("\n");
            return at_end;
        }
        if (k == 'y' || k == 'Y' || k == 'n' || k == 'N') {
            dos::printf("%c\n", k);
            return k == 'y' || k == 'Y';
        }
        if (k == '\n' || k == '\r') continue; // the end of a line of standard input
        dos::printf("\n%s", question);
    }
}

} // namespace hostcmd
