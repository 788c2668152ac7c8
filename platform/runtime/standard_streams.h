// The standard streams as the machine sees them.
#pragma once

#include <cstdint>
#include <vector>

namespace hostpc {
// Make standard output the console (or not), whatever it is connected to:
// for in-process tests, which inspect the screen that console output draws.
void set_standard_output_console(bool console);

// Whether standard input (0) or output (1) is the console device now.
bool standard_handle_is_console(int handle);

// What a redirection of a standard handle set aside.
struct SavedHandle {
    int handle = -1;
    int fd = -1; // the file the handle had (close-on-exec)
    unsigned flags = 0;
    bool console = false;              // whether the handle was the console device
    std::vector<std::uint8_t> pending; // input read ahead and not yet taken
    bool eof = false;
    int ungot = -1;
};
// Point standard input (0) or output (1) at the host file fd, as the
// command interpreter's redirections do with DOS function 46h: output
// pending is written, input read ahead is set aside, and the stream is the
// console device afterwards when console says so. Children started later
// inherit the new file. False (nothing changed) when it cannot be done.
bool redirect_standard_handle(int handle, int fd, bool console, SavedHandle& saved);
// Give the handle back its file and its stream what was set aside.
void restore_standard_handle(SavedHandle& saved);
} // namespace hostpc

namespace dos {
// Standard input's handle set to the byte this program reads next, as the
// next reader finds it on DOS, where programs share the one handle: what
// was read ahead of a file is given back (the handle set back, the buffer
// dropped). Before a child starts and at the program's end. Standard input
// that cannot be set back (a pipe) is never read ahead.
void hand_back_standard_input();
// The program's end: the standard streams flushed, standard input handed
// back, and every stream it opened flushed and closed (as DOS closes a
// program's files at its exit).
void close_all_streams();
} // namespace dos
