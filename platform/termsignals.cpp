/*
 * Fatal signals still at their default action get a handler that resets the terminal and raises
 * the signal again; SIGWINCH gets one that calls the resize callback. termSignalsInstall keeps the
 * old actions in file-level arrays, from which termSignalsRestore puts them back.
 */
#include "platform/termsignals.h"

#include <cerrno>
#include <csignal>

#include "platform/tty.h"

namespace {

constexpr int fatalSignals[] = {SIGHUP,  SIGINT, SIGQUIT, SIGTERM, SIGABRT,
                                SIGSEGV, SIGBUS, SIGFPE,  SIGILL};
constexpr int fatalCount = sizeof fatalSignals / sizeof fatalSignals[0];
struct sigaction oldFatal[fatalCount];
bool fatalInstalled[fatalCount];
struct sigaction oldWinch;
void (*volatile resizeSeen)() = nullptr;

// Puts the terminal back in its shell state and lets the signal do what it would
// have done; only async-signal-safe calls here.
void onFatalSignal(int sig) {
    int savedErrno = errno;
    ttyRestoreFromSignal();
    errno = savedErrno;
    // The signal is blocked while its handler runs, so the raised one takes effect when this
    // returns.
    raise(sig);  // SA_RESETHAND restored the default action
}

void onWinch(int) {
    // The interrupted code may be about to read errno after a failed call of its own.
    int savedErrno = errno;
    if (void (*f)() = resizeSeen)
        f();
    errno = savedErrno;
}

void restoreSignal(int sig, void (*ours)(int), const struct sigaction& old) {
    struct sigaction now {};
    // If another handler was put over ours, restoring the old action would throw that one away.
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == ours)
        sigaction(sig, &old, nullptr);
}

}  // namespace

void termSignalsInstall(void (*onResize)()) {
    // Set before the handler goes in, so the first SIGWINCH already finds it.
    resizeSeen = onResize;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onFatalSignal;
    sa.sa_flags = SA_RESETHAND;
    for (int i = 0; i < fatalCount; i++) {
        fatalInstalled[i] = false;
        struct sigaction old {};
        if (sigaction(fatalSignals[i], nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO))
            continue;
        if (sigaction(fatalSignals[i], &sa, &oldFatal[i]) == 0)
            fatalInstalled[i] = true;
    }
    struct sigaction winch {};
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = onWinch;
    // A resize should not make restartable system calls fail with EINTR.
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &oldWinch);
}

void termSignalsRestore() {
    for (int i = 0; i < fatalCount; i++)
        if (fatalInstalled[i]) {
            restoreSignal(fatalSignals[i], onFatalSignal, oldFatal[i]);
            fatalInstalled[i] = false;
        }
    restoreSignal(SIGWINCH, onWinch, oldWinch);
    ttyForgetModes();
}
