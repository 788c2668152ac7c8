#include "dos/read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

#include "dos/attributes.h"

namespace hostpc::dosfs {
namespace {

std::atomic<std::uint64_t> g_generation{0};
std::atomic<bool> g_enabled{true};

// Windows grow from kFirstWindow entries, doubling while the program takes
// them all in time, to kLargestWindow. A run of fewer than kFirstWindow
// entries left is read at each call: for a handful of entries, starting
// the workers costs more than it saves.
constexpr std::size_t kFirstWindow = 16;
constexpr std::size_t kLargestWindow = 1024;
constexpr std::size_t kWindows = 8;
constexpr unsigned kMostWorkers = 8;

using Clock = std::chrono::steady_clock;

} // namespace

struct Slot {
    std::atomic<std::uint32_t> done{0};
    Clock::time_point read_at{};
    EntryStatus status;
};

// A run of entries of one listing read together: the entries of
// [begin, end) that the search that started it looks at.
struct Window {
    std::shared_ptr<const Listing> listing;
    std::size_t begin = 0, end = 0;
    std::vector<std::size_t> wanted; // entry numbers, ascending
    std::unique_ptr<Slot[]> slots;   // one for each wanted entry
    std::uint64_t generation = 0;
    std::atomic<std::size_t> next{0}; // the first slot no one has claimed
    std::atomic<bool> cancelled{false};
    bool successor = false; // the window after it has been started

    // Reads the next unclaimed entry; false when none is left.
    bool work_one() {
        if (cancelled.load(std::memory_order_relaxed)) return false;
        const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= wanted.size()) return false;
        Slot& s = slots[k];
        const Entry& e = listing->entries[wanted[k]];
        s.read_at = Clock::now();
        s.status = read_entry_status(listing->fd.get(), e.host, listing->host_dir + "/" + e.host);
        s.done.store(1, std::memory_order_release);
        s.done.notify_all();
        return true;
    }
};

namespace {

// A few threads, started once, that read the windows queued, oldest first.
// The pool and its threads last as long as the process, which ends them:
// the pool is never destroyed, since a process forked after it started (a
// test's check that a call ends the process) holds none of the threads to
// wait for.
class Pool {
  public:
    // The pool, or null when no worker thread could be started.
    static Pool* get() {
        alignas(Pool) static std::byte storage[sizeof(Pool)];
        static Pool* const pool = ::new (storage) Pool;
        return pool->workers_ ? pool : nullptr;
    }
    void submit(std::shared_ptr<Window> w) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(w));
        }
        ready_.notify_all();
    }

  private:
    Pool() {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
        // The workers take no signals: an interrupt or a terminal's signal
        // reaches the program's own thread, which waits for it.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        try {
            for (; workers_ < n; ++workers_)
                std::thread([this] { run(); }).detach();
        } catch (const std::system_error&) {
            // As many as could be started; none, and searches read at each call.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    [[noreturn]] void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return !queue_.empty(); });
            const std::shared_ptr<Window> w = queue_.front();
            lock.unlock();
            while (w->work_one()) {
            }
            lock.lock();
            if (!queue_.empty() && queue_.front() == w) queue_.pop_front();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<Window>> queue_;
    unsigned workers_ = 0;
};

} // namespace

void note_change() {
    g_generation.fetch_add(1, std::memory_order_relaxed);
}
std::uint64_t change_generation() {
    return g_generation.load(std::memory_order_relaxed);
}
void set_read_ahead(bool on) {
    g_enabled.store(on, std::memory_order_relaxed);
}
bool read_ahead_enabled() {
    return g_enabled.load(std::memory_order_relaxed);
}

bool search_candidate(const Entry& e, const FcbName& pattern, std::uint8_t attrib) {
    return fcb_match(pattern, e.fcb) && !(e.type == DT_DIR && !(attrib & 0x10u));
}

EntryStatus read_entry_status(int dir_fd, const std::string& name, const std::string& path) {
    EntryStatus s;
    s.ok = fstatat(dir_fd, name.c_str(), &s.st, AT_SYMLINK_NOFOLLOW) == 0;
    if (s.ok) s.stored = stored_attributes(path);
    return s;
}

ReadAhead::~ReadAhead() {
    for (const auto& w : windows_)
        w->cancelled = true;
}

std::shared_ptr<Window> ReadAhead::start(const std::shared_ptr<const Listing>& listing,
                                         std::size_t i, const FcbName& pattern, std::uint8_t attrib,
                                         std::size_t size) {
    const auto& entries = listing->entries;
    if (entries.size() - i < kFirstWindow) return nullptr;
    Pool* pool = Pool::get();
    if (!pool) {
        set_read_ahead(false);
        return nullptr;
    }
    std::vector<std::size_t> wanted;
    std::size_t end = i;
    for (; end < entries.size() && wanted.size() < size; ++end)
        if (search_candidate(entries[end], pattern, attrib)) wanted.push_back(end);
    if (wanted.size() < kFirstWindow) return nullptr;
    auto w = std::make_shared<Window>();
    w->wanted = std::move(wanted);
    w->listing = listing;
    w->begin = i;
    w->end = end;
    w->slots = std::make_unique<Slot[]>(w->wanted.size());
    w->generation = change_generation();
    if (windows_.size() >= kWindows) {
        windows_.back()->cancelled = true;
        windows_.pop_back();
    }
    windows_.insert(windows_.begin(), w);
    pool->submit(w);
    return w;
}

std::optional<EntryStatus> ReadAhead::take(const std::shared_ptr<const Listing>& listing,
                                           std::size_t i, const FcbName& pattern,
                                           std::uint8_t attrib) {
    if (!read_ahead_enabled()) return std::nullopt;
    const Clock::time_point now = Clock::now();
    const std::uint64_t generation = change_generation();
    // Reading ahead pays only for a program that calls again soon and
    // changes nothing in between.
    const bool quick = generation == last_generation_ && now - last_call_ <= kReadAheadBound;
    last_generation_ = generation;
    last_call_ = now;

    // The window that holds entry i, if one does: a window of the same
    // directory started by a search with another pattern may not.
    std::shared_ptr<Window> w;
    std::size_t k = 0;
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        const Window& c = **it;
        if (c.listing != listing || i < c.begin || i >= c.end) continue;
        const auto at = std::lower_bound(c.wanted.begin(), c.wanted.end(), i);
        if (at == c.wanted.end() || *at != i) continue;
        w = *it;
        k = static_cast<std::size_t>(at - c.wanted.begin());
        windows_.erase(it);
        if (w->generation != generation) {
            // Read before a change this process made: of no use any more.
            w->cancelled = true;
            w.reset();
            next_size_ = 0;
        } else {
            windows_.insert(windows_.begin(), w);
        }
        break;
    }
    if (!w) {
        if (!quick) return std::nullopt;
        w = start(listing, i, pattern, attrib, next_size_ ? next_size_ : kFirstWindow);
        if (!w) return std::nullopt;
        k = 0; // the window begins at the entry the call takes
    }
    Slot& s = w->slots[k];
    // Help with the reading rather than wait for a worker to reach it.
    while (!s.done.load(std::memory_order_acquire))
        if (!w->work_one()) s.done.wait(0, std::memory_order_acquire);
    if (Clock::now() - s.read_at > kReadAheadBound) {
        // The program takes its time: the rest would be as old.
        w->cancelled = true;
        std::erase(windows_, w);
        next_size_ = 0;
        return std::nullopt;
    }
    if (!w->successor && quick && 2 * k >= w->wanted.size() && w->end < listing->entries.size()) {
        w->successor = true;
        next_size_ = std::min(2 * w->wanted.size(), kLargestWindow);
        start(listing, w->end, pattern, attrib, next_size_);
    }
    ++taken_;
    return s.status;
}

void ReadAhead::settle() {
    for (const auto& w : windows_) {
        while (w->work_one()) {
        }
        const std::size_t claimed = std::min(w->next.load(), w->wanted.size());
        for (std::size_t k = 0; k < claimed; ++k)
            w->slots[k].done.wait(0, std::memory_order_acquire);
    }
}

} // namespace hostpc::dosfs
