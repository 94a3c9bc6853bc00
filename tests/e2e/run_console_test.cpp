// `ambro --run COMMAND` against what the SysOp's console shows for the same line,
// the robot running on the same board.
//
// The normalised form compared: each line as text with trailing blanks removed.
// The console's rows are those between the echoed command and the next prompt;
// a --run line wider than the console's 80 columns is cut into the 80-column rows
// the console wraps it into. Nothing else is changed on either side. The terminal
// is 60 rows tall so that no report fills the console window and pages, which
// --run never does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "bbbs/statfile.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "support/e2e.h"

namespace {

constexpr int cols = 80, rows = 60;
constexpr const char* clock = "2026-12-22 10:15:00";
constexpr const char* prompt = "Kestrix/2>";
constexpr int firstRow = 7;  // the console window's first row

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// What --run prints, in the console's rows.
std::vector<std::string> runRows(const Board& board, const std::string& command, std::string* err) {
    std::string out;
    const std::string errFile = board.path("run.err");
    const int status =
        runCommand("cd '" + board.dir.path() + "' && KX_SOUND=off KX_CLOCK='" + clock + "' " +
                       testBinary("ambro") + " --run '" + command + "' 2>'" + errFile + "'",
                   &out);
    *err = readBytes(errFile) + (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "<failed>");
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(out, "\n")) {
        // Rows are cut by characters, not bytes: the report's line drawing is UTF-8.
        std::u32string wide;
        for (size_t i = 0; i < line.size();) {
            char32_t cp = 0;
            i += utf8Decode(line, i, cp);
            wide += cp;
        }
        do {
            std::string row;
            for (char32_t c : wide.substr(0, cols))
                appendUtf8(row, c);
            lines.push_back(trimRight(row));
            wide = wide.size() > cols ? wide.substr(cols) : std::u32string();
        } while (!wide.empty());
    }
    return lines;
}

class RunConsoleE2E : public testing::Test {
protected:
    Board board;
    PtyProgram p;

    void SetUp() override {
        ASSERT_TRUE(startRobot(p, board.dir.path(), {.clock = clock, .cols = cols, .rows = rows}))
            << p.screenText();
        // The bar up at row 6, so that the console window has the terminal's rows.
        p.sendKeys("movebar 6\r");
        ASSERT_TRUE(p.waitFor([&] { return p.rowText(6).rfind(" Users: Call ", 0) == 0; }, 5000))
            << p.screenText();
    }
    void TearDown() override {
        if (p.running()) {
            p.sendKeys("quit\r");
            EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
        }
    }

    // The last row that starts with the prompt, at or below `from`; 0 when none.
    int promptRow(int from = 1) {
        for (int r = rows; r >= from; r--)
            if (p.rowText(r).rfind(prompt, 0) == 0)
                return r;
        return 0;
    }

    // Types the command on a cleared console and returns the rows it printed.
    std::vector<std::string> consoleRows(const std::string& command) {
        p.sendKeys("cls\r");
        EXPECT_TRUE(p.waitFor(
            [&] { return p.rowText(firstRow) == prompt && p.rowText(firstRow + 1).empty(); }, 3000))
            << p.screenText();
        p.sendKeys(command + "\r");
        EXPECT_TRUE(p.waitFor(
            [&] { return promptRow(firstRow + 1) > firstRow && p.rowText(promptRow()) == prompt; },
            5000))
            << p.screenText();
        // The prompt moves before the last rows are drawn.
        p.pump(300);
        EXPECT_EQ(p.rowText(firstRow), prompt + command) << p.screenText();
        std::vector<std::string> lines;
        for (int r = firstRow + 1; r < promptRow(); r++)
            lines.push_back(trimRight(p.rowText(r)));
        return lines;
    }
};

// The label of the newest day in the board's statistics, which bbsim dates by the
// real clock: a label of its own week is a day report, any other an unknown word.
std::string newestDayLabel(const Board& board) {
    StatRecord rec;
    EXPECT_TRUE(
        decodeRecordFrom(readBytes(board.path("stat/bbbsstat.dat")), decodeStatRecord, rec));
    return dayLabel(rec.today().dayNumber);
}

void expectSameRows(const std::string& command, const std::vector<std::string>& console,
                    const std::vector<std::string>& run) {
    ASSERT_FALSE(console.empty()) << command;
    EXPECT_EQ(run, console) << command;
}

// The reports and listings whose answer does not depend on the moment: the
// uptimes and the seconds to the year 2000 go on between the two.
TEST_F(RunConsoleE2E, ReportsAndListingsPrintWhatTheConsoleShows) {
    const std::string day = newestDayLabel(board);
    const std::vector<std::string> commands = {
        "stat", "rec",      day,     "list", "ustat", "me",           "fullmoon", "age",
        "horo", "busyhour", "mstat", "help", "who",   "user ann lee", "lc"};
    for (const std::string& command : commands) {
        std::vector<std::string> console = consoleRows(command);
        std::string err;
        std::vector<std::string> run = runRows(board, command, &err);
        EXPECT_TRUE(err.empty()) << command << ": " << err;
        expectSameRows(command, console, run);
    }
}

// The log listings: --run's shows also the line the console's listing logged.
TEST_F(RunConsoleE2E, TheLogListingsPrintWhatTheConsoleShowsAndItsLogLine) {
    for (const std::string command : {"blog", "log"}) {
        std::vector<std::string> console = consoleRows(command);
        std::string err;
        std::vector<std::string> run = runRows(board, command, &err);
        EXPECT_TRUE(err.empty()) << command << ": " << err;
        ASSERT_FALSE(run.empty());
        const std::string logged = "261222 10:15 Log viewed by local";
        if (command == "blog") {
            EXPECT_EQ(run.front(), logged);
            run.erase(run.begin());
        } else {
            EXPECT_EQ(run.back(), logged);
            run.pop_back();
        }
        expectSameRows(command, console, run);
    }
}

}  // namespace
