// The console's line editor (completion over the enabled commands, then through
// the keyboard queue on the headless grid), the input rows while other threads print, the idle
// switch, the commands events hand over, and the console loop.
#include "robot/localconsole.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

#include "common/infobar.h"
#include "platform/keyboard.h"
#include "robot/layout.h"
#include "robot/reportboard.h"
#include "support/editorkeys.h"
#include "support/faults.h"
#include "support/eventually.h"
#include "support/robotservices.h"

namespace {

using Lines = std::vector<std::string>;

class Completion : public ReportBoard {};

// One walk with Tab: the words switched off, the text already in the line, the keys pressed and
// the line expected afterwards.
struct TabCase {
    const char* name;
    std::vector<std::string> disabled;
    std::string typed;
    Keys keys;
    std::string line;
};

TEST_F(Completion, WalksTheEnabledCommandsInOrder) {
    const TabCase cases[] = {
        {"empty line: the first word", {}, "", K(keyTab), ">"},
        {"then the next ones", {}, "", K(keyTab, keyTab), ">>"},
        {"third", {}, "", K(keyTab, keyTab, keyTab), "?"},
        {"fourth, in small letters", {}, "", K(keyTab, keyTab, keyTab, keyTab), "age"},
        {"a blank line counts as empty", {}, "   ", K(keyTab), ">"},
        {"a typed start", {}, "st", K(keyTab), "stat"},
        {"Tab again moves on to the next word", {}, "st", K(keyTab, keyTab), "sysstat"},
        {"leading blanks and case do not matter", {}, "  sT", K(keyTab), "stat"},
        {"letters only are lowered", {}, "dd", K(keyTab), "dd.mm"},
        {"no word fits: nothing happens", {}, "zz", K(keyTab), "zz"},
        {"the end of the list stops Tab", {}, "y", K(keyTab, keyTab, keyTab, keyTab), "yell"},
        {"another key starts the walk afresh",
         {},
         "",
         K(keyTab, keyTab, keyBackspace, keyTab),
         ">"},
        {"a disabled word never completes", {"STAT"}, "st", K(keyTab), "st"},
        {"disabled words sort first as empty entries", {"AGE", "AVA", "STAT"}, "", K(keyTab), ""},
        {"one empty line per disabled word", {"AGE", "AVA", "STAT"}, "", Keys(3, keyTab), ""},
        {"then the first enabled word", {"AGE", "AVA", "STAT"}, "", Keys(4, keyTab), ">"},
        {"and on past the gap", {"AGE", "AVA", "STAT"}, "", Keys(7, keyTab), "blog"},
    };
    for (const TabCase& c : cases) {
        SCOPED_TRACE(c.name);
        enableAllBut(c.disabled);
        Typed t = typeInto(c.keys, {}, enabledCommands, c.typed);
        EXPECT_EQ(t.ed.line, c.line);
        EXPECT_EQ(t.ed.cursor, static_cast<int>(c.line.size()));
    }
}

TEST_F(Completion, TabEndsTheWrap) {
    // The prompt takes ten of the 80 columns, so 72 blanks run over into a second row. They still
    // count as an empty line, and Tab puts the first word in their place.
    Typed t = typeInto(K(std::string(72, ' '), keyTab), {}, enabledCommands);
    EXPECT_EQ(t.ed.line, ">");
    EXPECT_FALSE(t.ed.wrapped);
}

// --- the editor on the screen

constexpr int inputRow = 25;    // the console window's last row on an 80 x 25 screen
constexpr int firstOutput = 7;  // the console window's first row

// Keys go in one at a time, so an editor that is already running may act on the first before the
// last is queued.
void push(const Keys& keys) {
    for (int k : keys)
        keyboardPush(k);
}

// Counts rows, not occurrences. A result of 1 for the prompt shows that scrolling left no second
// copy of the input in the output.
int rowsHolding(const std::string& text) {
    int n = 0;
    for (int r = 1; r <= screenRows(); r++)
        n += screenLine(r).find(text) != std::string::npos;
    return n;
}

void cursorAt(int& col, int& row) { screenCursorAbs(col, row); }

// readConsoleLine on its own thread, as the main thread runs it while others print.
class RunningEditor {
public:
    explicit RunningEditor(const std::string& p = prompt)
        : thread_([this, p] {
              // Stored by the thread itself, since this is the number under which the kernel lists
              // it in /proc.
              tid_ = static_cast<long>(gettid());
              result_ = readConsoleLine(p);
              // Set after the result, so it also tells finish that the editor no longer waits for
              // a key.
              done_ = true;
          }) {}
    // Ends the thread even when a failed ASSERT leaves the test early; destroying a std::thread
    // that can still be joined would end the whole program. It also happens before TearDown takes
    // the hooks away.
    ~RunningEditor() { finish(); }
    // Ends the line with Enter if the editor still runs, waits for the thread and returns its
    // line. A second call finds nothing to join and returns the same text, so the destructor may
    // call it again.
    std::string finish() {
        if (thread_.joinable()) {
            // Once the editor has returned, nobody would take this Enter, and a following reader
            // would get it.
            if (!done_)
                keyboardPush(keyEnter);
            thread_.join();
        }
        return result_;
    }
    bool done() const { return done_; }
    // How often the editor's thread has gone to sleep (its voluntary context switches).
    long sleeps() const {
        // The thread may not have stored its number yet, and task 0 does not exist.
        while (tid_ == 0)
            std::this_thread::yield();
        std::ifstream f("/proc/self/task/" + std::to_string(tid_) + "/status");
        std::string line;
        // The match must be at the start of the line, because "nonvoluntary_ctxt_switches:"
        // contains the same words. The label is 24 characters long, and stol skips the blank space
        // after it.
        while (std::getline(f, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                return std::stol(line.substr(24));
        // Reached when the thread has ended and its status file is gone.
        return -1;
    }

private:
    // The thread stays the last member: it starts running while the object is being built and
    // writes to the three members above it, which must exist by then.
    std::atomic<long> tid_{0};
    std::atomic<bool> done_{false};
    std::string result_;
    std::thread thread_;
};

class ConsoleEditor : public ReportBoard {
protected:
    void SetUp() override {
        ReportBoard::SetUp();
        // The console's part of the robot's services, as its assembly installs them.
        changeRobotServices([](RobotServices& s) {
            s.consoleLines = dispatchMessage;
            s.program.pagerStop = quitRequested;
            s.program.inputErase = consoleInputErase;
            s.program.inputRedraw = consoleInputRedraw;
            s.program.platform.clockChanged = keyboardNudge;
        });
        keyboardClear();
        cfg.kbdPollNormalMs = 2;
        cfg.kbdPollIdleMs = 20;
        timeOfLastKey = UnixNow();
        if (consoleIdle())
            consoleKeyArrived();
        keyboardPollMs = cfg.kbdPollNormalMs;
        consoleHistory() = LineHistory{};
    }
    void TearDown() override {
        keyboardClear();
        robotServicesInstall(RobotServices{});
        ReportBoard::TearDown();
    }
    // Only the redraw hook can repair the input then: the poll sleeps for minutes.
    void slowPoll() { keyboardPollMs = 600000; }

    // Besides checking a row, this is how a test waits until the editor's thread has dealt with
    // the keys pushed before. The whole row must match, without the blanks at its end.
    static bool rowIs(int row, const std::string& text) {
        return eventually([&] { return screenLine(row) == text; });
    }
    // Fills the console window: the output reaches its bottom and scrolls from then on.
    static void fillConsole(int lines) {
        for (int i = 1; i <= lines; i++)
            ConsolePrint(Target::Console, "line " + std::to_string(i) + "\r\n");
    }
};

TEST_F(ConsoleEditor, ReadsAnEditedLineFromTheKeyboardQueue) {
    push(K("  helo", keyLeft, "l", keyEnd, "!  ", keyEnter));
    EXPECT_EQ(readConsoleLine(prompt), "hello!");
    // The line stays in the output where the next console text would go; the input
    // row is left empty.
    EXPECT_EQ(screenLine(firstOutput), "Kestrix/2>  hello!");
    EXPECT_EQ(screenLine(inputRow), "");
    EXPECT_EQ(layoutNow().consoleLine, 2);
    EXPECT_EQ(screenCell(1, firstOutput).attr, colMagenta);
    EXPECT_EQ(screenCell(10, firstOutput).attr, colLightGrey);
    EXPECT_EQ(consoleHistory().entry(20), "  hello!  ");
}

TEST_F(ConsoleEditor, ABlankLineReturnsEmpty) {
    push(K("   ", keyEnter));
    EXPECT_EQ(readConsoleLine(prompt), "");
}

TEST_F(ConsoleEditor, HistoryCarriesFromOneLineToTheNext) {
    // All three lines are queued at once, and each call takes keys only up to its own Enter. In
    // the third line two steps up pass "second" and reach "first", where the cursor stands at the
    // end.
    push(K("first", keyEnter, "second", keyEnter, keyUp, keyUp, "!", keyEnter));
    EXPECT_EQ(readConsoleLine(prompt), "first");
    EXPECT_EQ(readConsoleLine(prompt), "second");
    EXPECT_EQ(readConsoleLine(prompt), "first!");
}

TEST_F(ConsoleEditor, InputRowShowsPromptLineAndCursor) {
    RunningEditor ed;
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>"));
    push(K("abcd", keyLeft, keyLeft));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>abcd"));
    // Moving the cursor does not change the text of the row, so it needs a wait of its own. The
    // prompt fills columns 1 to 10 and "abcd" 11 to 14; two steps back from 15 give 13.
    ASSERT_TRUE(eventually([] {
        int c, r;
        cursorAt(c, r);
        return c == 13 && r == firstOutput;
    }));
    EXPECT_EQ(screenCell(14, firstOutput).attr, colLightGrey);
    EXPECT_EQ(ed.finish(), "abcd");
}

// The prompt stands right under the last output, moves down with it, and once the
// window is full stays on its last row while the output scrolls above it.
TEST_F(ConsoleEditor, ThePromptFollowsTheOutputDownToTheFootOfTheWindow) {
    // With the poll out of the way, each check right after a print shows that the print itself
    // moved the input.
    slowPoll();
    RunningEditor ed;
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>"));
    push(K("ab"));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>ab"));
    fillConsole(3);
    // Line n stands on row n + 6, so three lines end on row 9 and the prompt moves to row 10.
    EXPECT_EQ(screenLine(firstOutput + 2), "line 3");
    EXPECT_EQ(screenLine(firstOutput + 3), "Kestrix/2>ab");
    int c, r;
    cursorAt(c, r);
    EXPECT_EQ(r, firstOutput + 3);
    EXPECT_EQ(rowsHolding("Kestrix/2>"), 1);

    for (int i = 4; i <= 18; i++)  // down to the row above the foot
        ConsolePrint(Target::Console, "line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(screenLine(inputRow - 1), "line 18");
    EXPECT_EQ(screenLine(inputRow), "Kestrix/2>ab");
    ConsolePrint(Target::Console, "line 19\r\n");
    EXPECT_EQ(screenLine(inputRow - 1), "line 19");
    EXPECT_EQ(screenLine(firstOutput), "line 2");
    EXPECT_EQ(screenLine(inputRow), "Kestrix/2>ab");
    EXPECT_EQ(ed.finish(), "ab");
}

TEST_F(ConsoleEditor, AfterClsThePromptStartsAgainAtTheTop) {
    fillConsole(30);
    // The loop needs its own thread because the test looks at the screen between two commands.
    std::thread loop([] { runConsole(); });
    push(K("cls", keyEnter));
    EXPECT_TRUE(rowIs(firstOutput, "Kestrix/2>"));
    EXPECT_EQ(rowsHolding("line"), 0);
    // QUIT is the way out of the loop; without it the join would wait forever.
    push(K("quit", keyEnter));
    loop.join();
}

TEST_F(ConsoleEditor, CtrlZClearsTheLineAndLeavesItAbove) {
    RunningEditor ed;
    push(K("abc", ctrlZ));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
    EXPECT_EQ(screenLine(firstOutput + 1), "Kestrix/2>");  // right under it
    push(K("x", keyEnter));
    EXPECT_EQ(ed.finish(), "x");
    EXPECT_EQ(consoleHistory().entry(20), "x");
    // Only the line ended with Enter is in the history; the one thrown away with Ctrl-Z left no
    // entry.
    EXPECT_EQ(consoleHistory().entry(19), "");
}

TEST_F(ConsoleEditor, LogPrintFromAnotherThreadLeavesInputAndCursor) {
    slowPoll();
    RunningEditor ed;
    push(K("abc", keyLeft));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
    logLineF(" `7Something happened.");
    // The log has its own rows above the console window, so a log line must not push the input
    // down.
    EXPECT_EQ(screenLine(2), "10:30 Something happened.");
    EXPECT_EQ(screenLine(firstOutput), "Kestrix/2>abc");
    int c, r;
    cursorAt(c, r);
    // "abc" ends in column 13 and the cursor would stand in 14; one step left gives 13. The print
    // has to bring it back there, not leave it behind its own text.
    EXPECT_EQ(c, 13);
    EXPECT_EQ(r, firstOutput);
}

TEST_F(ConsoleEditor, ConsolePrintsFromAnotherThreadScrollAboveTheInput) {
    slowPoll();
    RunningEditor ed;
    push(K("abc"));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
    fillConsole(30);
    // Repaired before ConsolePrint returned: no poll ran meanwhile.
    EXPECT_EQ(screenLine(inputRow), "Kestrix/2>abc");
    EXPECT_EQ(screenLine(inputRow - 1), "line 30");
    EXPECT_EQ(screenLine(inputRow - 2), "line 29");
    EXPECT_EQ(screenLine(firstOutput), "line 13");
    int c, r;
    cursorAt(c, r);
    EXPECT_EQ(c, 14);
    EXPECT_EQ(r, inputRow);
    push(K(keyEnter));
    EXPECT_EQ(ed.finish(), "abc");
    // On Enter the typed line becomes part of the output, which scrolls once more and leaves the
    // last row blank.
    EXPECT_EQ(screenLine(inputRow - 1), "Kestrix/2>abc");
    EXPECT_EQ(screenLine(inputRow), "");
}

TEST_F(ConsoleEditor, AnUnfinishedLineStaysReadableUntilALineEndsOrAKeyComes) {
    slowPoll();
    fillConsole(30);
    RunningEditor ed;
    push(K("abc"));
    ASSERT_TRUE(rowIs(inputRow, "Kestrix/2>abc"));
    // The carriage return goes back to column 1 without ending the line, so the text stays on the
    // input's row and the input is held back.
    ConsolePrint(Target::Console, "`f--More--\r");
    EXPECT_EQ(screenLine(inputRow), "--More--");
    // Starts at column 1 and overwrites the "--More--". Its line break finishes the row, and the
    // input can return below it.
    ConsolePrint(Target::Console, "a longer line after it\r\n");
    EXPECT_EQ(screenLine(inputRow - 1), "a longer line after it");
    EXPECT_EQ(screenLine(inputRow), "Kestrix/2>abc");
    ConsolePrint(Target::Console, "`f--More--\r");
    // A key brings the input back even though the unfinished text is still there, since the typist
    // has to see the line.
    push(K("d"));
    EXPECT_TRUE(rowIs(inputRow, "Kestrix/2>abcd"));
}

TEST_F(ConsoleEditor, LongAnsiLinesFromAnotherThreadKeepEveryRow) {
    slowPoll();
    fillConsole(30);
    RunningEditor ed;
    push(K("abc"));
    ASSERT_TRUE(rowIs(inputRow, "Kestrix/2>abc"));
    // The first 80 characters fill a row exactly and the tail starts a new one, so one print moves
    // the window by more than a row.
    const std::string text = std::string(80, 'x') + "tail of the line";
    ConsolePrintAnsi("\x1b[1;33m" + text + "\x1b[0m");
    ConsolePrint(Target::Console, "\r\n");
    EXPECT_EQ(screenLine(inputRow - 2), std::string(80, 'x'));
    EXPECT_EQ(screenLine(inputRow - 1), "tail of the line");
    // The colour has to travel with the text when the rows scroll, not just the letters.
    EXPECT_EQ(screenCell(1, inputRow - 1).attr, colYellow);
    EXPECT_EQ(screenLine(inputRow), "Kestrix/2>abc");
    EXPECT_EQ(screenLine(inputRow - 3), "line 30");
}

TEST_F(ConsoleEditor, AnythingElseDrawnOverTheInputIsRepairedAtTheNextPoll) {
    RunningEditor ed;
    push(K("abc"));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
    {
        // Both changes are made under one lock, so the editor's thread cannot repair the row
        // between them. The lock ends with the block; if it were still held during the wait, no
        // repair could happen.
        ScreenLock lk(screenMutex());
        ConsolePrint(Target::Direct, "WAIT!");  // at the cursor, no hook
        screenSetCell(1, firstOutput, ScreenCell{'#', 0x4F});
    }
    EXPECT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
    EXPECT_EQ(screenCell(1, firstOutput).attr, colMagenta);
}

// The word of a data file's wait is drawn over the input too, yet it is meant to
// be seen: it stays until the wait erases it, and the input is repaired after.
TEST_F(ConsoleEditor, AWaitForALockedFileStaysInViewOverTheInput) {
    RunningEditor ed;
    push(K("abc"));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
    writeBytes(dir / "bbbsuser.dat", "x");
    ChildLock lock(dir / "bbbsuser.dat");
    ASSERT_TRUE(lock.held());
    std::thread reader([&] { (void)OpenDataFile(dir / "bbbsuser.dat", "rb", Flavour::GiveUp); });
    ASSERT_TRUE(
        eventually([] { return screenLine(firstOutput).find("WAIT!") != std::string::npos; }));
    int shown = 0, looks = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
         std::chrono::steady_clock::now() < end; looks++) {
        shown += screenLine(firstOutput).find("WAIT!") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    lock.release();
    reader.join();
    EXPECT_GT(shown, looks / 2) << shown << " of " << looks;
    EXPECT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
}

TEST_F(ConsoleEditor, AWrappedLineTakesTwoRowsAndOutputScrollsAboveThem) {
    slowPoll();
    fillConsole(30);
    ASSERT_EQ(screenLine(inputRow - 1), "line 30");
    RunningEditor ed;
    const std::string w75(75, 'w');
    push(K(w75));
    // 75 letters do not fit behind the prompt: 70 fill its row and 5 go to the next. The cursor
    // follows them in column 6.
    ASSERT_TRUE(rowIs(inputRow, std::string(5, 'w')));
    EXPECT_EQ(screenLine(inputRow - 1), "Kestrix/2>" + std::string(70, 'w'));
    EXPECT_EQ(screenLine(inputRow - 2), "line 30");  // moved up to make room
    int c, r;
    cursorAt(c, r);
    EXPECT_EQ(c, 6);
    EXPECT_EQ(r, inputRow);

    ConsolePrint(Target::Console, "next 1\r\n");
    ConsolePrint(Target::Console, "next 2\r\n");
    // The two input rows are fixed, so output now ends on row 23 and each new line scrolls only
    // the rows above.
    EXPECT_EQ(screenLine(inputRow - 2), "next 2");
    EXPECT_EQ(screenLine(inputRow - 3), "next 1");
    EXPECT_EQ(screenLine(inputRow - 4), "line 30");
    EXPECT_EQ(screenLine(inputRow - 1), "Kestrix/2>" + std::string(70, 'w'));
    EXPECT_EQ(screenLine(inputRow), std::string(5, 'w'));
    EXPECT_EQ(rowsHolding("Kestrix/2>"), 1) << "a copy of the input row was left in the output";

    // Shorter again: the wrap stays, the cursor goes back to the prompt's row.
    push(Keys(10, keyBackspace));
    ASSERT_TRUE(rowIs(inputRow - 1, "Kestrix/2>" + std::string(65, 'w')));
    EXPECT_EQ(screenLine(inputRow), "");
    cursorAt(c, r);
    // Ten letters fewer leave 65 behind the ten columns of the prompt, so the cursor stands in
    // column 76.
    EXPECT_EQ(c, 76);
    EXPECT_EQ(r, inputRow - 1);

    // Ctrl-Z: the output comes down again, the thrown-away line stays above the prompt.
    push(K(ctrlZ));
    ASSERT_TRUE(rowIs(inputRow, "Kestrix/2>"));
    EXPECT_EQ(screenLine(inputRow - 1), "Kestrix/2>" + std::string(65, 'w'));
    EXPECT_EQ(screenLine(inputRow - 2), "next 2");
    EXPECT_EQ(screenLine(inputRow - 3), "next 1");
}

TEST_F(ConsoleEditor, WrappedLineWhileTheOutputReachesTheRowAboveTheInput) {
    slowPoll();
    fillConsole(17);  // rows 7..23: the next text would go on row 24
    RunningEditor ed;
    push(K(std::string(75, 'w')));
    ASSERT_TRUE(rowIs(inputRow, std::string(5, 'w')));
    EXPECT_EQ(screenLine(inputRow - 2), "line 17");
    ConsolePrint(Target::Console, "next\r\n");
    EXPECT_EQ(screenLine(inputRow - 2), "next");
    EXPECT_EQ(screenLine(inputRow - 3), "line 17");
    EXPECT_EQ(screenLine(inputRow - 1), "Kestrix/2>" + std::string(70, 'w'));
    EXPECT_EQ(screenLine(inputRow), std::string(5, 'w'));
    EXPECT_EQ(rowsHolding("Kestrix/2>"), 1);
}

TEST_F(ConsoleEditor, EnterOnAWrappedLineWritesBothRowsIntoTheOutput) {
    RunningEditor ed;
    push(K(std::string(75, 'w')));
    ASSERT_TRUE(rowIs(firstOutput + 1, std::string(5, 'w')));
    // Before the window is full both input rows move down together: "one" takes row 7, and the
    // input stands on rows 8 and 9.
    ConsolePrint(Target::Console, "one\r\n");
    EXPECT_EQ(screenLine(firstOutput), "one");
    push(K(keyEnter));
    EXPECT_EQ(ed.finish(), std::string(75, 'w'));
    EXPECT_EQ(screenLine(firstOutput + 1), "Kestrix/2>" + std::string(70, 'w'));
    EXPECT_EQ(screenLine(firstOutput + 2), std::string(5, 'w'));
    EXPECT_EQ(screenLine(inputRow - 1), "");
    EXPECT_EQ(screenLine(inputRow), "");
    ConsolePrint(Target::Console, "two\r\n");
    // The output must go on below both rows of the finished line, on row 10; counting only one row
    // would overwrite the five letters.
    EXPECT_EQ(screenLine(firstOutput + 3), "two");
}

TEST_F(ConsoleEditor, PendingCommandIsDispatchedWhileTheSysOpIsAway) {
    RunningEditor ed;
    push(K("ab"));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>ab"));
    // A handed-over command starts with one byte that holds a node number, here the robot's own,
    // followed by the text of the command.
    setPendingCommand(std::string(1, static_cast<char>(cfg.robotNode)) + "xyzzy");
    ASSERT_TRUE(eventually([] { return screenHas({"Unknown command."}); }));
    // The editor has taken the command out of its slot, so it cannot run a second time.
    EXPECT_EQ(takePendingCommand(), "");
    EXPECT_EQ(screenLine(firstOutput), "Unknown command.");
    EXPECT_EQ(screenLine(firstOutput + 1), "Kestrix/2>ab");  // the input follows the output
    EXPECT_EQ(ed.finish(), "ab");
}

TEST_F(ConsoleEditor, PendingCommandIsDispatchedInIdleModeToo) {
    // The switch needs more than the limit, hence one second extra. The clock is moved before the
    // editor starts, so it goes idle without a key having come.
    clockAdvance(consoleIdleSeconds + 1);
    RunningEditor ed;
    ASSERT_TRUE(eventually([] { return consoleIdle(); }));
    setPendingCommand(std::string(1, static_cast<char>(cfg.robotNode)) + "xyzzy");
    EXPECT_TRUE(eventually([] { return screenHas({"Unknown command."}); }));
}

TEST_F(ConsoleEditor, QuitEndsTheInputWithAnEmptyLine) {
    RunningEditor ed;
    push(K("abc"));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
    requestQuit();
    EXPECT_TRUE(eventually([&] { return ed.done(); }));
    EXPECT_EQ(ed.finish(), "");
    // Quitting drops the half-typed line: its row is cleared, and neither the output nor the
    // history keeps it.
    EXPECT_EQ(screenLine(firstOutput), "");
    EXPECT_EQ(consoleHistory().entry(20), "");
}

// The console sleeps while nothing needs it (the poll of the fixture is 2 ms, so a
// polling loop would wake over a hundred times here), and each cause wakes it at once.
TEST_F(ConsoleEditor, TheWaitSleepsUntilACauseAndWakesAtOnceForEach) {
    struct Case {
        const char* name;
        std::function<void()> cause;
        std::function<bool()> seen;
    };
    fillConsole(30);  // the input at the window's foot, where output cannot move it
    RunningEditor ed;
    ASSERT_TRUE(rowIs(inputRow, "Kestrix/2>"));
    const std::string fromRobot(1, static_cast<char>(cfg.robotNode));
    const Case cases[] =
        {
            {"a key", [] { push(K("x")); }, [] { return screenLine(inputRow) == "Kestrix/2>x"; }},
            {"a command an event hands over", [&] { setPendingCommand(fromRobot + "xyzzy"); },
             [] { return screenHas({"Unknown command."}); }},
            {"another thread drawing over the input row",
             [] {
        screenSetCell(1, inputRow, ScreenCell{'#', 0x4F});
             },
             [] {
        return screenCell(1, inputRow) == ScreenCell{'K', colMagenta};
            }},
               {"the clock set past the idle switch", [] { clockAdvance(consoleIdleSeconds + 1); },
                [] { return consoleIdle(); }},
               {"the quit flag", [] { requestQuit(); }, [&] { return ed.done(); }},
               };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last cause's work
        const long before = ed.sleeps();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LE(ed.sleeps() - before, 1) << "woke with nothing to do";
        const auto t0 = std::chrono::steady_clock::now();
        c.cause();
        ASSERT_TRUE(eventually(c.seen, 2000));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    }
    EXPECT_EQ(ed.finish(), "");
}

// A page left waiting sleeps, but the quit flag still ends it at once.
TEST_F(ConsoleEditor, APageWaitingAtMoreEndsAtTheQuitFlag) {
    // -1 stands for "has not returned yet", as the pause itself is expected to answer 0 at the
    // quit flag.
    std::atomic<int> answer{-1};
    std::thread pager([&] { answer = MorePause(0); });
    ASSERT_TRUE(eventually([] { return screenHas({"--More--"}); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // asleep in the wait
    requestQuit();
    // Does not stop the test when it fails, because the thread must still be joined below.
    EXPECT_TRUE(eventually([&] { return answer != -1; }, 1000));
    if (answer == -1)
        keyboardPush('x');  // so that a pager that missed the flag still ends
    pager.join();
    EXPECT_EQ(answer, 0);
}

TEST_F(ConsoleEditor, AnInterruptingPromptGivesTheRowsBackToTheFirst) {
    // MOVEBAR handed over by an event asks for its row while a line is being typed.
    RunningEditor outer;
    push(K("abc"));
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>abc"));
    setPendingCommand(std::string(1, static_cast<char>(cfg.robotNode)) + "movebar");
    ASSERT_TRUE(rowIs(firstOutput, "New centerpos:"));
    push(K("x", keyEnter));
    ASSERT_TRUE(rowIs(firstOutput + 2, "Kestrix/2>abc"));
    EXPECT_EQ(screenLine(firstOutput), "New centerpos: x");
    EXPECT_EQ(screenLine(firstOutput + 1), "Invalid number.");
    push(K("d", keyEnter));
    EXPECT_EQ(outer.finish(), "abcd");
    EXPECT_EQ(consoleHistory().entry(20), "abcd");
    EXPECT_EQ(consoleHistory().entry(19), "x");
}

// --- idle mode

NodeRecord robotRecord(const std::string& bytes) {
    return decodeNodeRecord(
        recordSpan<nodeRecordSize>(bytes, (cfg.robotNode - 1) * nodeRecordSize));
}

TEST_F(ConsoleEditor, IdleAfterMoreThan120SecondsAndBackAtTheNextKey) {
    timeOfLastKey = UnixNow();
    // Exactly 120 seconds is not yet idle; one second more is.
    clockAdvance(120);
    consoleIdleCheck();
    EXPECT_FALSE(consoleIdle());
    EXPECT_EQ(keyboardPollMs, 2);
    clockAdvance(1);
    consoleIdleCheck();
    EXPECT_TRUE(consoleIdle());
    EXPECT_EQ(keyboardPollMs, 20);

    chatLineCounter = 7;
    // Moves the clock away from all earlier times, so a record with the present time must have
    // been written by the key.
    clockAdvance(300);
    consoleKeyArrived();
    EXPECT_FALSE(consoleIdle());
    EXPECT_EQ(keyboardPollMs, 2);
    EXPECT_EQ(timeOfLastKey, UnixNow());
    EXPECT_EQ(chatLineCounter, 1);
    NodeRecord r = robotRecord(statusFile());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lastUpdate, UnixNow());  // shown active again
}

TEST_F(ConsoleEditor, HiddenLocalUsersLeaveTheNodeRecordAlone) {
    cfg.hideLocalUsers = true;
    clockAdvance(121);
    consoleIdleCheck();
    ASSERT_TRUE(consoleIdle());
    // The whole file is compared, so a change to the time of the last update would show up too.
    const std::string before = statusFile();
    consoleKeyArrived();
    EXPECT_FALSE(consoleIdle());
    EXPECT_EQ(statusFile(), before);
}

TEST_F(ConsoleEditor, TheLoopSlowsDownWhenIdleAndComesBackAtAKey) {
    RunningEditor ed;
    ASSERT_TRUE(rowIs(firstOutput, "Kestrix/2>"));
    clockAdvance(60);
    // Many polls of 2 ms fit into this time, so the editor had the chance to go idle too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(consoleIdle());
    // Together with the first 60 seconds this makes 121, just past the limit.
    clockAdvance(61);
    ASSERT_TRUE(eventually([] { return consoleIdle() && keyboardPollMs == 20; }));
    push(K("x"));
    ASSERT_TRUE(eventually([] { return !consoleIdle() && keyboardPollMs == 2; }));
    EXPECT_EQ(robotRecord(statusFile()).lastUpdate, UnixNow());
    EXPECT_EQ(ed.finish(), "x");
}

TEST_F(ConsoleEditor, ANewInputRefreshesTheNodeRecordAfter110Seconds) {
    struct Case {
        int away;
        bool refreshed;
    };
    for (Case c : {Case{110, false}, Case{111, true}}) {
        SCOPED_TRACE(c.away);
        // Writes the node file anew for each case, so a refresh from one case cannot be taken for
        // one in the next.
        writeNodes({{2, "Bob", "Bob"}, {3, "Ann", "Ann Lee"}});
        // Moves the last key into the past and leaves the clock alone. Below, 110 seconds leave
        // the record as it is and 111 refresh it.
        timeOfLastKey = UnixNow() - c.away;
        push(K(keyEnter));
        readConsoleLine(prompt);
        bool written = robotRecord(statusFile()).lastUpdate == UnixNow();
        EXPECT_EQ(written, c.refreshed);
    }
}

// --- the console loop

TEST_F(ConsoleEditor, RunConsoleDispatchesLinesAndEndsAtQuit) {
    consoleLinkNode = 3;
    // The loop runs on the test's own thread, so all its keys are queued beforehand and QUIT must
    // be among them. The word is recognised with blanks around it and in mixed case.
    push(K("xyzzy", keyEnter, "   ", keyEnter, " QuIt ", keyEnter));
    runConsole();
    EXPECT_TRUE(quitFlag);
    EXPECT_TRUE(screenHas({"Unknown command."}));
    EXPECT_EQ(rowsHolding("Unknown command."), 1);  // the blank line went nowhere
    // The linked node saw both lines, QUIT included, the blank one not.
    EXPECT_EQ(textsTo(3), (Lines{"xyzzy", "QuIt"}));
}

TEST_F(ConsoleEditor, MoveBarWithoutArgumentAsksAtTheConsole) {
    std::thread loop([] { runConsole(); });
    push(K("movebar", keyEnter));
    // The typed command stays on the first row, so the question appears on the second.
    EXPECT_TRUE(rowIs(firstOutput + 1, "New centerpos:"));
    EXPECT_EQ(screenCell(1, firstOutput + 1).attr, colWhite);
    // The first Enter answers the question with an empty line, which gives the loop back its own
    // prompt for "quit".
    push(K(keyEnter, "quit", keyEnter));
    loop.join();
    EXPECT_TRUE(quitFlag);
}

}  // namespace

namespace {

// The terminal grows and shrinks while a line is typed at the foot of a full
// console: the input follows the window's new foot, with what is typed and the
// cursor after it, and the newest output stays right above it.
TEST_F(ConsoleEditor, AResizeRedrawsTheInputAtTheNewFoot) {
    screenInit(100, 32);
    consoleSetLayout(startLayout(100, 32));
    fillConsole(40);
    RunningEditor ed;
    push(K("typed"));
    ASSERT_TRUE(rowIs(32, "Kestrix/2>typed"));

    struct Size {
        int cols, rows, bar;
    };
    for (const Size& z : {Size{80, 25, 6}, Size{132, 40, 11}, Size{80, 25, 6}}) {
        SCOPED_TRACE(std::to_string(z.cols) + " x " + std::to_string(z.rows));
        relayoutScreen(z.cols, z.rows);
        // Shrunk to 25 rows the console is full, its foot on row 25; grown from there
        // the output keeps its 18 rows below the bar and the input stays right under it.
        // At 132 columns the node panel stands right of the console's 80.
        const int input = z.bar + 19;
        ASSERT_TRUE(eventually([&] { return screenLineLeft(input, 80) == "Kestrix/2>typed"; }));
        EXPECT_EQ(screenLineLeft(input - 1, 80), "line 40");
        EXPECT_EQ(screenLineLeft(z.bar + 1, 80), "line 23");
        int c, r;
        cursorAt(c, r);
        EXPECT_EQ(c, 16);
        EXPECT_EQ(r, input);
        EXPECT_EQ(rowsHolding("Kestrix/2>typed"), 1) << "no copy left behind";
        if (z.cols > 80) {
            EXPECT_EQ(screenCell(81, z.bar + 1).ch, 0xB3) << "the panel's edge";
        }
    }
    push(K("!"));
    EXPECT_TRUE(rowIs(25, "Kestrix/2>typed!"));
    EXPECT_EQ(ed.finish(), "typed!");
    screenInit(80, 25);
}

}  // namespace
