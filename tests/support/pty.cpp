/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm emulator, so that a
 * test can read the screen as a user would see it. Output moves only while a caller waits or
 * pumps: pumpOnce reads a piece, keeps the raw bytes and passes them to the emulator, whose cells
 * the screen queries then look up. Keys and the emulator's own replies go the other way, through
 * the master descriptor. start comes first, since the queries need the emulator it creates;
 * waitExit or kill collects the process.
 */
#include "support/pty.h"

#include "platform/cp437.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

extern char** environ;

struct PtyProgram::Impl {
    VTerm* vt = nullptr;
    // Belongs to vt and goes with it in vterm_free.
    VTermScreen* screen = nullptr;
    int master = -1;
    pid_t pid = -1;
    bool exited = false;
    bool eof = false;  // the pty's other side is closed: everything has been read
    // As waitpid gives it, meaningful only once exited is true; waitExit decodes it.
    int status = 0;
    int bells = 0;
    // Must match the emulator's size, since cell checks its bounds against these.
    int cols = 80, rows = 25;
    std::string out;

    // Reads what is there within ms; false when nothing came.
    bool pumpOnce(int ms);
    VTermScreenCell cell(int row, int col) const;
};

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". A rest below 1 ms
// counts as 0.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// A write may take only part of the bytes, so it goes on with the rest. Any error but EINTR ends
// it silently, as when the program has gone.
void writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// The emulator's replies to the program's queries, and the keys it encodes.
void onOutput(const char* s, size_t len, void* user) {
    auto* d = static_cast<PtyProgram::Impl*>(user);
    if (d->master >= 0)
        writeAll(d->master, s, len);
}

int onBell(void* user) {
    static_cast<PtyProgram::Impl*>(user)->bells++;
    return 1;
}

// The slots go by position: the fifth is the bell.
const VTermScreenCallbacks screenCallbacks = {
    nullptr, nullptr, nullptr, nullptr, onBell, nullptr, nullptr, nullptr,
};

// -1 for the default colour, the palette index for an indexed one, else the RGB value with bit 24
// set, so that RGB black (0x1000000) is not taken for palette entry 0.
int colourIndex(const VTermColor& c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return c.indexed.idx;
    return 0x1000000 | (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

// The environment for the child: ours, without the size variables, plus the additions.
std::vector<std::string> childEnvironment(const PtyOptions& o) {
    // Defaults that o.env may override: a TERM given there replaces this value instead of adding a
    // second TERM entry.
    std::vector<std::pair<std::string, std::string>> adds = {{"TERM", "xterm-256color"},
                                                             {"LC_ALL", "C.UTF-8"}};
    for (const auto& [name, value] : o.env) {
        auto it = std::find_if(adds.begin(), adds.end(), [&](auto& a) { return a.first == name; });
        if (it != adds.end())
            it->second = value;
        else
            adds.emplace_back(name, value);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced =
            std::any_of(adds.begin(), adds.end(), [&](auto& a) { return a.first == name; });
        // Only inherited entries are dropped; a name that is also among the additions is still set
        // below.
        const bool removed = std::find(o.unset.begin(), o.unset.end(), name) != o.unset.end();
        // Programs commonly believe these two before the terminal's own size, which would defeat
        // the window size given to forkpty.
        if (!replaced && !removed && name != "LINES" && name != "COLUMNS")
            env.push_back(entry);
    }
    for (const auto& [name, value] : adds)
        env.push_back(name + "=" + value);
    return env;
}

}  // namespace

std::string testBinary(const std::string& name) {
    const char* bin = std::getenv("KX_TEST_BIN");
    return std::string(bin ? bin : ".") + "/" + name;
}

bool PtyProgram::Impl::pumpOnce(int ms) {
    if (eof || master < 0)
        return false;
    pollfd p{master, POLLIN, 0};
    // An interrupted poll also counts as nothing read; the callers' loops simply try again.
    int r = poll(&p, 1, ms);
    if (r <= 0)
        return false;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) {
        // Nothing was read, but true keeps a draining loop such as waitExit's going.
        if (n < 0 && errno == EINTR)
            return true;
        eof = true;  // EIO: the program and everything it started closed the pty
        return false;
    }
    out.append(buf, static_cast<size_t>(n));
    // This may call onOutput, which writes an answer to the program before the call returns. A
    // UTF-8 character split between two reads is completed by the next one.
    vterm_input_write(vt, buf, static_cast<size_t>(n));
    return true;
}

VTermScreenCell PtyProgram::Impl::cell(int row, int col) const {
    VTermScreenCell c{};
    // Rows and columns count from 1 here and from 0 in libvterm; outside the screen the cell is
    // all zeros, which reads as a blank.
    if (row < 1 || row > rows || col < 1 || col > cols)
        return c;
    VTermPos pos{row - 1, col - 1};
    vterm_screen_get_cell(screen, pos, &c);
    return c;
}

PtyProgram::PtyProgram() : d(std::make_unique<Impl>()) {}

PtyProgram::~PtyProgram() {
    // The child is killed and reaped before its terminal and the emulator go.
    kill();
    if (d->master >= 0)
        close(d->master);
    if (d->vt)
        vterm_free(d->vt);
}

bool PtyProgram::start(const PtyOptions& o, std::string* error) {
    // pid stays set after the program ends, so one object runs one program only.
    if (o.argv.empty() || d->pid > 0) {
        if (error)
            *error = o.argv.empty() ? "no program given" : "already started";
        return false;
    }
    d->cols = o.cols, d->rows = o.rows;
    d->vt = vterm_new(o.rows, o.cols);
    vterm_set_utf8(d->vt, 1);
    vterm_output_set_callback(d->vt, onOutput, d.get());
    d->screen = vterm_obtain_screen(d->vt);
    vterm_screen_enable_altscreen(d->screen, 1);
    vterm_screen_set_callbacks(d->screen, &screenCallbacks, d.get());
    vterm_screen_reset(d->screen, 1);

    // Everything the child needs is built before the fork: after it, in a process
    // with threads, only async-signal-safe calls are allowed.
    std::vector<std::string> env = childEnvironment(o);
    // These pointers borrow from o.argv and env, so neither may change before execve.
    std::vector<char*> argv, envp;
    for (const auto& a : o.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* dir = o.workDir.empty() ? nullptr : o.workDir.c_str();

    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(o.cols);
    ws.ws_row = static_cast<unsigned short>(o.rows);
    // The size is set before the program runs, so its first query already sees it.
    pid_t pid = forkpty(&d->master, nullptr, nullptr, &ws);
    if (pid < 0) {
        if (error)
            *error = "forkpty failed";
        return false;
    }
    if (pid == 0) {
        // A blocked-signal mask survives execve; without this the program would inherit the one of
        // the calling thread.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (dir && chdir(dir) != 0)
            _exit(126);
        // No PATH search: a relative argv[0] is resolved after the chdir, thus from workDir.
        execve(argv[0], argv.data(), envp.data());
        static const char msg[] = "exec failed\r\n";
        // Standard error is the pty, so the message shows up on the emulated screen.
        ssize_t w = write(2, msg, sizeof msg - 1);
        (void)w;
        _exit(127);
    }
    // Programs started later must not inherit the master, or closing it here would not hang up the
    // terminal.
    fcntl(d->master, F_SETFD, FD_CLOEXEC);
    d->pid = pid;
    return true;
}

void PtyProgram::sendKeys(std::string_view bytes) {
    if (d->master >= 0)
        writeAll(d->master, bytes.data(), bytes.size());
}

void PtyProgram::sendKey(PtyKey key) {
    // Indexed by the PtyKey value, so the order must follow that enum up to F1. Tab stands twice,
    // for Tab and ShiftTab, which differ by the modifier alone.
    static const VTermKey keys[] = {
        VTERM_KEY_UP,    VTERM_KEY_DOWN, VTERM_KEY_LEFT, VTERM_KEY_RIGHT,     VTERM_KEY_HOME,
        VTERM_KEY_END,   VTERM_KEY_INS,  VTERM_KEY_DEL,  VTERM_KEY_PAGEUP,    VTERM_KEY_PAGEDOWN,
        VTERM_KEY_ENTER, VTERM_KEY_TAB,  VTERM_KEY_TAB,  VTERM_KEY_BACKSPACE, VTERM_KEY_ESCAPE,
    };
    int k = static_cast<int>(key);
    if (key >= PtyKey::F1) {
        vterm_keyboard_key(
            d->vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(k - static_cast<int>(PtyKey::F1) + 1)),
            VTERM_MOD_NONE);
        return;
    }
    // The emulator picks the bytes by the modes the program has set, such as application cursor
    // keys, and sends them through onOutput.
    vterm_keyboard_key(d->vt, keys[k], key == PtyKey::ShiftTab ? VTERM_MOD_SHIFT : VTERM_MOD_NONE);
}

bool PtyProgram::waitFor(const std::function<bool()>& pred, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Tested before end of output and deadline, so it is looked at once even with a timeout of
        // 0, and again after the last output.
        if (pred())
            return true;
        if (d->eof)
            return false;
        int left = msLeft(deadline);
        if (left <= 0)
            return false;
        // Short slices let a condition that depends on something other than output, such as a
        // file, be seen within about 50 ms.
        d->pumpOnce(std::min(left, 50));
    }
}

bool PtyProgram::waitForText(std::string_view text, int timeoutMs) {
    return waitFor([&] { return screenContains(text); }, timeoutMs);
}

// Lasts the whole time even when output comes early; only the end of output cuts it short.
void PtyProgram::pump(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    int left;
    while ((left = msLeft(deadline)) > 0 && !d->eof)
        d->pumpOnce(left);
}

std::string PtyProgram::rowText(int row) const {
    std::string s;
    for (int c = 1; c <= d->cols; c++) {
        VTermScreenCell cell = d->cell(row, c);
        // Blank cells have no character; -1 marks the right half of a wide one.
        if (cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1)) {
            s += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; i++)
            appendUtf8(s, cell.chars[i]);
        if (cell.width == 2)
            c++;
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string PtyProgram::screenText() const {
    std::string s;
    for (int r = 1; r <= d->rows; r++)
        s += (r < 10 ? " " : "") + std::to_string(r) + "|" + rowText(r) + "\n";
    return s;
}

// Looks within single rows: text that wraps is not found, nor are blanks at the end of a row,
// which rowText strips.
bool PtyProgram::screenContains(std::string_view text) const {
    for (int r = 1; r <= d->rows; r++)
        if (rowText(r).find(text) != std::string::npos)
            return true;
    return false;
}

char32_t PtyProgram::cellChar(int row, int col) const {
    VTermScreenCell cell = d->cell(row, col);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

int PtyProgram::cellFg(int row, int col) const { return colourIndex(d->cell(row, col).fg, true); }
int PtyProgram::cellBg(int row, int col) const { return colourIndex(d->cell(row, col).bg, false); }
bool PtyProgram::cellBold(int row, int col) const { return d->cell(row, col).attrs.bold; }
bool PtyProgram::cellBlink(int row, int col) const { return d->cell(row, col).attrs.blink; }

void PtyProgram::cursor(int& row, int& col) const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(d->vt), &pos);
    row = pos.row + 1, col = pos.col + 1;
}

int PtyProgram::bellCount() const { return d->bells; }

bool PtyProgram::cookedMode() const {
    termios tio{};
    if (d->master < 0 || tcgetattr(d->master, &tio) != 0)
        return false;
    // On Linux the master reports the settings of the program's side.
    return (tio.c_lflag & ICANON) && (tio.c_lflag & ECHO) && (tio.c_lflag & ISIG);
}
const std::string& PtyProgram::output() const { return d->out; }

void PtyProgram::resize(int cols, int rows) {
    d->cols = cols, d->rows = rows;
    // The emulator changes first, so that the redraw the program makes on SIGWINCH meets the new
    // size.
    vterm_set_size(d->vt, rows, cols);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (d->master >= 0)
        ioctl(d->master, TIOCSWINSZ, &ws);
}

void PtyProgram::hangUp() {
    if (d->master >= 0)
        close(d->master);
    d->master = -1;
    // Ends the waiting loops at once. The process is not reaped here; waitExit still can do that.
    d->eof = true;
}

int PtyProgram::waitExit(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (d->pid > 0 && !d->exited) {
        int st = 0;
        if (waitpid(d->pid, &st, WNOHANG) == d->pid) {
            d->exited = true;
            d->status = st;
            break;
        }
        int left = msLeft(deadline);
        if (left <= 0)
            return -1;
        // pumpOnce returns immediately after the end of output, so without the sleep this loop
        // would spin. Until then, reading keeps the program from blocking on a full pty.
        if (d->eof)
            usleep(10000);  // output is over; the exit is still on its way
        else
            d->pumpOnce(std::min(left, 20));
    }
    if (d->pid <= 0)
        return -1;
    // Last output may still be in the pty after the exit; it is read until 50 ms pass in silence.
    while (d->pumpOnce(50)) {
    }
    // The shell's convention: death by SIGKILL (9) gives 137. -1 is left for a timeout or a
    // program never started.
    if (WIFSIGNALED(d->status))
        return 128 + WTERMSIG(d->status);
    return WEXITSTATUS(d->status);
}

void PtyProgram::kill() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (d->pid <= 0 || d->exited)
        return;
    ::kill(d->pid, SIGKILL);
    int st = 0;
    waitpid(d->pid, &st, 0);
    d->exited = true;
    d->status = st;
}

pid_t PtyProgram::pid() const { return d->pid; }
// Tells only what waitExit or kill has noticed: a program that ended by itself counts as running
// until then.
bool PtyProgram::running() const { return d->pid > 0 && !d->exited; }
