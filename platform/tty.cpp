/*
 * Finds the terminal, checks that it can be used and keeps what is needed to hand it back to the
 * shell. ttySaveModes and ttyReadResetSequences fill file-level copies of the modes and reset
 * bytes, which ttyRestoreFromSignal and ttyGiveBack write out later. ttySaveModes must come first,
 * before the modes are changed, because it also empties the reset buffer.
 */
#include "platform/tty.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/cursorshape.h"
#include "platform/terminfo.h"

// Last: curses.h defines macros with common names (move, clear, timeout).
#include <curses.h>

namespace {

// What the signal handlers need, set before they are installed.
volatile sig_atomic_t sigInFd = -1, sigOutFd = -1;
termios sigTermios{};
char sigReset[256];
size_t sigResetLen = 0;

// Needs a loaded terminfo entry. tigetstr gives null for an absent capability and -1 for a name
// that is not a string capability; both add nothing.
void appendCap(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1))
        return;
    size_t n = std::strlen(s);
    // A sequence goes in whole or not at all, since part of one would garble the screen. With 250
    // bytes held, 5 more fit and 6 do not.
    if (sigResetLen + n >= sizeof sigReset)
        return;
    std::memcpy(sigReset + sigResetLen, s, n);
    sigResetLen += n;
}

}  // namespace

bool ttyOpen(Tty& t, const std::string& programName, std::string& error) {
    // If either one is redirected, both directions go through /dev/tty.
    if (isatty(0) && isatty(1)) {
        t.inFd = 0, t.outFd = 1, t.in = stdin, t.out = stdout, t.ownFiles = false;
        return true;
    }
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = programName + " needs a terminal.";
        return false;
    }
    // Each stream gets a descriptor of its own, so closing one leaves the other working.
    int fd2 = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    t.in = fdopen(fd, "r");
    t.out = fd2 >= 0 ? fdopen(fd2, "w") : nullptr;
    if (t.in == nullptr || t.out == nullptr) {
        // fclose also closes the descriptor under the stream; close is only for one that fdopen
        // did not take over.
        if (t.in)
            std::fclose(t.in);
        else
            close(fd);
        if (t.out)
            std::fclose(t.out);
        else if (fd2 >= 0)
            close(fd2);
        t.in = t.out = nullptr;
        error = programName + " needs a terminal.";
        return false;
    }
    t.inFd = fd, t.outFd = fd2, t.ownFiles = true;
    return true;
}

void ttyClose(Tty& t) {
    if (t.ownFiles) {
        std::fclose(t.in);
        std::fclose(t.out);
    }
    t.in = t.out = nullptr;
    t.inFd = t.outFd = -1;
    t.ownFiles = false;
}

bool ttySize(const Tty& t, int& cols, int& rows) {
    winsize ws{};
    // A size of 0 means the terminal does not know it, so it counts as a failure, and cols and
    // rows stay untouched.
    if (ioctl(t.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    cols = ws.ws_col, rows = ws.ws_row;
    return true;
}

std::string ttySizeError(const std::string& programName, int cols, int rows) {
    return programName + " needs a terminal of at least " + std::to_string(terminalMinCols) +
           " x " + std::to_string(terminalMinRows) + "; this one is " + std::to_string(cols) +
           " x " + std::to_string(rows) + ".";
}

// Such terminals are UTF-8 nearly always; in plain C every line-drawing character
// would show as '?'.
void ttyChooseLocale() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    // A null locale only asks for the current name. It is also "C" when the environment names a
    // locale that is not installed; other non-UTF-8 locales are kept.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    if (name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::string ttyCannotUse(const std::string& programName, const char* why) {
    const char* term = std::getenv("TERM");
    return programName + " cannot use this terminal (TERM=\"" + (term ? term : "") + "\")" +
           (why ? std::string(": ") + why : std::string()) + ".";
}

// Full-screen drawing moves the cursor to every cell it changes; without cursor
// addressing it would all come out on one line.
std::string ttyUnusable(const std::string& programName, int outFd) {
    switch (terminfoVerdict(nullptr, outFd)) {
    case TerminfoVerdict::Unknown: return ttyCannotUse(programName);
    case TerminfoVerdict::NoCursorAddressing:
        return ttyCannotUse(programName, "it cannot move the cursor");
    case TerminfoVerdict::Usable: break;
    }
    return std::string();
}

void ttySaveModes(int inFd, int outFd) {
    tcgetattr(inFd, &sigTermios);
    sigResetLen = 0;
    sigInFd = inFd;
    sigOutFd = outFd;
}

void ttyReadResetSequences() {
    sigResetLen = 0;
    // In order: attributes off, normal cursor, keypad mode off, and last the return from the
    // alternate screen.
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"})
        appendCap(cap);
    if (cursorShapeWanted())
        appendCap("Se");
}

int ttySavedInFd() { return sigInFd; }
int ttySavedOutFd() { return sigOutFd; }

void ttyForgetModes() {
    // -1 turns ttyRestoreFromSignal into a no-op, while the saved modes and bytes stay for
    // ttyGiveBack, which takes its descriptors as arguments.
    sigInFd = -1;
    sigOutFd = -1;
}

void ttyRestoreFromSignal() {
    if (sigInFd >= 0)
        tcsetattr(sigInFd, TCSANOW, &sigTermios);
    // The bytes were collected beforehand because a signal handler may call write but not
    // tigetstr.
    if (sigOutFd >= 0 && sigResetLen > 0) {
        ssize_t r = write(sigOutFd, sigReset, sigResetLen);
        (void)r;
    }
}

void ttyGiveBack(int inFd, int outFd) {
    if (inFd >= 0)
        tcsetattr(inFd, TCSANOW, &sigTermios);
    // The zero timeout skips the reset bytes when the terminal takes no output at the moment,
    // instead of blocking on it.
    pollfd p{outFd, POLLOUT, 0};
    if (outFd >= 0 && sigResetLen > 0 && poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
        ssize_t r = write(outFd, sigReset, sigResetLen);
        (void)r;
    }
}
