#include "runtime/lifecycle.h"

#include <csignal>
#include <cstdlib>
#include <iterator>

#include "dos/stdio.h"
#include "runtime/machine.h"
#include "runtime/standard_streams.h"

namespace hostpc {
namespace {

// As DOS at a program's end: every stream flushed and closed, whatever
// the program left open, then the machine's own end.
void at_exit() {
    dos::close_all_streams();
    if (machine_running()) machine().shutdown();
}

// Every signal whose default ends the process: sent (TERM, HUP, INT,
// QUIT, USR1, USR2, ALRM, VTALRM, PROF, POLL, PWR, STKFLT, the real-time
// ones), the pipe's and the limits' (PIPE, XCPU, XFSZ), and the crashes
// (SEGV, BUS, FPE, ILL, ABRT, SYS, TRAP).
constexpr int kEnding[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT,
                           SIGPIPE, SIGXCPU,   SIGXFSZ, SIGSEGV, SIGBUS,  SIGFPE,
                           SIGILL,  SIGABRT,   SIGSYS,  SIGTRAP};
constexpr int kMostRealTime = 33; // SIGRTMIN to SIGRTMAX: 32 or 33 of them under glibc

// The signals of kEnding and the real-time ones that this process
// handles, set by install_exit_handlers: a signal it was started with
// ignored (nohup's HUP, a file-size limit's XFSZ) stays ignored, here and
// in its children.
int handled[std::size(kEnding) + kMostRealTime];
std::size_t handled_count = 0;

void (*signal_cleanups[4])() noexcept = {};

void on_fatal_signal(int sig) {
    for (auto* cleanup : signal_cleanups)
        if (cleanup) cleanup();
    if (machine_running()) machine().display.emergency_restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void install_exit_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(at_exit);
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    // One call a signal sets the handler and reads what it replaced; one
    // that was ignored gets its SIG_IGN back. Held off meanwhile, an
    // ignored signal that comes in between stays pending and is then
    // discarded, as it would have been.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    const auto handle = [&sa](int sig) {
        struct sigaction was {};
        if (sigaction(sig, &sa, &was) != 0) return;
        if (was.sa_handler == SIG_IGN)
            sigaction(sig, &was, nullptr);
        else
            handled[handled_count++] = sig;
    };
    for (const int sig : kEnding)
        handle(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && handled_count < std::size(handled); ++sig)
        handle(sig);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::span<const int> caught_signals() {
    return {handled, handled_count};
}

void add_signal_cleanup(void (*cleanup)() noexcept) {
    for (auto*& slot : signal_cleanups)
        if (!slot) {
            slot = cleanup;
            return;
        }
}

void flush_program_output() {
    dos::fflush(nullptr);
    dos::hand_back_standard_input();
}

} // namespace hostpc
