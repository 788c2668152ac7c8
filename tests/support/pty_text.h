// Pseudo-terminals for the tests of what a terminal is sent: one opened
// at a size, and what it was sent, read from its controlling side up to a
// mark written after it through the terminal's side, so a test waits on
// the bytes themselves, never on time.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

// A terminal's size: rows x cols cells of 8 x 16 pixels. False when the
// pseudo-terminal refuses it.
inline bool set_pty_size(int master, unsigned short rows, unsigned short cols) {
    winsize ws{rows, cols, static_cast<unsigned short>(cols * 8),
               static_cast<unsigned short>(rows * 16)};
    return ioctl(master, TIOCSWINSZ, &ws) == 0;
}

// A new pseudo-terminal of rows x cols cells: its controlling side, and
// its terminal side in terminal; -1 (and terminal -1) when one cannot be
// had.
inline int open_pty(int& terminal, unsigned short rows, unsigned short cols) {
    terminal = -1;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || !set_pty_size(master, rows, cols) ||
        (terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY)) < 0) {
        ::close(master);
        return -1;
    }
    return master;
}

// What came to master from now until a mark written to terminal after it.
inline std::string shown_until_mark(int terminal, int master) {
    static constexpr char kMark[] = "\x1b[0zEND";
    EXPECT_EQ(::write(terminal, kMark, sizeof kMark - 1), static_cast<ssize_t>(sizeof kMark - 1));
    std::string got;
    while (got.find(kMark) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, -1) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got.substr(0, got.find(kMark));
}
