/*
 * Checks what the robot's command line accepts, and what a single command given with --run may do
 * and how its screen comes out as text. parseRobotArgs turns the arguments into a mode, a command
 * and a colour choice, or into a problem text. colourWanted settles the choice against the
 * terminal, refusedUnderRun answers with a reason or an empty string, and cellsToText turns a row
 * of screen cells into UTF-8. The tests call these functions directly with literal values and need
 * no board.
 */
#include "robot/runcommand.h"

#include <gtest/gtest.h>

namespace {

using Mode = RobotArgs::Mode;

// One command line and what parsing it must give. In a row with Mode::Bad the command and the
// colour are placeholders: the loop stops after checking that a problem is told.
struct ArgsCase {
    std::vector<std::string> args;
    Mode mode;
    std::string command;
    ColourChoice colour;
};

}  // namespace

TEST(RobotArgs, EachFormGivesItsModeAndABadOneSaysWhy) {
    const ArgsCase cases[] = {
        {{}, Mode::Robot, "", ColourChoice::Auto},
        {{"--help"}, Mode::Help, "", ColourChoice::Auto},
        {{"-h"}, Mode::Help, "", ColourChoice::Auto},
        {{"--version"}, Mode::Version, "", ColourChoice::Auto},
        {{"--run", "ustat"}, Mode::Run, "ustat", ColourChoice::Auto},
        {{"--run=user ann lee"}, Mode::Run, "user ann lee", ColourChoice::Auto},
        {{"--color=never", "--run", "me"}, Mode::Run, "me", ColourChoice::Never},
        {{"--run", "lc", "--color=always"}, Mode::Run, "lc", ColourChoice::Always},
        {{"--run", "--help"}, Mode::Run, "--help", ColourChoice::Auto},  // the command, as given
        {{"--run"}, Mode::Bad, "", ColourChoice::Auto},
        {{"--run", "  "}, Mode::Bad, "", ColourChoice::Auto},
        {{"--color=sometimes", "--run", "me"}, Mode::Bad, "", ColourChoice::Auto},
        {{"--frobnicate"}, Mode::Bad, "", ColourChoice::Auto},
        {{"ustat"}, Mode::Bad, "", ColourChoice::Auto},
        {{"--run", "ustat", "--color", "never"}, Mode::Run, "ustat", ColourChoice::Never},
        {{"--run", "ustat", "--"}, Mode::Run, "ustat", ColourChoice::Auto},
        {{"--", "--run", "ustat"}, Mode::Bad, "", ColourChoice::Auto},  // no option after "--"
        {{"--help=x"}, Mode::Bad, "", ColourChoice::Auto},
    };
    for (const ArgsCase& c : cases) {
        // Each argument stands in brackets, so that a blank one can be seen in a failure:
        // {"--run", "  "} is shown as [--run][  ].
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        RobotArgs r = parseRobotArgs(c.args);
        EXPECT_EQ(r.mode, c.mode) << shown;
        if (c.mode == Mode::Bad) {
            EXPECT_FALSE(r.problem.empty()) << shown;
            continue;
        }
        EXPECT_EQ(r.command, c.command) << shown;
        EXPECT_EQ(r.colour, c.colour) << shown;
    }
    EXPECT_NE(parseRobotArgs({"--frobnicate"}).problem.find("--frobnicate"), std::string::npos);
}

// An empty third argument counts as unset: "" leaves the colour on, "1" turns it off. Always and
// Never override both the terminal and that argument.
TEST(RobotArgs, ColourFollowsTheChoiceTheTerminalAndNoColor) {
    EXPECT_TRUE(colourWanted(ColourChoice::Auto, true, nullptr));
    EXPECT_TRUE(colourWanted(ColourChoice::Auto, true, ""));
    EXPECT_FALSE(colourWanted(ColourChoice::Auto, true, "1"));
    EXPECT_FALSE(colourWanted(ColourChoice::Auto, false, nullptr));
    EXPECT_TRUE(colourWanted(ColourChoice::Always, false, "1"));  // asked for in so many words
    EXPECT_FALSE(colourWanted(ColourChoice::Never, true, nullptr));
}

// The arguments decide as well as the word: "user" alone is refused and "user ann lee" is not, "lc
// reset" is refused and "lc" is not. Case and trailing blanks make no difference, so "RELEASE  "
// is still a release without a file.
TEST(RunCommand, ConsoleOnlyAndStateChangingCommandsAreRefused) {
    for (const char* line :
         {"quit", "SHELL", "cls", "movebar 12", "ava", "off 3", "on 3", "-3", "+12", "dell",
          "lc reset", "LC Reset", "spy 2", "user", ">2", ">>2", "release", "RELEASE  "})
        EXPECT_FALSE(refusedUnderRun(line).empty()) << line;
    for (const char* line : {"lc", "user ann lee", "ustat", "me", "stat", "who", "log", "blog",
                             ">2 hello", "bull 1", "21.12", "help", "rescan", "release a.zip"})
        EXPECT_TRUE(refusedUnderRun(line).empty()) << line;
    EXPECT_NE(refusedUnderRun("quit").find("interactive console"), std::string::npos);
    EXPECT_NE(refusedUnderRun("lc reset").find("running robot"), std::string::npos);
}

TEST(RunCommand, ARowOfCellsBecomesUtf8WithItsColours) {
    std::vector<ScreenCell> row = {{'O', 0x0E},  {'k', 0x0E}, {' ', 0x07}, {0xC9, 0x1F},
                                   {0xCD, 0x1F}, {' ', 0x07}, {' ', 0x07}};
    // The two plain blanks at the end of the row are dropped; the one between the words stays.
    // 0xC9 and 0xCD are box-drawing characters in the PC's code page.
    EXPECT_EQ(cellsToText(row, false), "Ok \u2554\u2550");
    // The high half of an attribute is the background, the low half the foreground: 0x1F is bright
    // white (97) on blue (44). A new sequence comes where the attribute changes, and each starts
    // with 0 to clear the one before.
    EXPECT_EQ(cellsToText(row, true), "\x1b[0;93mOk\x1b[0;37m \x1b[0;97;44m\u2554\u2550\x1b[0m");
    // A coloured background counts as text even where the cell is blank.
    std::vector<ScreenCell> bar = {{' ', 0x40}, {' ', 0x07}};
    EXPECT_EQ(cellsToText(bar, true), "\x1b[0;30;41m \x1b[0m");
    EXPECT_EQ(cellsToText(bar, false), "");
    // Control bytes show as the PC's glyphs, never as controls.
    std::vector<ScreenCell> esc = {{0x1B, 0x07}, {'[', 0x07}};
    EXPECT_EQ(cellsToText(esc, false), "\u2190[");
}
