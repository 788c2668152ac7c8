// Notes to the host's user when a DOS program fails silently on a name
// given on its command line: a host path that lies outside every drive,
// or a long host name that DOS knows only by its alias. The program sees
// nothing of this; the notes go to standard error once it has ended and
// the terminal is restored.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hostpc::dosfs {

class FileSystem;

// An open or a search of name found nothing: kept for a note when name is
// one of the program's arguments (without regard to case, as programs
// may upper-case what they are given).
void note_not_found(FileSystem& fs, std::string_view name);

// A note: what was not found, and the command line to type instead.
struct HostNote {
    std::string text;
    std::string then;
};

// The notes for the names kept: args is the command line (args[0] the
// program as typed), host_cwd the host directory relative names were
// typed in. A name found by now, a pattern, and a name that is neither of
// the two cases give none.
std::vector<HostNote> host_notes(FileSystem& fs, std::span<const std::string> args,
                                 const std::string& host_cwd);

// A program called interrupt intno with function (AH) that this PC does
// not provide: kept, once, for a note.
void note_unemulated(FileSystem& fs, int intno, int function);
// The notes for those calls, in the order they first came.
std::vector<std::string> unemulated_notes(const FileSystem& fs);

// Write the notes on standard error (at the machine's shutdown, after the
// front ends have closed).
void write_host_notes(FileSystem& fs);

} // namespace hostpc::dosfs
