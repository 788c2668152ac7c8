// What a terminal was sent, read from the controlling side of a
// pseudo-terminal: everything up to a mark written after it through the
// terminal's side, so a test waits on the bytes themselves, never on time.
#pragma once

#include <poll.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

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
