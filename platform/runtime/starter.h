// Programs forked from one already started. A program that starts the
// same program again and again (UPDATE the interpreter, once for every
// archive) starts it once as a starter; each later start is a fork of that
// starter, taken before the program's main has done anything, and then
// given what an execve would have given it: its arguments, environment,
// current directory, open handles, signal mask and ignored signals. The
// process is as fresh as one the loader made, without the loading (its
// shared libraries mapped and relocated, its static objects made, once).
// Its exit code, or the signal that ended it, comes back through the
// starter. Only a program that carries the starter's mark (an ELF note in
// the first page of its file, made by linking starter.cpp, that is by
// calling serve_starts) is started so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostpc::process {

// The mark of a program that serves starts, and the version of the
// messages between the two.
inline constexpr char kStarterMark[] = "TESSERA starter 1";
// The variable that tells a program started as a starter the number of
// its end of the socket.
inline constexpr char kStarterVariable[] = "HOSTPC_STARTER";

// A start, one message on the starter's socket (a sequenced-packet
// socket: one message, one start): this head; the number in the child of
// each handle that comes with it (SCM_RIGHTS, in the same order); then,
// each ended by a zero byte, the current directory (empty: the handle
// after those, as fchdir takes it), the arguments and the environment.
struct StartHead {
    std::uint32_t magic;
    std::uint32_t handles; // besides the directory's, when it comes as one
    std::uint32_t argc, envc;
    std::uint64_t blocked, ignored; // signal n is bit n - 1
};
inline constexpr std::uint32_t kStartMagic = 0x54534831; // "1HST"
inline constexpr std::size_t kMaxStartBytes = 1 << 16;
inline constexpr std::size_t kMaxStartHandles = 250; // within SCM_MAX_FD (253)
// The answer, once the child has ended: 0 and its wait status, or the
// errno of a start that failed.
struct StartReply {
    std::int32_t error;
    std::int32_t status;
};

// The first thing main does in a program that may serve starts. When it
// was started as a starter, it serves them and returns only in each fork,
// with argc, argv, the environment, the current directory and the handles
// of that start; otherwise it returns at once.
void serve_starts(int& argc, char**& argv);

// Whether the file at host_path is a program (ELF) that carries mark in
// its first page.
bool carries_mark(const std::string& host_path, std::string_view mark);

} // namespace hostpc::process
