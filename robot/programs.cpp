/*
 * Starts other programs and turns what they print into console rows. The waited-for runs all pass
 * through runBudgeted, which polls for a stop, the time limit and the directory size while the
 * child's bytes go through ConsoleLines and consoleSafe to consolePrintRows. Command lines become
 * argument vectors first, by splitting at blanks and then replacing macros inside each word.
 * StartSession takes a separate path: it hands the program to tmux or a terminal emulator and
 * doesn't wait for the program itself.
 */
#include "robot/programs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/startdir.h"
#include "platform/cp437.h"
#include "platform/diskspace.h"
#include "platform/spawn.h"
#include "platform/terminal.h"
#include "robot/childlimits.h"
#include "robot/state.h"

namespace {

void printRows(const std::string& text) { consolePrintRows(text); }

// Tabs to the next multiple of eight columns, as a terminal shows them.
std::string expandTabs(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c != '\t') {
            out += c;
            continue;
        }
        // Writes at least one blank, so a tab already on a stop moves a full eight: "ab" plus a
        // tab gives 8 columns, and eight characters plus a tab give 16.
        do
            out += ' ';
        while (out.size() % 8 != 0);
    }
    return out;
}

// The child's output, drawn line by line as it comes.
class ConsoleLines {
public:
    // Chunks may end anywhere, even inside a UTF-8 character, so the unfinished tail waits in
    // pending_ until its line feed arrives and only whole lines are converted.
    void add(std::string_view bytes) {
        pending_.append(bytes);
        size_t lf;
        while ((lf = pending_.find('\n')) != std::string::npos) {
            show(pending_.substr(0, lf));
            pending_.erase(0, lf + 1);
        }
    }
    // Shows a last line that had no line feed; it must run after the child's final bytes have been
    // added.
    void finish() {
        if (!pending_.empty())
            show(pending_);
        pending_.clear();
    }

private:
    // The CR of a CR LF ending goes first; otherwise the search for the last CR would find it and
    // erase the whole line. "10%\r20%\r" therefore shows "20%".
    static void show(std::string line) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A progress line redrawn after each CR shows as a terminal would show it.
        size_t cr = line.rfind('\r');
        if (cr != std::string::npos)
            line.erase(0, cr + 1);
        // Tabs are expanded before consoleSafe, which would otherwise treat them as control codes.
        printRows(consoleSafe(expandTabs(line)));
    }
    std::string pending_;
};

// For display only: words are not quoted, so an argument containing blanks can't be told from two.
std::string joined(const std::vector<std::string>& argv) {
    std::string out;
    for (size_t i = 0; i < argv.size(); i++)
        out += (i ? " " : "") + argv[i];
    return out;
}

ChildOutcome runBudgeted(const std::vector<std::string>& argv, const std::string& dir,
                         const ChildBudget& budget) {
    printRows(">>>" + consoleSafe(joined(argv)));
    ConsoleLines lines;
    ChildOutcome out;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Starting at the start time makes the first poll measure the tree at once, if a tree limit is
    // set.
    Clock::time_point nextLook = start;
    ChildEnd why = ChildEnd::Exited;
    // A scanner that hangs must not keep the robot from ending, nor the scan.
    auto cancel = [&] {
        // One reason is chosen per poll, a stop request before the time limit and that before the
        // size. Once why has left Exited it never returns to it, so later polls keep asking for
        // the end.
        if (quitFlag.load())
            why = ChildEnd::Stopped;
        else if (budget.seconds > 0 && Clock::now() - start >= std::chrono::seconds(budget.seconds))
            why = ChildEnd::TimedOut;
        else if (budget.maxTreeBytes && Clock::now() >= nextLook) {
            // Walking the tree costs far more than reading the clock, so looks are at least 500 ms
            // apart.
            nextLook = Clock::now() + std::chrono::milliseconds(500);
            if (treeBytes(dir, budget.maxTreeBytes) > budget.maxTreeBytes)
                why = ChildEnd::TooMuch;
        }
        return why != ChildEnd::Exited;
    };
    SpawnLimits limits;
    limits.maxFileBytes = budget.maxFileBytes;
    SpawnResult r = spawnAndWait(
        argv, dir, [&](std::string_view b) { lines.add(b); }, cancel, limits);
    // Flushes the unfinished last line before "Return=" is printed, keeping the output in order.
    lines.finish();
    // Whatever the child drew on the terminal itself goes.
    terminalRepaint();
    if (!r.started) {
        printRows("Execution error #" + IntToText(r.startError));
        // Still holds its defaults here, exit code -1 and NotStarted, which is how callers
        // recognise a failed start.
        return out;
    }
    printRows("Return=" + IntToText(r.exitCode));
    // What was written between the last look and the end counts too.
    if (why == ChildEnd::Exited && budget.maxTreeBytes &&
        treeBytes(dir, budget.maxTreeBytes) >= budget.maxTreeBytes)
        why = ChildEnd::TooMuch;
    out.exitCode = r.exitCode;
    out.end = why;
    // Only the two budget ends are logged here; Stopped goes back to the caller in the outcome
    // alone. The size is shown in whole MB: 52428800 >> 20 is 50.
    if (why == ChildEnd::TimedOut)
        logLineF(" `4*** `f" + budget.what + " \"" + consoleSafe(argv[0]) +
                 "\" ended: it ran past its " + IntToText(budget.seconds) + " s `4***");
    else if (why == ChildEnd::TooMuch)
        logLineF(" `4*** `f" + budget.what + " \"" + consoleSafe(argv[0]) +
                 "\" ended: the work directory grew past " +
                 IntToText(static_cast<int32_t>(budget.maxTreeBytes >> 20)) + " MB `4***");
    return out;
}

// Callers get the exit code alone, so the reason for the end is lost. No tree limit is set, so dir
// may be empty without any directory being measured.
int runIn(const std::vector<std::string>& argv, const std::string& dir) {
    ChildBudget b;
    b.what = "Program";
    b.seconds = currentChildLimits().eventSeconds;
    return runBudgeted(argv, dir, b).exitCode;
}

void logSessionError(int rc) {
    logLineF(" `4*** `fDosStartSession error #" + IntToText(rc) + " at EXTERNAL://execute `4***");
}

}  // namespace

// One console print a screen row: the console counts a print as one row, so a
// longer line would leave its count behind the cursor.
void consolePrintRows(const std::string& text) {
    // One column less than the layout's width, and never under 2, so that pos advances even on a
    // tiny or zero width. At 80 columns, 200 characters make rows of 79, 79 and 42.
    const size_t width = static_cast<size_t>(std::max(2, layoutNow().width - 1));
    size_t pos = 0;
    // The body runs once even for empty text, which gives a blank row.
    do {
        ConsolePrint(Target::Console, "`7" + text.substr(pos, width) + "\r\n");
        pos += width;
    } while (pos < text.size());
}

// Runs of blanks yield no empty words: "a  b" gives "a" and "b". Quotes have no special meaning
// and stay in the words.
std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t end = line.find(' ', pos);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > pos)
            words.emplace_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

std::string uploadPath(std::string_view name) {
    return absoluteFromStart(bbbs.bbbsUploadTmpDir) + std::string(name);
}

namespace {
// Macros are replaced one after another in table order, and the limit is applied after each step,
// so text holding no macro is cut as well. A limit of npos can never be exceeded and so means no
// cut.
std::string expandUncut(std::string_view text, std::string_view name, size_t limit) {
    const std::pair<const char*, std::string> macros[] = {
        {"%e", "\x1b"}, {"%r", "\r"}, {"%p", uploadPath(name)},          {"%f", "*.*"}, {"%F", "*"},
        {"%d", "*.*"},  {"%D", "*"},  {"%c", GetEnvironment("COMSPEC")},
    };
    std::string out(text);
    for (const auto& [macro, value] : macros) {
        out = ReplaceAll(out, macro, value);
        if (out.size() > limit)
            out.resize(limit);
    }
    return out;
}
}  // namespace

std::string ExpandCommandMacros(std::string_view line, std::string_view name) {
    return expandUncut(line, name, 255);
}

std::vector<std::string> expandCommandWords(std::string_view line, std::string_view name) {
    // Splitting comes first so that blanks in a value can't make new arguments: "x %p" stays two
    // words even when the upload is named "a b.zip".
    std::vector<std::string> words = splitCommandLine(line);
    for (std::string& w : words)
        w = expandUncut(w, name, std::string::npos);
    return words;
}

int RunProgram(const std::vector<std::string>& argv) { return runIn(argv, std::string()); }

std::string workDirectoryPath() {
    std::string dir = absoluteFromStart(cfg.workDir);
    // Stops at one character, so the root directory stays "/" instead of becoming empty.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

int RunInWorkDirectory(const std::vector<std::string>& argv) {
    return runIn(argv, workDirectoryPath());
}

ChildOutcome RunLimitedInWorkDirectory(const std::vector<std::string>& argv,
                                       const ChildBudget& budget) {
    return runBudgeted(argv, workDirectoryPath(), budget);
}

ChildOutcome RunLimitedIn(const std::string& dir, const std::vector<std::string>& argv,
                          const ChildBudget& budget) {
    return runBudgeted(argv, dir, budget);
}

std::string shellProgram() {
    for (const char* var : {"COMSPEC", "SHELL"}) {
        // A variable set to nothing counts as unset, and the next choice is tried.
        std::string v = GetEnvironment(var);
        if (!v.empty())
            return v;
    }
    return "/bin/sh";
}

void StartSession(const std::string& program, const std::string& inputs, const std::string& title) {
    std::vector<std::string> cmd = {program};
    for (const std::string& w : splitCommandLine(inputs))
        cmd.push_back(w);
    const char* tmux = std::getenv("TMUX");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // TMUX must be set and not empty, and tmux must be found in the path; otherwise the display is
    // tried.
    if (tmux && *tmux && programInPath("tmux")) {
        // In the robot's own directory, as a shell started from the robot would be.
        std::vector<std::string> argv = {"tmux", "new-window",     "-n", title,
                                         "-c",   startDirectory(), "--"};
        // The "--" before these words ends tmux's own options, so an argument starting with "-"
        // goes to the program.
        argv.insert(argv.end(), cmd.begin(), cmd.end());
        // Waits for the tmux command, which returns once the window is made, not for the program
        // running in it.
        SpawnResult r = spawnAndWait(argv, std::string(), {});
        if (!r.started || r.exitCode != 0)
            logSessionError(r.started ? r.exitCode : r.startError);
        // A tmux failure is logged and ends the attempt; the terminal emulator is not tried after
        // it.
        return;
    }
    if (((x11 && *x11) || (wayland && *wayland)) && programInPath("x-terminal-emulator")) {
        std::vector<std::string> argv = {"x-terminal-emulator", "-T", title, "-e"};
        argv.insert(argv.end(), cmd.begin(), cmd.end());
        // Detached, because the emulator may live as long as its window and waiting would hold up
        // the robot.
        if (int rc = spawnDetached(argv); rc != 0)
            logSessionError(rc);
        return;
    }
    logLineF(" `4*** `fNo window for \"" + consoleSafe(title) +
             "\": not inside tmux, and no display with a terminal emulator `4***");
}

std::string consoleSafe(std::string_view text) {
    // The backquote introduces colour codes such as "`7", so it is replaced last, after
    // conversion, and none can reach the console or log from the text.
    std::string out = logSafe(utf8ToCp437(text));
    for (char& c : out)
        if (c == '`')
            c = '\'';
    return out;
}
