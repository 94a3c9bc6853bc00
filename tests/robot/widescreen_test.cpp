// The robot's screen on terminals of several sizes: at 80 x 25 as it has always
// been; taller, the bar lower and the log window taller with it; from 120 columns a
// node panel at the right, in the who list's colours. Whole screens are compared
// with the golden files in tests/golden (text and colours of every cell); with
// KX_GOLDEN_UPDATE=1 in the environment the test writes them instead, to be read
// and committed by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/infobar.h"
#include "common/stats.h"
#include "platform/cp437.h"
#include "robot/layout.h"
#include "robot/nodepanel.h"
#include "robot/nodestatus.h"
#include "robot/wholist.h"
#include "support/infobarfixture.h"
#include "nodeboard.h"

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

std::string goldenPath(const std::string& name) {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../golden/" + name + ".txt";
}

// Every row three times: its text (UTF-8), its foregrounds and its backgrounds,
// one hexadecimal digit a cell.
std::string screenDump() {
    std::string out;
    for (int row = 1; row <= screenRows(); row++) {
        std::string text, fg, bg;
        for (int col = 1; col <= screenCols(); col++) {
            const ScreenCell c = screenCell(col, row);
            text += static_cast<char>(c.ch);
            fg += hexDigits[c.attr & 0x0F];
            bg += hexDigits[(c.attr >> 4) & 0x0F];
        }
        const std::string number = (row < 10 ? "0" : "") + std::to_string(row);
        out += number + "T|" + cp437ToUtf8(text, true) + "\n";
        out += number + "F|" + fg + "\n";
        out += number + "B|" + bg + "\n";
    }
    return out;
}

// The differing rows, for a failure message that can be read.
std::string firstDifferences(const std::string& want, const std::string& got) {
    auto split = [](const std::string& t) {
        std::vector<std::string> lines;
        for (size_t at = 0, end; at < t.size(); at = end + 1) {
            end = t.find('\n', at);
            if (end == std::string::npos)
                end = t.size();
            lines.push_back(t.substr(at, end - at));
        }
        return lines;
    };
    std::vector<std::string> a = split(want), b = split(got);
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) && shown < 6; i++) {
        const std::string x = i < a.size() ? a[i] : "", y = i < b.size() ? b[i] : "";
        if (x != y) {
            out += "want " + x + "\n got " + y + "\n";
            shown++;
        }
    }
    return out;
}

class WideScreen : public NodeBoard {
protected:
    void SetUp() override {
        NodeBoard::SetUp();
        bbbs.bbbsStatDir = dir.path();
        writeBytes(dir / "bbbsstat.dat", recordBytes(typicalRecord(), encodeStatRecord));
        consoleSetLogFile("NUL");
    }
    void TearDown() override {
        setCurrentStats(nullptr);
        screenInit(80, 25);
        NodeBoard::TearDown();
    }

    // Callers on nodes 1 and 2 (the one on 2 idle for five minutes), node 3 free and
    // the robot's own record on node 4.
    void writeBoardNodes() {
        std::string bytes;
        const int32_t updated[] = {UnixNow(), UnixNow() - 300};
        const Caller callers[] = {{1, "Ann", "Ann Lee"}, {2, "Bob", "Bob Stone"}};
        for (int k = 0; k < 2; k++) {
            NodeRecord r = callerRecord(callers[k]);
            r.lastUpdate = updated[k];
            bytes += recordBytes(r, encodeNodeRecord);
        }
        bytes += recordBytes(defaultNodeRecord(0x0A1E, UnixNow()), encodeNodeRecord);
        writeBytes(dir / "bbbsnode", bytes);
        setRobotNodeStatus(1);
    }

    // The robot's screen at start, a few log lines and console lines on it.
    void drawScreenAt(int cols, int rows) {
        screenInit(cols, rows);
        consoleSetLayout(startLayout(cols, rows));
        ASSERT_TRUE(DrawScreenFrame());
        WriteTitleClock("10:30.15");
        logLineF(" `7Kestrix/2: program started.");
        logLineF(" `7Login: Ann Lee (Ann)");
        ConsolePrint(Target::Console, "`fKestrix/2>`7who\r\n");
        ConsolePrint(Target::Console, "`2Node  Speed Status\r\n");
        nodePanelRefresh();
    }
};

TEST_F(WideScreen, EachSizeDrawsItsGoldenScreen) {
    writeBoardNodes();
    struct Case {
        int cols, rows;
        const char* golden;
    } cases[] = {
        {80, 25, "robot_80x25"},
        {120, 40, "robot_120x40"},
        {200, 50, "robot_200x50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        drawScreenAt(c.cols, c.rows);
        const std::string got = screenDump();
        if (std::getenv("KX_GOLDEN_UPDATE")) {
            writeBytes(goldenPath(c.golden), got);
            continue;
        }
        const std::string want = readBytes(goldenPath(c.golden));
        EXPECT_EQ(want.size(), got.size());
        EXPECT_TRUE(want == got) << firstDifferences(want, got);
    }
}

// The panel's own column, the text left of it: (col, row) of the screen.
std::string panelRow(int row) {
    const int left = screenCols() - nodePanelColumns(screenCols()) + 1;
    std::string s = screenRowText(row).substr(static_cast<size_t>(left - 1));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST_F(WideScreen, AResizeLaysThePanelOutAgainAndGivesItsColumnsBack) {
    writeBoardNodes();
    drawScreenAt(120, 40);
    ASSERT_EQ(layoutNow().width, 80);
    ASSERT_EQ(panelRow(3).substr(0, 12), "\xB3  1  33600 ") << panelRow(3);

    relayoutScreen(200, 50);
    EXPECT_EQ(layoutNow().width, 140);
    EXPECT_EQ(layoutNow().logBottom, 13) << "the bar on its usual row 14 of 50";
    EXPECT_EQ(screenCell(141, 2).ch, 0xB3) << "the panel at the new right edge";
    EXPECT_EQ(panelRow(3).substr(0, 12), "\xB3  1  33600 ");
    EXPECT_EQ(screenRowText(1).substr(189, 11), "\xB3 10:30.15 ");

    // Narrower than 120 columns: no panel, and nothing of it stays in the rows.
    relayoutScreen(110, 32);
    EXPECT_EQ(layoutNow().width, 110);
    for (int row = 2; row <= 32; row++) {
        if (row == layoutNow().logBottom + 1)
            continue;
        for (int col = 81; col <= 110; col++)
            ASSERT_EQ(screenCell(col, row).ch, ' ') << row << ", " << col;
    }
    EXPECT_EQ(screenRowText(1).substr(99, 11), "\xB3 10:30.15 ");
}

TEST_F(WideScreen, ThePanelFollowsTheMoveOfTheBar) {
    writeBoardNodes();
    drawScreenAt(120, 40);  // the bar on row 11
    MoveInfobar("4");
    // The heading on row 2, node 1 on row 3, the bar on 4, the next nodes below it.
    EXPECT_EQ(panelRow(2).substr(0, 4), "\xB3 Nd");
    EXPECT_EQ(panelRow(3).substr(0, 4), "\xB3  1");
    EXPECT_EQ(screenCell(100, 4).attr, 0x1F) << "the bar runs through";
    EXPECT_EQ(panelRow(5).substr(0, 4), "\xB3  2");
    EXPECT_EQ(panelRow(7).substr(0, 4), "\xB3  4");
    EXPECT_EQ(panelRow(12), "\xB3") << "no copy of the rows it had before";
}

TEST_F(WideScreen, ThePanelShowsTheWhoListsColours) {
    writeBoardNodes();
    drawScreenAt(120, 40);
    struct Case {
        int row;
        const char* starts;  // after the separator
        uint8_t nickColour;
    } cases[] = {
        {3, "  1  33600 Activ", colWhite},  // a caller on line
        {4, "  2  33600 Idle ", colWhite},  // still a caller, five minutes idle
        {5, "  3  local Logge", colCyan},   // no one on it
        {6, "  4  19200 Activ", colWhite},  // the robot's own node
    };
    const int left = 120 - nodePanelColumns(120) + 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(panelRow(c.row).substr(1, 16), c.starts);
        EXPECT_EQ(screenCell(left + 1, c.row).attr, colGreen) << "the node number";
        EXPECT_EQ(screenCell(left + 6, c.row).attr, colLightGrey) << "the speed";
        EXPECT_EQ(screenCell(left + 12, c.row).attr, c.nickColour) << "the status";
    }
}

TEST_F(WideScreen, APanelTooShortForTheNodesSaysHowManyMore) {
    bbbs.bbbsNodeCount = 30;
    writeNodes({{1, "Ann", "Ann Lee"}}, 30);
    drawScreenAt(120, 25);  // rows 2..5 and 7..25: the heading and 21 lines
    EXPECT_EQ(panelRow(24).substr(0, 4), "\xB3 21");
    EXPECT_EQ(panelRow(25), "\xB3 +9 more");
}

TEST_F(WideScreen, MoveBarKeepRemembersThePlaceForTheNextStart) {
    drawScreenAt(80, 25);
    const std::string kept = dir / "ambro.bar";
    struct Case {
        const char* command;
        bool file;
        const char* content;
        int barAt25, barAt40;  // where the next starts put it
    } cases[] = {
        {"10 keep", true, "4\n", 10, 15},
        {"8", true, "4\n", 10, 15},  // a move alone changes nothing kept
        {"4 KEEP", true, "-2\n", 4, 9},
        {"6 Keep", false, "", 6, 11},  // its usual row: nothing to keep
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        MoveInfobar(c.command);
        EXPECT_EQ(fileExists(kept), c.file);
        EXPECT_EQ(c.file ? readBytes(kept) : std::string(), c.content);
        ASSERT_TRUE(loadKeptBarPlace());
        EXPECT_EQ(startLayout(80, 25).logBottom + 1, c.barAt25);
        EXPECT_EQ(startLayout(80, 40).logBottom + 1, c.barAt40);
    }
}

TEST_F(WideScreen, AKeptPlaceThatIsNoNumberIsRefused) {
    const std::string kept = dir / "ambro.bar";
    for (const char* content : {"x\n", "", "12x", "99999999999\n", "--3"}) {
        SCOPED_TRACE(content);
        writeBytes(kept, content);
        EXPECT_FALSE(loadKeptBarPlace());
    }
    writeBytes(kept, "-40\n");
    EXPECT_TRUE(loadKeptBarPlace());
    EXPECT_EQ(startLayout(80, 25).logBottom + 1, 3) << "no higher than row 3";
    writeBytes(kept, "0\n");
    EXPECT_TRUE(loadKeptBarPlace());
}

}  // namespace
