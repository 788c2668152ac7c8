// signal() of the classic runtime, for SIGINT: Ctrl-C and Ctrl-Break.
//
// DOS reports a break at its next call that checks for one (console output,
// kbhit, console input). Then the runtime puts the default handling back and
// calls the program's handler with 2; when the handler returns, the program
// goes on where it was. Under the default handling a break ends the program
// with exit code 1; under SIG_IGN it is dropped.
#pragma once

namespace dos {

using sighandler = void (*)(int);

// The host's <csignal> may already define these, with the same values.
#ifndef SIGINT
inline constexpr int SIGINT = 2;
#endif
#ifndef SIG_DFL
inline const sighandler SIG_DFL = nullptr;
inline const sighandler SIG_IGN = reinterpret_cast<sighandler>(1);
inline const sighandler SIG_ERR = reinterpret_cast<sighandler>(-1);
#endif

// Installs handler for sig and gives the one before; SIG_ERR for a signal
// other than SIGINT.
sighandler signal(int sig, sighandler handler);

} // namespace dos
