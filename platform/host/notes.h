// The platform's notes to the host's user, on standard error: what a
// setting, a file it names or a name typed did that the user may want to
// know. Each begins "hostpc: "; a note shows every control character
// escaped (a setting's value or a file's name may hold any byte, and a
// terminal takes some of them as commands); each is said once a run, at
// most kMaxNotes of them, and the run's end says how many more there were.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace hostpc::notes {

constexpr std::size_t kMaxNotes = 20;

// text with each control character (C0, DEL, C1) and each byte that is no
// part of UTF-8 shown as \e, \t, \n, \r or \xNN; the rest as it is.
std::string escaped(std::string_view text);

class Notes {
  public:
    explicit Notes(std::FILE* out) : out_(out) {}
    // A note: "hostpc: " and text on a line, then second, when given, on a
    // line of its own indented by four blanks. A note said before in this
    // run is not said again; past kMaxNotes a note is only counted.
    void say(std::string_view text, std::string_view second = {});
    // The end of a run: the line that counts the notes not said, if any;
    // the next run starts afresh.
    void end_of_run();

  private:
    std::FILE* out_;
    std::vector<std::string> said_;
    std::unordered_set<std::size_t> held_; // the notes past the limit, by hash
};

// The process's notes, on standard error.
Notes& standard();

} // namespace hostpc::notes
