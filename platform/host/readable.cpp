#include "host/readable.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <liburing.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>

namespace hostpc::host_files {

namespace {

// Whether the host lets a process watch by a ring: not asked yet, yes, or
// no (refused, or a ring failed once): taken once a process.
enum class Host { unknown, tells, refuses };
std::atomic<Host> host{Host::unknown};

// Forks made since the process began (counted in each child as it starts):
// a ring made at another count belongs to a process this one was forked
// from. Its memory is shared with that process, and its work is that
// process's.
std::atomic<unsigned> forks{0};
std::once_flag count_forks;

constexpr unsigned kEntries = 4;
constexpr std::uint64_t kPoll = 1; // the poll's completions

} // namespace

struct Readable::Ring {
    io_uring ring{};
    bool made = false;
    int fd = -1;
    unsigned forks = 0;
    ~Ring() {
        if (made) io_uring_queue_exit(&ring);
    }
};

Readable::Readable() = default;

Readable::~Readable() = default;

bool Readable::watch(int fd, Readiness how) {
    stop();
    if (how == Readiness::by_asking || host.load(std::memory_order_relaxed) == Host::refuses)
        return false;
    auto r = std::make_unique<Ring>();
    io_uring_params p{};
    // The work of a wake-up waits for this thread's own next look (and the
    // flag tells of it) rather than interrupting whatever the thread does.
    p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
    if (io_uring_queue_init_params(kEntries, &r->ring, &p) < 0) {
        host.store(Host::refuses, std::memory_order_relaxed);
        return false;
    }
    r->made = true;
    std::call_once(count_forks, [] {
        pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); });
    });
    r->fd = fd;
    r->forks = forks.load(std::memory_order_relaxed);
    ring_ = std::move(r);
    if (!arm()) {
        ring_.reset();
        host.store(Host::refuses, std::memory_order_relaxed);
        return false;
    }
    host.store(Host::tells, std::memory_order_relaxed);
    return true;
}

bool Readable::arm() {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring_->ring);
    if (sqe == nullptr) return false;
    io_uring_prep_poll_multishot(sqe, ring_->fd, POLLIN);
    io_uring_sqe_set_data64(sqe, kPoll);
    return io_uring_submit(&ring_->ring) == 1;
}

bool Readable::may_be_ready() {
    if (!ring_) return true;
    if (ring_->forks != forks.load(std::memory_order_relaxed)) {
        // Made by the process this one was forked from: this process's
        // copy of it is let go, and the ring stays its maker's.
        ring_.reset();
        return true;
    }
    // Set by the kernel in the system call that made fd readable, before
    // that call returned.
    const unsigned flags = __atomic_load_n(ring_->ring.sq.kflags, __ATOMIC_ACQUIRE);
    if (flags & (IORING_SQ_TASKRUN | IORING_SQ_CQ_OVERFLOW)) return true;
    return io_uring_cq_ready(&ring_->ring) != 0;
}

void Readable::reset() {
    if (!ring_ || ring_->forks != forks.load(std::memory_order_relaxed)) {
        ring_.reset();
        return;
    }
    io_uring& ring = ring_->ring;
    bool armed = true;
    // The work waiting runs (the kernel clears the flag before it takes
    // the work), then its completions are taken; a wake-up after the
    // clearing sets the flag again.
    for (int round = 0; round < 4; ++round) {
        if (io_uring_get_events(&ring) < 0) {
            // Another thread's look, or a ring that no longer works: from
            // now on the descriptor is asked.
            ring_.reset();
            host.store(Host::refuses, std::memory_order_relaxed);
            return;
        }
        unsigned head = 0, seen = 0;
        io_uring_cqe* cqe = nullptr;
        io_uring_for_each_cqe(&ring, head, cqe) {
            ++seen;
            if (cqe->user_data == kPoll && !(cqe->flags & IORING_CQE_F_MORE)) armed = false;
        }
        io_uring_cq_advance(&ring, seen);
        const unsigned flags = __atomic_load_n(ring.sq.kflags, __ATOMIC_ACQUIRE);
        if (!(flags & IORING_SQ_CQ_OVERFLOW)) break;
    }
    // A multishot poll ends when the kernel could not post a completion
    // (a full queue): armed again, it posts one at once if fd is readable.
    if (!armed && !arm()) {
        ring_.reset();
        host.store(Host::refuses, std::memory_order_relaxed);
    }
}

void Readable::stop() {
    ring_.reset();
}

} // namespace hostpc::host_files
