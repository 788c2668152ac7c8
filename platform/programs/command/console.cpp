// The console as the interpreter reads it: lines and keys from the
// keyboard when one can deliver, otherwise from standard input; the prompt.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "bios/keys.h"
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

} // namespace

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

namespace {

// The editing keys, by the scan codes DOS gives after a 0 (bios/keys.h),
// and the function keys between F1 and F10 that the template takes.
using hostpc::keys::kDel, hostpc::keys::kDown, hostpc::keys::kF1, hostpc::keys::kIns,
    hostpc::keys::kLeft, hostpc::keys::kRight, hostpc::keys::kUp;
constexpr int kF2 = kF1 + 1, kF3 = kF1 + 2, kF4 = kF1 + 3, kF5 = kF1 + 4, kF7 = kF1 + 6;

// What DOSKEY keeps of the session's lines (its buffer's size by default):
// each line with its end, the oldest let go first.
constexpr std::size_t kHistoryBytes = 512;

void remember(std::vector<std::string>& history, const std::string& line) {
    history.push_back(line);
    std::size_t bytes = 0;
    for (const std::string& h : history)
        bytes += h.size() + 1;
    std::size_t drop = 0;
    while (bytes > kHistoryBytes && drop + 1 < history.size())
        bytes -= history[drop++].size() + 1;
    history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(drop));
}

// The column a prompt ends in: the length of its last line.
std::size_t prompt_column(std::string_view prompt) {
    const std::size_t nl = prompt.find_last_of('\n');
    return nl == std::string_view::npos ? prompt.size() : prompt.size() - nl - 1;
}

// A line typed at the keyboard: what is shown is the line, and the
// cursor is at its end; `at` is the template's character under it. As
// DOS shows a line being typed, a Tab is shown as blanks to the next
// column that is a multiple of 8, and every other control character as ^
// and its letter; each is kept in the line as it is.
class LineEditor {
  public:
    LineEditor(std::string& line, LineEditing* editing, std::string_view prompt)
        : line_(line), editing_(editing), prompt_(prompt),
          template_(editing ? editing->template_line : std::string()),
          history_at_(editing ? editing->history.size() : 0), start_column_(prompt_column(prompt)) {
    }

    // False once the line is done.
    bool key(int c) {
        if (c == '\r' || c == '\n') {
            dos::printf("\n");
            if (editing_) {
                editing_->template_line = line_;
                if (!trim(line_).empty()) remember(editing_->history, line_);
            }
            return false;
        }
        if (c == 3) { // Ctrl-C: the line is dropped
            dos::printf("^C\n");
            line_.clear();
            return false;
        }
        if (c == 0) {
            extended(dos::getch());
        } else if (c == '\b') {
            back();
        } else if (c == 27) { // Esc: the line is started again, under the same template
            dos::printf("\\\n");
            restart();
        } else {
            if (put(static_cast<char>(c)) && !insert_) ++at_;
        }
        return true;
    }

  private:
    bool put(char c) {
        if (line_.size() >= kMaxLine) return false;
        const auto u = static_cast<unsigned char>(c);
        std::size_t width = 1;
        if (u == '\t') {
            std::size_t column = start_column_;
            for (const std::size_t w : widths_)
                column += w;
            width = 8 - column % 8;
            dos::printf("%*s", static_cast<int>(width), "");
        } else if (u < 0x20) {
            width = 2;
            dos::printf("^%c", u + 0x40);
        } else {
            dos::putchar(u);
        }
        line_ += c;
        widths_.push_back(width);
        return true;
    }
    void back() {
        if (line_.empty()) return;
        line_.pop_back();
        for (std::size_t i = 0; i < widths_.back(); ++i)
            dos::printf("\b \b");
        widths_.pop_back();
        if (at_ > 0) --at_;
    }
    // The line shown again after the prompt.
    void reshow() {
        const std::string typed = line_;
        line_.clear();
        widths_.clear();
        start_column_ = prompt_column(prompt_);
        for (const char ch : typed)
            put(ch);
    }
    // A new line begins at the left edge, under the same template.
    void restart() {
        line_.clear();
        widths_.clear();
        at_ = 0;
        start_column_ = 0;
    }
    // The template from at_ up to (not with) end, onto the line.
    void copy_to(std::size_t end) {
        end = std::min(end, template_.size());
        while (at_ < end && put(template_[at_]))
            ++at_;
    }
    // Where the next x of the template after the cursor's is, or npos.
    std::size_t next(int x) const {
        if (x <= 0 || at_ + 1 >= template_.size()) return std::string::npos;
        return template_.find(static_cast<char>(x), at_ + 1);
    }
    // A key after F2 or F4: a character, or nothing for an extended key.
    static int character() {
        const int x = dos::getch();
        if (x == 0) {
            dos::getch();
            return -1;
        }
        return x;
    }
    void show(const std::string& text) {
        while (!line_.empty())
            back();
        for (char ch : text)
            put(ch);
        at_ = line_.size();
    }
    void extended(int scan) {
        switch (scan) {
        case kF1:
        case kRight:
            copy_to(at_ + 1);
            break;
        case kF2: {
            const std::size_t x = next(character());
            if (x != std::string::npos) copy_to(x);
            break;
        }
        case kF3:
            copy_to(template_.size());
            break;
        case kF4: {
            const std::size_t x = next(character());
            if (x != std::string::npos) at_ = x;
            break;
        }
        case kF5: // the line so far becomes the template, to be edited anew
            dos::printf("@\n");
            template_ = line_;
            if (editing_) editing_->template_line = line_;
            restart();
            break;
        case kDel:
            if (at_ < template_.size()) ++at_;
            break;
        case kIns:
            insert_ = !insert_;
            break;
        case kLeft:
            back();
            break;
        case kUp:
            if (editing_ && history_at_ > 0) show(editing_->history[--history_at_]);
            break;
        case kDown:
            if (editing_ && history_at_ < editing_->history.size()) {
                ++history_at_;
                show(history_at_ < editing_->history.size() ? editing_->history[history_at_] : "");
            }
            break;
        case kF7:
            if (!editing_) break;
            dos::printf("\n");
            for (std::size_t i = 0; i < editing_->history.size(); ++i)
                dos::printf("%u: %s\n", static_cast<unsigned>(i + 1), editing_->history[i].c_str());
            dos::printf("%.*s", static_cast<int>(prompt_.size()), prompt_.data());
            reshow();
            break;
        default: // no other extended key is part of a line
            break;
        }
    }

    std::string& line_;
    LineEditing* editing_;
    std::string_view prompt_;
    std::string template_;
    std::size_t at_ = 0;
    bool insert_ = false;
    std::size_t history_at_;
    std::vector<std::size_t> widths_; // screen columns each character of the line shows in
    std::size_t start_column_;        // the column the line begins in
};

} // namespace

bool read_line(std::string& line, bool echo_script, LineEditing* editing, std::string_view prompt) {
    line.clear();
    if (!keyboard_delivers()) {
        int c = input_byte();
        if (c < 0 || c == 0x1A) return false; // Ctrl-Z ends the input as it ends a text
        for (; c >= 0 && c != '\n' && c != 0x1A; c = input_byte())
            if (c != '\r' && line.size() < kMaxLine) line += static_cast<char>(c);
        if (echo_script && !isatty(0)) dos::printf("%s\n", line.c_str()); // shown as typed
        return true;
    }
    LineEditor editor(line, editing, prompt);
    while (editor.key(dos::getch())) {
    }
    return true;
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
