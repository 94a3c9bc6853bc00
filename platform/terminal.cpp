#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/cursorshape.h"
#include "platform/frames.h"
#include "platform/screen.h"
#include "platform/termcolours.h"
#include "platform/termglyphs.h"
#include "platform/termkeys.h"
#include "platform/termsignals.h"
#include "platform/tty.h"

// Last: curses.h defines macros with common names (move, clear, timeout).
#include <curses.h>

namespace {

constexpr int minCols = terminalMinCols, minRows = terminalMinRows;

struct Term {
    SCREEN* scr = nullptr;
    Tty tty;
    std::thread thread;
    std::thread::id threadId;
    // The terminal is below 80 x 25: it shows the too-small line, not the grid.
    // Terminal thread only.
    bool tooSmall = false;
};

Term t;
std::atomic<bool> tooSmallShown{false};  // t.tooSmall, for the other threads
std::mutex startStopMtx;                 // terminalStart and terminalStop one at a time
std::mutex cursesMtx;                    // held by whoever is inside ncurses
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
// The start screen is being drawn (TerminalCallbacks::holdFirstFrames): no frame
// before terminalReleaseFrames or the deadline.
std::atomic<bool> framesHeld{false};
constexpr std::chrono::milliseconds longestHold{100};
std::chrono::steady_clock::time_point holdEnds;  // set before the thread starts
bool exitHandlerSet = false;
TerminalResizeHook resizeHook;  // guarded by the screen lock

// Kept open for the life of the process: the wake hook may still fire on another
// thread while the terminal stops, and must never hit a reused descriptor.
// Atomic: the signal thread, started before the terminal, may wake it at any time.
std::atomic<int> wakeFd{-1};

// One frame at a time, whichever thread draws it: two threads that each took the
// grid's changes must not send them in the other order.
std::mutex flushMtx;
// Under flushMtx. Never destroyed: a terminal thread left behind in ncurses (a
// terminal that takes no output) may still be drawing from it when the process ends.
ScreenSnapshot& snap = *new ScreenSnapshot;

// Set on a thread inside TerminalDrawsHere: the grid's wake hook leaves the terminal
// thread asleep and only notes that this thread owes a frame.
thread_local bool drawingHere = false;
thread_local bool frameOwedHere = false;

void wakeThread() {
    uint64_t one = 1;
    const int fd = wakeFd.load();
    if (fd < 0)
        return;  // not started yet: nothing to wake
    ssize_t r = write(fd, &one, sizeof one);
    (void)r;
}

// The grid's wake hook.
void wake() {
    if (drawingHere) {
        frameOwedHere = true;
        return;
    }
    wakeThread();
}

// In the SIGWINCH handler.
void onWinch() {
    resizePending = true;
    wakeThread();
}

void setupCurses() {
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // The keys are read by the thread's own poll: ncurses looking for typeahead costs
    // two system calls a frame and would break a frame off when a key is waiting.
    typeahead(-1);
    set_escdelay(25);
    termKeysDefine();
    termColoursStart();
    frameStart();
    ttyReadResetSequences();
}

// Without the curses lock: the hook takes the screen lock, and a thread that holds
// that lock may be waiting for the curses lock in terminalStop. Below the least
// size the grid is left alone, so that what the threads draw on it meanwhile is
// all there once the terminal is large enough again.
void takeNewSize(int cols, int rows) {
    t.tooSmall = cols < minCols || rows < minRows;
    tooSmallShown = t.tooSmall;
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

// One pass: takes the grid's changes (without holding the curses lock, so that a
// thread that draws while it stops the terminal cannot block us), then draws.
// Returns false when the terminal is stopping.
bool flushPass() {
    std::lock_guard<std::mutex> fl(flushMtx);
    if (hungUp) {
        screenTakeChanges(snap);  // the grid goes on; nothing is shown
        return !stopRequested;
    }
    bool resized = resizePending.exchange(false);
    int cols = COLS, rows = LINES;
    if (resized && ttySize(t.tty, cols, rows))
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
        frameDrawTooSmall(terminalTooSmallText(cols, rows));
    else if (changed && !t.tooSmall) {
        frameDraw(snap);
        cursorShapeApply(t.tty.out);
    }
    if (bell)
        beep();
    if (changed || resized || bell) {
        doupdate();
        frames.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
}

void signalDone() {
    std::lock_guard<std::mutex> lk(doneMtx);
    threadDone = true;
    doneCv.notify_all();
}

// Milliseconds the frames are still held for; 0 once they are not.
int heldForMs() {
    if (!framesHeld)
        return 0;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(holdEnds - std::chrono::steady_clock::now());
    if (left.count() > 0)
        return static_cast<int>(left.count());
    framesHeld = false;
    return 0;
}

void threadBody() {
    pthread_setname_np(pthread_self(), "kxterm");
    FramePacer pacer;
    pollfd fds[2] = {{t.tty.inFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (heldForMs() > 0) {
        pacer.changeSeen();  // the cleared screen, sent with the first frame
    } else {
        if (!flushPass())
            return signalDone();
        pacer.drawn();
    }
    for (;;) {
        const int held = heldForMs();
        if (held == 0 && pacer.owed() && pacer.due()) {
            if (!flushPass())
                break;
            pacer.drawn();
        }
        // While held, the only timeout is the hold's end, and only when a frame is owed.
        const int timeout = held == 0 ? pacer.timeoutMs() : pacer.owed() ? held : -1;
        int n = poll(fds, 2, timeout);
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
            if (termKeysRead())
                resizePending = true;
        }
        if (resizePending || bellPending)
            pacer.changeSeen();
    }
    signalDone();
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

// The frame a drawing thread owes, drawn on that thread; false when it is the
// terminal thread's to draw: a resize, the bell, a hang-up or a stop is under way,
// the terminal thread is inside ncurses (it may be stuck on a terminal that takes
// no output), or the terminal would not take the frame at once. A thread that
// draws here must never wait on the terminal.
bool drawOwedFrameHere() {
    std::lock_guard<std::mutex> fl(flushMtx);
    if (!running || stopRequested || hungUp || resizePending || bellPending || framesHeld)
        return false;
    std::unique_lock<std::mutex> lk(cursesMtx, std::try_to_lock);
    if (!lk.owns_lock() || stopRequested)
        return false;
    pollfd out{t.tty.outFd, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT))
        return false;
    const bool changed = screenTakeChanges(snap);
    if (!changed || t.tooSmall)
        return true;
    frameDraw(snap);
    cursorShapeApply(t.tty.out);
    doupdate();
    frames.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace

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

bool terminalStart(const std::string& programName, std::string& error,
                   TerminalCallbacks callbacks) {
    std::lock_guard<std::mutex> lk(startStopMtx);
    if (running)
        return true;
    if (wakeFd < 0)
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd.load() < 0) {
        error = programName + ": eventfd: " + std::strerror(errno);
        return false;
    }
    if (!ttyOpen(t.tty, programName, error))
        return false;
    // Refuse a small terminal before ncurses clears it, so the message stays readable.
    int cols = 0, rows = 0;
    if (ttySize(t.tty, cols, rows) && (cols < minCols || rows < minRows)) {
        error = ttySizeError(programName, cols, rows);
        ttyClose(t.tty);
        return false;
    }
    if (std::string why = ttyUnusable(programName, t.tty.outFd); !why.empty()) {
        error = why;
        ttyClose(t.tty);
        return false;
    }
    ttyChooseLocale();
    ttySaveModes(t.tty.inFd, t.tty.outFd);
    termSignalsInstall(onWinch);
    t.scr = newterm(nullptr, t.tty.out, t.tty.in);
    if (t.scr == nullptr) {
        error = ttyCannotUse(programName);
        termSignalsRestore();
        ttyClose(t.tty);
        return false;
    }
    setupCurses();
    if (COLS < minCols || LINES < minRows) {  // LINES and COLUMNS in the environment
        error = ttySizeError(programName, COLS, LINES);
        endwin();
        delscreen(t.scr);
        t.scr = nullptr;
        termSignalsRestore();
        ttyClose(t.tty);
        return false;
    }
    termGlyphsChoose();
    ScreenCallbacks shown;
    shown.wake = wake;
    shown.bell = [] {
        bellPending = true;
        wakeThread();
    };
    screenSetCallbacks(std::move(shown));
    screenInit(COLS, LINES);
    {
        // Before the thread runs, so that no resize comes between the size and the layout.
        ScreenLock lk(screenMutex());
        resizeHook = std::move(callbacks.resized);
        if (callbacks.layOut)
            callbacks.layOut(screenCols(), screenRows());
    }
    t.tooSmall = false;
    tooSmallShown = false;
    holdEnds = std::chrono::steady_clock::now() + longestHold;
    framesHeld = callbacks.holdFirstFrames;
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
    wakeThread();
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
    screenSetCallbacks({});
    const int inFd = ttySavedInFd(), outFd = ttySavedOutFd();
    termSignalsRestore();
    if (locked) {
        cursorShapeRestore(t.tty.out);
        endwin();
        delscreen(t.scr);
        cursesMtx.unlock();
        t.scr = nullptr;
        std::fflush(t.tty.out);
        ttyClose(t.tty);
    } else {
        // The thread is still inside ncurses (a terminal that takes no output), or
        // the terminal hung up: any curses call would race the thread or write to a
        // terminal that is gone, and the descriptors must stay open, or a later open
        // could get their numbers. The terminal gets its modes back directly, and
        // the reset only if it takes it at once (a SIGHUP sent by hand leaves the
        // terminal there).
        ttyGiveBack(inFd, outFd);
    }
    running = false;
    // A terminal that takes no output would hold the print up for ever.
    if (printScreen && !hungUp && (locked || t.tty.ownFiles)) {
        std::fputs(termInLocale(terminalScreenText()).c_str(), stdout);
        std::fflush(stdout);
    }
}

bool terminalRunning() { return running; }

bool terminalTooSmall() { return tooSmallShown; }

std::string terminalTooSmallText(int cols, int rows) {
    return "Terminal too small: " + std::to_string(minCols) + " x " + std::to_string(minRows) +
           " needed, this one is " + std::to_string(cols) + " x " + std::to_string(rows) + ".";
}

void terminalHangUp() {
    hungUp = true;
    wakeThread();
}

bool terminalHungUp() { return hungUp; }

void terminalRestoreModes() { ttyGiveBack(ttySavedInFd(), ttySavedOutFd()); }

void terminalRepaint() {
    resizePending = true;
    wakeThread();
}

void terminalReleaseFrames() {
    if (framesHeld.exchange(false))
        wakeThread();
}

TerminalDrawsHere::TerminalDrawsHere() : outer_(drawingHere) { drawingHere = true; }

TerminalDrawsHere::~TerminalDrawsHere() {
    drawingHere = outer_;
    if (outer_ || !frameOwedHere)
        return;
    frameOwedHere = false;
    if (!drawOwedFrameHere())
        wakeThread();
}

unsigned terminalFrames() { return frames.load(std::memory_order_relaxed); }
