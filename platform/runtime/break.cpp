#include "runtime/break.h"

#include <csignal>

#include "dos/signal.h"
#include "dos/stdlib.h"
#include "runtime/c_runtime.h"
#include "runtime/lifecycle.h"
#include "runtime/machine.h"

namespace hostpc {
namespace {

bool host_handler_installed = false;

// Installed only after the program's first signal call, which has made the
// runtime's record.
void on_host_interrupt(int) {
    c_runtime().host_interrupt = 1;
}

// Once a program takes SIGINT into its own hands, the host's interrupt
// becomes a break that DOS reports like the keyboard's, instead of ending
// the process at once.
void route_host_interrupt() {
    if (host_handler_installed) return;
    install_exit_handlers();
    struct sigaction sa {};
    sa.sa_handler = on_host_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    host_handler_installed = true;
}

bool take_break_key(Machine& m) {
    const auto w = m.keyboard.peek();
    // Ctrl-C types character 03h; Ctrl-Break leaves the word 0000h.
    if (!w || !((*w & 0xFF) == 0x03 || *w == 0x0000)) return false;
    m.keyboard.pop();
    return true;
}

// DOS's break: the program's handler, or its end.
void run_break(Machine& m) {
    m.poll(); // a break is an event: the program is not merely polling
    dos::sighandler& program_handler = c_runtime().break_handler;
    const dos::sighandler h = program_handler;
    if (h == SIG_IGN) return;
    if (h == SIG_DFL) dos::exit(1);
    program_handler = SIG_DFL; // the default comes back before the handler runs
    h(2);
}

} // namespace

void check_break(Machine& m) {
    bool brk = take_break_key(m);
    volatile std::sig_atomic_t& host_interrupt = c_runtime().host_interrupt;
    if (host_interrupt) {
        host_interrupt = 0;
        brk = true;
    }
    if (brk) run_break(m);
}

void Machine::console_break() {
    run_break(*this);
}

} // namespace hostpc

namespace dos {

sighandler signal(int sig, sighandler handler) {
    if (sig != 2) return SIG_ERR;
    sighandler& program_handler = hostpc::c_runtime().break_handler;
    const sighandler old = program_handler;
    program_handler = handler;
    if (handler != SIG_DFL) hostpc::route_host_interrupt();
    return old;
}

} // namespace dos
