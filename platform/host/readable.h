// Whether a descriptor may have become readable since the last reset,
// told by a look at memory rather than by a system call.
//
// An io_uring with one multishot poll on the descriptor: when another
// process makes it readable, the kernel, in that process's own system call
// and before it returns, queues the poll's work for the ring and marks it
// in the flags the ring shares with this process. The work runs only when
// this process asks for it (a ring whose work is deferred to its one
// issuer), and the mark is taken away before the work waiting is taken: a
// clear mark and an empty completion queue say that nothing came since the
// last reset. No signal, no interrupt and no interrupted system call
// reaches the program for it.
//
// Where the host has no io_uring or refuses one (an older kernel, a
// seccomp policy, kernel.io_uring_disabled), or the ring is used by
// another thread than its maker's or fails, it cannot tell by memory and
// says that the descriptor may be readable: the caller asks the
// descriptor itself. A process forked from the one that made the ring
// never uses it.
#pragma once

#include <memory>

namespace hostpc::host_files {

// How a Readable learns: by the ring's memory where the host lets it, or
// always by asking the descriptor (forced in tests).
enum class Readiness { automatic, by_asking };

class Readable {
  public:
    Readable();
    Readable(const Readable&) = delete;
    Readable& operator=(const Readable&) = delete;
    ~Readable();
    // Watches fd (not owned, open until stop) from now on. False when it
    // cannot tell by memory (how, or the host, says so): may_be_ready is
    // then always true. The host's answer is taken once a process.
    bool watch(int fd, Readiness how = Readiness::automatic);
    // Whether fd may have become readable since the last reset (or since
    // watch): false only when it surely has not.
    bool may_be_ready();
    // Takes what the kernel has told so far. The caller then reads fd
    // until it has nothing: whatever makes it readable after the reset
    // shows at the next may_be_ready.
    void reset();
    // Whether it tells by memory (a ring of this process is watching).
    bool by_memory() const { return ring_ != nullptr; }
    // No longer watches; fd may be closed after it.
    void stop();

  private:
    struct Ring;
    bool arm();
    std::unique_ptr<Ring> ring_;
};

} // namespace hostpc::host_files
