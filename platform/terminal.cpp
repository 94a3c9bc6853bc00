#include "platform/terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cwchar>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/glyphfallback.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminfo.h"

// Last: curses.h defines macros with common names (move, clear, timeout).
#include <curses.h>

namespace {

constexpr int minCols = 80, minRows = 25;

struct Term {
    SCREEN* scr = nullptr;
    FILE* in = nullptr;
    FILE* out = nullptr;
    int inFd = -1, outFd = -1;
    bool ownFiles = false;  // opened /dev/tty because stdin/stdout are not the terminal
    int colours = 0;        // 0: no colour at all
    int pairs[16][16];      // curses colour pair by curses fg/bg, -1 not yet allocated
    bool cursorVisible = true;
    // What each CP437 byte is drawn as where the locale lacks its glyph; {0, 0}: the
    // glyph itself. Decided once at start, as the locale does not change meanwhile.
    GlyphFallback glyphFor[256];
    std::thread thread;
    std::thread::id threadId;
    // The terminal is below 80 x 25: it shows the too-small line, not the grid.
    // Terminal thread only.
    bool tooSmall = false;
};

Term t;
std::mutex startStopMtx;                  // terminalStart and terminalStop one at a time
std::mutex cursesMtx;                     // held by whoever is inside ncurses
std::atomic<bool> running{false};
std::atomic<bool> stopRequested{false};
std::atomic<bool> bellPending{false};
std::atomic<bool> resizePending{false};
// The terminal hung up (SIGHUP, a closed window): it is neither read nor drawn any
// more, since a hung-up descriptor polls ready for ever and takes no output.
std::atomic<bool> hungUp{false};
std::mutex doneMtx;
std::condition_variable doneCv;
bool threadDone = false;
std::atomic<unsigned> frames{0};
bool exitHandlerSet = false;
TerminalResizeHook resizeHook;  // guarded by the screen lock

// Kept open for the life of the process: the wake hook may still fire on another
// thread while the terminal stops, and must never hit a reused descriptor.
// Atomic: the signal thread, started before the terminal, may wake it at any time.
std::atomic<int> wakeFd{-1};

// What the signal handlers need, set before they are installed.
volatile sig_atomic_t sigInFd = -1, sigOutFd = -1;
termios sigTermios{};
char sigReset[256];
size_t sigResetLen = 0;

constexpr int fatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT,
                                SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int fatalCount = sizeof fatalSignals / sizeof fatalSignals[0];
struct sigaction oldFatal[fatalCount];
bool fatalInstalled[fatalCount];
struct sigaction oldWinch;

void wake() {
    uint64_t one = 1;
    const int fd = wakeFd.load();
    if (fd < 0)
        return;  // not started yet: nothing to wake
    ssize_t r = write(fd, &one, sizeof one);
    (void)r;
}

// Puts the terminal back in its shell state and lets the signal do what it would
// have done; only async-signal-safe calls here.
void onFatalSignal(int sig) {
    int savedErrno = errno;
    if (sigInFd >= 0)
        tcsetattr(sigInFd, TCSANOW, &sigTermios);
    if (sigOutFd >= 0 && sigResetLen > 0) {
        ssize_t r = write(sigOutFd, sigReset, sigResetLen);
        (void)r;
    }
    errno = savedErrno;
    raise(sig);  // SA_RESETHAND restored the default action
}

void onWinch(int) {
    int savedErrno = errno;
    resizePending = true;
    wake();
    errno = savedErrno;
}

void appendCap(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1))
        return;
    size_t n = std::strlen(s);
    if (sigResetLen + n >= sizeof sigReset)
        return;
    std::memcpy(sigReset + sigResetLen, s, n);
    sigResetLen += n;
}

// Installed before newterm, so that ncurses leaves these signals to us. A signal
// that someone else already handles (a sanitizer, nohup's SIG_IGN) is left alone.
void installSignals() {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onFatalSignal;
    sa.sa_flags = SA_RESETHAND;
    for (int i = 0; i < fatalCount; i++) {
        fatalInstalled[i] = false;
        struct sigaction old{};
        if (sigaction(fatalSignals[i], nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO))
            continue;
        if (sigaction(fatalSignals[i], &sa, &oldFatal[i]) == 0)
            fatalInstalled[i] = true;
    }
    struct sigaction winch{};
    sigemptyset(&winch.sa_mask);
    winch.sa_handler = onWinch;
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &oldWinch);
}

// Gives a signal its old action back unless someone replaced ours meanwhile.
void restoreSignal(int sig, void (*ours)(int), const struct sigaction& old) {
    struct sigaction now{};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == ours)
        sigaction(sig, &old, nullptr);
}

void restoreSignals() {
    for (int i = 0; i < fatalCount; i++)
        if (fatalInstalled[i]) {
            restoreSignal(fatalSignals[i], onFatalSignal, oldFatal[i]);
            fatalInstalled[i] = false;
        }
    restoreSignal(SIGWINCH, onWinch, oldWinch);
    sigInFd = -1;
    sigOutFd = -1;
}

// Standard input and output when both are the terminal; otherwise the controlling
// terminal, so that output redirected to a file still gets the last screen.
bool openTty(const std::string& programName, std::string& error) {
    if (isatty(0) && isatty(1)) {
        t.inFd = 0, t.outFd = 1, t.in = stdin, t.out = stdout, t.ownFiles = false;
        return true;
    }
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = programName + " needs a terminal.";
        return false;
    }
    int fd2 = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    t.in = fdopen(fd, "r");
    t.out = fd2 >= 0 ? fdopen(fd2, "w") : nullptr;
    if (t.in == nullptr || t.out == nullptr) {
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

void closeTty() {
    if (t.ownFiles) {
        std::fclose(t.in);
        std::fclose(t.out);
    }
    t.in = t.out = nullptr;
    t.inFd = t.outFd = -1;
    t.ownFiles = false;
}

std::string sizeError(const std::string& programName, int cols, int rows) {
    return programName + " needs a terminal of at least " + std::to_string(minCols) + " x " +
           std::to_string(minRows) + "; this one is " + std::to_string(cols) + " x " +
           std::to_string(rows) + ".";
}

// A locale without a character set (plain C, as under a service manager) would show
// every line-drawing character as '?'; such terminals are UTF-8 nearly always.
void chooseLocale() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    if (name && (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::string cannotUse(const std::string& programName, const char* why = nullptr) {
    const char* term = std::getenv("TERM");
    return programName + " cannot use this terminal (TERM=\"" + (term ? term : "") + "\")" +
           (why ? std::string(": ") + why : std::string()) + ".";
}

// Why the terminal cannot be used, or empty. Full-screen drawing moves the cursor to
// every cell it changes; without cursor addressing it would all come out on one line.
std::string unusableTerminal(const std::string& programName, int outFd) {
    switch (terminfoVerdict(nullptr, outFd)) {
    case TerminfoVerdict::Unknown: return cannotUse(programName);
    case TerminfoVerdict::NoCursorAddressing: return cannotUse(programName, "it cannot move the cursor");
    case TerminfoVerdict::Usable: break;
    }
    return std::string();
}

bool localeHasGlyph(char32_t c) {
    char buf[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(buf, static_cast<wchar_t>(c), &state) != static_cast<size_t>(-1);
}

// The terminal's line-drawing set (terminfo acsc, pairs of letter and character)
// has this letter.
bool terminalHasAcs(char letter) {
    const char* acsc = tigetstr("acsc");
    if (acsc == nullptr || acsc == reinterpret_cast<const char*>(-1))
        return false;
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2)
        if (acsc[i] == letter)
            return true;
    return false;
}

// In a locale without the line-drawing glyphs (Latin-1) ncurses would draw each as
// a blank, the bars' separators included.
void chooseGlyphs() {
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int b = 0; b < 256; b++) {
        t.glyphFor[b] = GlyphFallback{0, 0};
        if (utf8 || localeHasGlyph(cp437ToUnicode(static_cast<uint8_t>(b))))
            continue;
        GlyphFallback f = cp437GlyphFallback(static_cast<uint8_t>(b));
        if (f.acs != 0 && !terminalHasAcs(f.acs))
            f.acs = 0;
        t.glyphFor[b] = f;
    }
}

// UTF-8 text in the locale's character set, for what is printed after the terminal
// is given back; a character the set lacks takes the glyph's ASCII stand-in.
std::string inLocale(const std::string& utf8) {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return utf8;
    std::string out;
    char buf[MB_LEN_MAX];
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        i += utf8Decode(utf8, i, c);
        std::mbstate_t state{};
        size_t n = std::wcrtomb(buf, static_cast<wchar_t>(c), &state);
        if (n != static_cast<size_t>(-1)) {
            out.append(buf, n);
            continue;
        }
        int b = unicodeToCp437(c);
        out += b < 0 ? '?' : cp437GlyphFallback(static_cast<uint8_t>(b)).ascii;
    }
    return out;
}

// The character of a cell as curses takes it, with the attribute the line-drawing
// set needs added to `a`.
void glyphOf(uint8_t ch, wchar_t (&wc)[CCHARW_MAX + 1], attr_t& a) {
    const GlyphFallback& g = t.glyphFor[ch];
    if (g.acs != 0) {
        attr_t acsAttr = 0;
        short acsPair = 0;
        if (getcchar(NCURSES_WACS(g.acs), wc, &acsAttr, &acsPair, nullptr) == OK) {
            a |= acsAttr;
            return;
        }
    }
    wc[0] = g.ascii != 0 ? static_cast<wchar_t>(g.ascii) : static_cast<wchar_t>(cp437ToUnicode(ch));
    wc[1] = 0;
}

// Terminals that ignore the keypad mode send the cursor keys in their ANSI form.
void defineExtraKeys() {
    static const struct {
        const char* seq;
        int key;
    } extra[] = {
        {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
        {"\033[H", KEY_HOME}, {"\033[F", KEY_END},  {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END},
        {"\033OH", KEY_HOME}, {"\033OF", KEY_END},
    };
    for (const auto& e : extra)
        if (key_defined(e.seq) == 0)
            define_key(e.seq, e.key);
}

void setupCurses() {
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    defineExtraKeys();
    t.colours = 0;
    if (has_colors() && start_color() == OK)
        t.colours = COLORS;
    for (auto& row : t.pairs)
        for (int& p : row)
            p = -1;
    t.cursorVisible = true;
    sigResetLen = 0;
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"})
        appendCap(cap);
}

int pairFor(int fg, int bg) {
    if (t.colours == 0)
        return 0;
    int& p = t.pairs[fg & 15][bg & 15];
    if (p < 0) {
        p = alloc_pair(fg, bg);
        if (p < 0)
            p = 0;
    }
    return p;
}

void putCell(int row, int col, ScreenCell cell) {
    TerminalLook look = terminalLookFor(cell.attr, t.colours);
    attr_t a = (look.bold ? A_BOLD : 0) | (look.blink ? A_BLINK : 0);
    if (t.colours == 0 && look.bg != COLOR_BLACK)
        a |= A_REVERSE;
    wchar_t wc[CCHARW_MAX + 1];
    glyphOf(cell.ch, wc, a);
    cchar_t cc;
    setcchar(&cc, wc, a, static_cast<short>(pairFor(look.fg, look.bg)), nullptr);
    // The bottom right cell reports an error (the cursor cannot move past it) but
    // is drawn all the same.
    mvadd_wch(row - 1, col - 1, &cc);
}

// Copies the changed rows; what lies beyond a terminal that shrank is not shown.
void draw(const ScreenSnapshot& snap) {
    int rows = std::min(snap.rows, LINES), cols = std::min(snap.cols, COLS);
    for (int r : snap.dirtyRows) {
        if (r > rows)
            continue;
        for (int c = 1; c <= cols; c++)
            putCell(r, c, snap.cells[(r - 1) * snap.cols + (c - 1)]);
    }
    bool visible = snap.cursorShown && snap.cursorRow <= rows && snap.cursorCol <= cols;
    if (visible)
        move(snap.cursorRow - 1, snap.cursorCol - 1);
    if (visible != t.cursorVisible) {
        curs_set(visible ? 1 : 0);
        t.cursorVisible = visible;
    }
    wnoutrefresh(stdscr);
}

// The terminal's size now; false when it cannot be told.
bool terminalSize(int& cols, int& rows) {
    winsize ws{};
    if (ioctl(t.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    cols = ws.ws_col, rows = ws.ws_row;
    return true;
}

// Without the curses lock: the hook takes the screen lock, and a thread that holds
// that lock may be waiting for the curses lock in terminalStop. Below the least
// size the grid is left alone, so that what the threads draw on it meanwhile is
// all there once the terminal is large enough again.
void takeNewSize(int cols, int rows) {
    t.tooSmall = cols < minCols || rows < minRows;
    if (t.tooSmall)
        return;
    ScreenLock lk(screenMutex());
    if (cols != screenCols() || rows != screenRows()) {
        if (resizeHook)
            resizeHook(cols, rows);
        else
            screenResize(cols, rows);
    }
    screenMarkAllDirty();
}

void applyResize(int cols, int rows) {
    resize_term(rows, cols);
    erase();
    clearok(curscr, TRUE);
}

void drawTooSmall(int cols, int rows) {
    const std::string text = terminalTooSmallText(cols, rows);
    attrset(A_NORMAL);
    mvaddnstr(0, 0, text.c_str(), std::min(COLS, static_cast<int>(text.size())));
    if (t.cursorVisible) {
        curs_set(0);
        t.cursorVisible = false;
    }
    wnoutrefresh(stdscr);
}

void readKeys() {
    wint_t ch = 0;
    int rc;
    while ((rc = get_wch(&ch)) != ERR) {
        if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
            resizePending = true;
            continue;
        }
        int k = terminalKeyFromCurses(rc, ch);
        if (k != keyNone)
            keyboardPush(k);
    }
}

// One pass: takes the grid's changes (without holding the curses lock, so that a
// thread that draws while it stops the terminal cannot block us), then draws.
// Returns false when the terminal is stopping.
bool flushPass(ScreenSnapshot& snap) {
    if (hungUp) {
        screenTakeChanges(snap);  // the grid goes on; nothing is shown
        return !stopRequested;
    }
    bool resized = resizePending.exchange(false);
    int cols = COLS, rows = LINES;
    if (resized && terminalSize(cols, rows))
        takeNewSize(cols, rows);
    else if (resized)
        screenMarkAllDirty();
    bool changed = screenTakeChanges(snap);
    bool bell = bellPending.exchange(false);
    std::lock_guard<std::mutex> lk(cursesMtx);
    if (stopRequested)
        return false;
    if (resized)
        applyResize(cols, rows);
    if (t.tooSmall && resized)
        drawTooSmall(cols, rows);
    else if (changed && !t.tooSmall)
        draw(snap);
    if (bell)
        beep();
    if (changed || resized || bell) {
        doupdate();
        frames.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

// When the next frame is due. A change after a quiet spell is drawn at once (a key's
// echo, a prompt); while changes keep coming, one frame per frameInterval shows where
// they have got to, and the frame after the last change comes as soon as the grid
// has been still for quietSpan, so a fast listing costs what its frames cost, not
// what every line would.
class FramePacer {
public:
    // The grid changed (the wake hook), the bell rang or the window resized.
    void changeSeen() {
        if (owed_)
            return;
        owed_ = true;
        changesAtLook_ = screenChanges();
        lookedAt_ = std::chrono::steady_clock::now();
    }
    bool owed() const { return owed_; }
    // True when the owed frame is to be drawn now: its interval is over, or the grid
    // has not changed for quietSpan.
    bool due() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastFrame_ >= frameInterval)
            return true;
        const uint64_t changes = screenChanges();
        if (changes != changesAtLook_) {
            changesAtLook_ = changes;
            lookedAt_ = now;
            return false;
        }
        return now - lookedAt_ >= quietSpan;
    }
    void drawn() {
        owed_ = false;
        lastFrame_ = std::chrono::steady_clock::now();
    }
    // The poll timeout: none while nothing is owed, else the next look.
    int timeoutMs() const {
        if (!owed_)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            lastFrame_ + frameInterval - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 0, quietSpan.count()));
    }

private:
    static constexpr std::chrono::milliseconds frameInterval{16};
    static constexpr std::chrono::milliseconds quietSpan{1};
    bool owed_ = false;
    std::chrono::steady_clock::time_point lastFrame_{};
    std::chrono::steady_clock::time_point lookedAt_{};
    uint64_t changesAtLook_ = 0;
};

void signalDone() {
    std::lock_guard<std::mutex> lk(doneMtx);
    threadDone = true;
    doneCv.notify_all();
}

void threadBody() {
    pthread_setname_np(pthread_self(), "kxterm");
    ScreenSnapshot snap;
    FramePacer pacer;
    pollfd fds[2] = {{t.inFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (!flushPass(snap))
        return signalDone();
    pacer.drawn();
    for (;;) {
        if (pacer.owed() && pacer.due()) {
            if (!flushPass(snap))
                break;
            pacer.drawn();
        }
        int n = poll(fds, 2, pacer.timeoutMs());
        if (stopRequested)
            break;
        if (n < 0)
            continue;  // EINTR: a signal, perhaps a resize
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            ssize_t r = read(wakeFd, &count, sizeof count);
            (void)r;
            pacer.changeSeen();
        }
        if (hungUp || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            hungUp = true;
            fds[0].fd = -1;  // the terminal went away: keep running, read no more keys
        } else if (fds[0].revents & POLLIN) {
            std::lock_guard<std::mutex> lk(cursesMtx);
            if (stopRequested)
                break;
            readKeys();
        }
        if (resizePending || bellPending)
            pacer.changeSeen();
    }
    signalDone();
}

// Without ncurses: the shell's terminal modes, and the reset sequences when the
// terminal takes them now (writing to a terminal that takes nothing would block).
void giveTerminalBack(int inFd, int outFd) {
    if (inFd >= 0)
        tcsetattr(inFd, TCSANOW, &sigTermios);
    pollfd p{outFd, POLLOUT, 0};
    if (outFd >= 0 && sigResetLen > 0 && poll(&p, 1, 0) == 1 && (p.revents & POLLOUT)) {
        ssize_t r = write(outFd, sigReset, sigResetLen);
        (void)r;
    }
}

// Waits at most a second for the thread to leave ncurses. (Polled: a timed lock is
// invisible to ThreadSanitizer, which then reports every unlock.)
bool lockCursesAtStop() {
    for (int i = 0; i < 100; i++) {
        if (cursesMtx.try_lock())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void stopAtExit() { terminalStop(true); }

} // namespace

int terminalKeyFromCurses(int rc, unsigned ch) {
    if (rc == KEY_CODE_YES) {
        switch (ch) {
        case KEY_UP: return keyUp;
        case KEY_DOWN: return keyDown;
        case KEY_LEFT: return keyLeft;
        case KEY_RIGHT: return keyRight;
        case KEY_HOME: case KEY_A1: case KEY_FIND: return keyHome;
        case KEY_END: case KEY_C1: case KEY_SELECT: return keyEnd;
        case KEY_DC: return keyDelete;
        case KEY_IC: return keyInsert;
        case KEY_PPAGE: case KEY_A3: return keyPageUp;
        case KEY_NPAGE: case KEY_C3: return keyPageDown;
        case KEY_BTAB: return keyShiftTab;
        case KEY_BACKSPACE: return keyBackspace;
        case KEY_ENTER: return keyEnter;
        default:
            if (ch >= static_cast<unsigned>(KEY_F(1)) && ch <= static_cast<unsigned>(KEY_F(10)))
                return keyF1 + static_cast<int>(ch - KEY_F(1));
            return keyNone;
        }
    }
    if (rc != OK)
        return keyNone;
    switch (ch) {
    case 8: case 127: return keyBackspace;  // terminals differ in what Backspace sends
    case 10: case 13: return keyEnter;
    case 0: return keyNone;
    }
    if (ch < 0x7F)
        return static_cast<int>(ch);  // Tab, Esc and the Ctrl letters stay control codes
    int b = unicodeToCp437(static_cast<char32_t>(ch));
    return b < 0 ? keyNone : b;
}

namespace {

// A bright foreground on its own dark colour (light blue on blue) has only bold to
// tell it apart below 16 colours, and where bold is not bright it is invisible.
void keepReadable(TerminalLook& look) {
    if (look.bg == COLOR_BLACK) {
        look.fg = COLOR_WHITE;  // dark grey on black: the normal grey
        look.bold = false;
    } else if (look.bg == COLOR_WHITE) {
        look.fg = COLOR_BLACK;  // bright white on grey
        look.bold = false;
    } else {
        look.fg = COLOR_WHITE;
        look.bold = true;
    }
}

} // namespace

TerminalLook terminalLookFor(unsigned char attr, int colours) {
    // PC colour order (blue first) to the curses order (red first).
    static const int toCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    TerminalLook look;
    look.fg = toCurses[attr & 7];
    look.bg = toCurses[(attr >> 4) & 7];
    look.blink = (attr & 0x80) != 0;
    if (attr & 0x08) {
        if (colours >= 16)
            look.fg += 8;
        else
            look.bold = true;
    }
    // Only a bright foreground: a dark one on its own colour hides a text on purpose.
    if (colours > 0 && colours < 16 && look.fg == look.bg && (attr & 0x08))
        keepReadable(look);
    return look;
}

std::string terminalScreenText() {
    ScreenLock lk(screenMutex());
    int col, row;
    screenCursorAbs(col, row);
    std::string out;
    for (int r = 1; r <= row; r++) {
        std::string line = cp437ToUtf8(screenRowText(r));
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (r == row && line.empty())
            break;
        out += line + "\n";
    }
    return out;
}

bool terminalStart(const std::string& programName, std::string& error) {
    std::lock_guard<std::mutex> lk(startStopMtx);
    if (running)
        return true;
    if (wakeFd < 0)
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd.load() < 0) {
        error = programName + ": eventfd: " + std::strerror(errno);
        return false;
    }
    if (!openTty(programName, error))
        return false;
    // Refuse a small terminal before ncurses clears it, so the message stays readable.
    winsize ws{};
    if (ioctl(t.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
        (ws.ws_col < minCols || ws.ws_row < minRows)) {
        error = sizeError(programName, ws.ws_col, ws.ws_row);
        closeTty();
        return false;
    }
    if (std::string why = unusableTerminal(programName, t.outFd); !why.empty()) {
        error = why;
        closeTty();
        return false;
    }
    chooseLocale();
    tcgetattr(t.inFd, &sigTermios);
    sigResetLen = 0;
    sigInFd = t.inFd;
    sigOutFd = t.outFd;
    installSignals();
    t.scr = newterm(nullptr, t.out, t.in);
    if (t.scr == nullptr) {
        error = cannotUse(programName);
        restoreSignals();
        closeTty();
        return false;
    }
    setupCurses();
    if (COLS < minCols || LINES < minRows) {  // LINES and COLUMNS in the environment
        error = sizeError(programName, COLS, LINES);
        endwin();
        delscreen(t.scr);
        t.scr = nullptr;
        restoreSignals();
        closeTty();
        return false;
    }
    chooseGlyphs();
    screenSetWakeHook(wake);
    screenSetBellHook([] {
        bellPending = true;
        wake();
    });
    screenInit(COLS, LINES);
    t.tooSmall = false;
    stopRequested = false;
    resizePending = false;
    bellPending = false;
    threadDone = false;
    running = true;
    t.thread = std::thread(threadBody);
    t.threadId = t.thread.get_id();
    if (!exitHandlerSet) {
        std::atexit(stopAtExit);
        exitHandlerSet = true;
    }
    return true;
}

void terminalStop(bool printScreen) {
    std::lock_guard<std::mutex> lk(startStopMtx);
    if (!running)
        return;
    stopRequested = true;
    wake();
    // The thread may be waiting for the grid's lock held by the caller (a fatal error
    // while drawing); then it is left behind: it will see the stop and touch nothing.
    bool finished = false;
    if (std::this_thread::get_id() != t.threadId) {
        std::unique_lock<std::mutex> dl(doneMtx);
        finished = doneCv.wait_for(dl, std::chrono::seconds(1), [] { return threadDone; });
    }
    if (finished)
        t.thread.join();
    else
        t.thread.detach();
    bool locked = !hungUp && lockCursesAtStop();
    screenSetWakeHook(nullptr);
    screenSetBellHook(nullptr);
    const int inFd = sigInFd, outFd = sigOutFd;
    restoreSignals();
    if (locked) {
        endwin();
        delscreen(t.scr);
        cursesMtx.unlock();
        t.scr = nullptr;
        std::fflush(t.out);
        closeTty();
    } else {
        // The thread is still inside ncurses (a terminal that takes no output), or
        // the terminal hung up: any curses call would race the thread or write to a
        // terminal that is gone, and the descriptors must stay open, or a later open
        // could get their numbers. The terminal gets its modes back directly, and
        // the reset only if it takes it at once (a SIGHUP sent by hand leaves the
        // terminal there).
        giveTerminalBack(inFd, outFd);
    }
    running = false;
    // A terminal that takes no output would hold the print up for ever.
    if (printScreen && !hungUp && (locked || t.ownFiles)) {
        std::fputs(inLocale(terminalScreenText()).c_str(), stdout);
        std::fflush(stdout);
    }
}

bool terminalRunning() { return running; }

void terminalSetResizeHook(TerminalResizeHook hook) {
    ScreenLock lk(screenMutex());
    resizeHook = std::move(hook);
}

std::string terminalTooSmallText(int cols, int rows) {
    return "Terminal too small: " + std::to_string(minCols) + " x " + std::to_string(minRows) +
           " needed, this one is " + std::to_string(cols) + " x " + std::to_string(rows) + ".";
}

void terminalHangUp() {
    hungUp = true;
    wake();
}

bool terminalHungUp() { return hungUp; }

void terminalRestoreModes() { giveTerminalBack(sigInFd, sigOutFd); }

void terminalRepaint() {
    resizePending = true;
    wake();
}

unsigned terminalFrames() { return frames.load(std::memory_order_relaxed); }
