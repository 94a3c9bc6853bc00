/*
 * Checks the program that is run when a caller pages, first its rules and then real processes.
 * Three tests call plain functions: a command with macros becomes an argument list, a [yell]
 * section becomes settings, and a caller with a time gives the seconds of cooldown left. The
 * YellNotifyRun tests mostly start a shell script in the board's directory, call yellNotifyEnd to
 * have it finished, and then look at the files the script wrote and at the log.
 */
#include "robot/yellnotify.h"

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "robot/reportboard.h"
#include "robot/state.h"
#include "robot/yell.h"
#include "support/eventually.h"

namespace {

using Words = std::vector<std::string>;

// The title has a leading blank, which %t is expected to drop.
YellPage annsPage() { return {"Ann Lee", 3, " Morning chime", "2027-01-03 12:00:05", true}; }

// The command is split into words before the macros are filled in, so "Ann Lee" stays one
// argument. A name may begin with a dash, so %n and %t may start a word only after "--". Inside a
// fixed word they are allowed anywhere: name=%n gives "name=-K/tmp/x", which no program takes for
// an option. %N and %T need no such rule.
TEST(YellNotifyArgv, EveryMacroStaysInsideItsWordAndNoNameBecomesAnOption) {
    struct Case {
        const char* name;
        const char* command;
        YellPage page;
        Words argv;  // empty: refused
    };
    YellPage dash = annsPage();
    dash.name = "-K/tmp/x";
    YellPage umlaut = annsPage();
    umlaut.name = "J\x94rg \x01";  // code page 437: o umlaut, a smiley
    umlaut.available = false;
    const Case cases[] = {
        {"each macro after --",
         "prog -x -- %n %N %t %T %a",
         annsPage(),
         {"prog", "-x", "--", "Ann Lee", "3", "Morning chime", "2027-01-03 12:00:05", "available"}},
        {"a dashed name inside a fixed argument",
         "curl --data-urlencode name=%n",
         dash,
         {"curl", "--data-urlencode", "name=-K/tmp/x"}},
        {"a dashed name after --", "prog -- %n", dash, {"prog", "--", "-K/tmp/x"}},
        {"a name at the start of a word before --", "prog %n --", dash, {}},
        {"a title at the start of a word before --", "prog %t", annsPage(), {}},
        {"the node and the time need no --",
         "prog %N %T",
         annsPage(),
         {"prog", "3", "2027-01-03 12:00:05"}},
        {"percent signs: %% one, an unknown one as it stands",
         "prog 100%% %x %",
         annsPage(),
         {"prog", "100%", "%x", "%"}},
        {"the program's own word is not expanded", "%n -- x", annsPage(), {"%n", "--", "x"}},
        {"code page 437 to UTF-8, controls as glyphs",
         "prog -- %n %a",
         umlaut,
         {"prog", "--", "J\xC3\xB6rg \xE2\x98\xBA", "away"}},
        {"double quotes keep blanks in one word and go",
         "mail -s \"Yell from %n\" -- \"\" a\"b c\"",
         annsPage(),
         {"mail", "-s", "Yell from Ann Lee", "--", "", "ab c"}},
        {"a quoted name at the start before --", "prog \"%n pages\"", annsPage(), {}},
        {"nothing to run", "   ", annsPage(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(yellNotifyArgv(c.command, c.page, why), c.argv);
        // A refusal must give a reason and an accepted command must leave `why` empty. The string
        // is new in each round, so the reason of an earlier case cannot stand in.
        EXPECT_EQ(why.empty(), !c.argv.empty()) << why;
    }
}

TEST(YellSettingsSection, LinesOfTheirKindOverTheDefaults) {
    struct Case {
        const char* name;
        const char* content;
        std::string notify;
        bool away;
        int rate, seconds, cooldown;
    };
    // The three numbers are the rate, the seconds and the cooldown, with 6, 30 and 0 as defaults.
    // A rate of 0 is rejected, while a cooldown of 0 is a proper value. With two [yell] sections
    // the 90 replaces the 60, and the 7 under [events] does not count.
    const Case cases[] = {
        {"no section", "[limits]\r\nscan 5\r\n", "", false, 6, 30, 0},
        {"every word",
         "[yell]\r\nnotify mail -s Yell -- sysop\r\nnotify-away yes\r\nnotify-rate 2\r\n"
         "NOTIFY-SECONDS 9\r\ncooldown 120\r\n",
         "mail -s Yell -- sysop", true, 2, 9, 120},
        {"values of the wrong kind keep the defaults",
         "[yell]\r\nnotify\r\nnotify-away perhaps\r\nnotify-rate 0\r\nnotify-seconds x\r\ncooldown -5\r\n",
         "", false, 6, 30, 0},
        {"two sections, the later line wins",
         "[yell]\r\ncooldown 60\r\n[events]\r\ncooldown 7\r\n[yell]\r\ncooldown 90\r\n", "", false,
         6, 30, 90},
        {"a cooldown of 0 is off", "[yell]\r\ncooldown 0\r\n", "", false, 6, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const YellSettings y = yellSettingsIn(c.content);
        EXPECT_EQ(y.notify, c.notify);
        EXPECT_EQ(y.notifyAway, c.away);
        EXPECT_EQ(y.notifyPerMinute, c.rate);
        EXPECT_EQ(y.notifySeconds, c.seconds);
        EXPECT_EQ(y.cooldownSeconds, c.cooldown);
    }
}

// yellCooldownLeft both asks and records: with no cooldown running it returns 0 and starts one,
// otherwise it returns the seconds left and keeps the old start. The steps build on each other, so
// their order matters, and neither caller may have a cooldown when the test begins.
TEST(YellCooldown, CountsFromTheLastPagePerCallerAcrossTheCountersWrap) {
    struct Step {
        const char* caller;
        uint32_t nowMs;
        int seconds;
        int left;
    };
    // This is 256 ms before the wrap, so t + 1000 is 744, a smaller number than t. Unsigned
    // subtraction still gives 1000, which the trace text below relies on too.
    const uint32_t t = 0xFFFFFF00u;  // the 32-bit counter wraps during the test
    // At t + 119001 there are 999 ms left, which round up to 1. Had the refused page at t + 1000
    // started the cooldown anew, that step would give 2. Had the first step, with its 0 seconds,
    // started one of 120, the second would not give 0.
    const Step steps[] = {
        {"Ann Lee", t, 0, 0},             // no cooldown: nothing kept
        {"Ann Lee", t, 120, 0},           // the first page starts it
        {"ANN LEE", t + 1000, 120, 119},  // the same caller in another case
        {"Bob", t + 1000, 120, 0},        // another caller has his own
        {"Ann Lee", t + 119001, 120, 1},
        {"Ann Lee", t + 120000, 120, 0},  // over: a page again, which starts it anew
        {"Ann Lee", t + 150000, 120, 90},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.caller) + " at +" + std::to_string(s.nowMs - t));
        EXPECT_EQ(yellCooldownLeft(s.caller, s.nowMs, s.seconds), s.left);
    }
    // The cooldowns outlive the test, so they are dropped for those that run after it in the same
    // process.
    yellForgetCooldowns();
}

// The runner with a real program: a shell script that writes its arguments and pid.
class YellNotifyRun : public ReportBoard {
protected:
    std::string savedStart;
    std::string script;

    void SetUp() override {
        ReportBoard::SetUp();
        savedStart = startDirectory();
        setStartDirectory(dir.path());
        script = dir / "notify.sh";
        // The rate looks at the last minute, so runs from an earlier test could otherwise use up
        // part of this one's allowance.
        yellNotifyForget();
    }
    void TearDown() override {
        // Deals with a script that still runs, for instance after a failed ASSERT, while its
        // directory is still there.
        yellNotifyEnd();
        setStartDirectory(savedStart);
        ReportBoard::TearDown();
    }
    // After writing its arguments the script runs `then`.
    void writeScript(const std::string& then) {
        // The pid is written first, and the arguments go to a .tmp file that mv then renames, so
        // once .args exists both files are complete and can be read. Each run replaces the files
        // of the run before. `then` stands last, which makes its exit status that of the script.
        writeBytes(
            script,
            "#!/bin/sh\necho $$ > \"$0.pid\"\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n"
            "echo said something\n" +
                then + "\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    YellSettings settings(int rate = 6, int seconds = 30) const {
        YellSettings s;
        // The "--" allows %n to begin a word. It is passed on as well, so the script sees it as
        // its first argument.
        s.notify = script + " -- %n %N";
        s.notifyPerMinute = rate;
        s.notifySeconds = seconds;
        return s;
    }
    bool logContains(const std::string& piece) const {
        for (const std::string& l : logLines())
            if (l.find(piece) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(YellNotifyRun, ProgramGetsItsArgumentsAndItsOutputAndEndAreLogged) {
    writeScript("exit 0");
    yellNotify(settings(), annsPage());
    yellNotifyEnd();
    EXPECT_EQ(readBytes(script + ".args"), "--\nAnn Lee\n3\n");
    EXPECT_TRUE(logContains(" Notify: said something")) << readBytes(dir / "kx.log");
    EXPECT_TRUE(logContains(" SysOp notified by \"" + script + "\".")) << readBytes(dir / "kx.log");
}

TEST_F(YellNotifyRun, OneAtATimeAndNoMoreThanTheRateAMinute) {
    // The script loops until a .go file appears, which keeps Ann's run alive as long as the test
    // needs it. The file is not removed, so later runs end at once.
    writeScript("while [ ! -e \"$0.go\" ]; do sleep 0.05; done");
    yellNotify(settings(2), annsPage());
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(script + ".args"); }, 10000));
    YellPage bob = annsPage();
    bob.name = "Bob", bob.node = 2;
    yellNotify(settings(2), bob);  // the first still runs
    EXPECT_TRUE(logContains("Notify program not run for Bob/2: the one before still runs"))
        << readBytes(dir / "kx.log");
    writeBytes(script + ".go", "");
    yellNotifyEnd();
    EXPECT_EQ(readBytes(script + ".args"), "--\nAnn Lee\n3\n");
    // This also shows that the attempt refused above was not counted: with a rate of 2, Ann's run
    // and this one fill the minute.
    yellNotify(settings(2), bob);  // the second of the minute
    yellNotifyEnd();
    EXPECT_EQ(readBytes(script + ".args"), "--\nBob\n2\n");
    // Removed so that a third run would show by the file coming back.
    std::filesystem::remove(script + ".args");
    yellNotify(settings(2), annsPage());  // a third within the minute
    yellNotifyEnd();
    EXPECT_FALSE(std::filesystem::exists(script + ".args"));
    EXPECT_TRUE(logContains("Notify program not run for Ann Lee/3: 2 ran in the last minute"))
        << readBytes(dir / "kx.log");
}

TEST_F(YellNotifyRun, HungProgramIsEndedAtItsLimit) {
    // exec puts sleep in the place of the shell, so the pid the script wrote is that of the
    // process that must be ended.
    writeScript("exec sleep 60");
    yellNotify(settings(6, 1), annsPage());
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(script + ".args"); }, 10000));
    // The "0" in front turns an empty pid file into the number 0 instead of an exception from
    // stol. The check below then stops the test, as kill with a pid of 0 would address the test's
    // own process group.
    const pid_t child = static_cast<pid_t>(std::stol("0" + readBytes(script + ".pid")));
    ASSERT_GT(child, 0);
    yellNotifyEnd();
    EXPECT_TRUE(logContains(" ended: it ran past its 1 s ***")) << readBytes(dir / "kx.log");
    // Signal 0 sends nothing and only asks whether the pid exists. ESRCH also shows that the child
    // was waited for, since one that ended but was not collected would still be found.
    EXPECT_TRUE(kill(child, 0) != 0 && errno == ESRCH) << "the program still runs";
}

TEST_F(YellNotifyRun, FailuresAreLogged) {
    writeScript("exit 3");
    yellNotify(settings(), annsPage());
    yellNotifyEnd();
    EXPECT_TRUE(logContains("Notify program \"" + script + "\" ended with 3 ***"))
        << readBytes(dir / "kx.log");
    YellSettings missing = settings();
    // The string is a whole command whose first word is a path that does not exist; error 2 is
    // ENOENT.
    missing.notify = dir / "no-such-program -- %n";
    yellNotify(missing, annsPage());
    yellNotifyEnd();
    EXPECT_TRUE(logContains("no-such-program\" did not start (error #2) ***"))
        << readBytes(dir / "kx.log");
    YellSettings unsafe = settings();
    // Without "--" the %n begins an argument, so the command is refused although the script
    // exists.
    unsafe.notify = script + " %n";
    yellNotify(unsafe, annsPage());
    yellNotifyEnd();
    EXPECT_TRUE(logContains(
        "Notify program not run for Ann Lee/3: \"%n\" begins an argument before \"--\""))
        << readBytes(dir / "kx.log");
}

// A line of the section that is not of its form is named in the log, once; the
// good ones are taken.
TEST_F(YellNotifyRun, LinesNotOfTheSectionsFormAreLoggedWithTheirNumbers) {
    // The numbers run from 1 through the whole file and count the section heads, so the last line
    // is 9.
    writeBytes(dir / "external.kx", "[yell]\r\n"
                                    "cooldwn 60\r\n"  // 2
                                    "cooldown 45\r\n"
                                    "notify-away perhaps\r\n"  // 4
                                    "notify-away yes\r\n"
                                    "notify-rate 0\r\n"             // 6
                                    "notify\r\n"                    // 7
                                    "[limits]\r\ncooldown 5\r\n");  // 9, not a limit
    const YellSettings y = currentYellSettings();
    EXPECT_EQ(y.cooldownSeconds, 45);
    EXPECT_TRUE(y.notifyAway);
    std::vector<std::string> skipped;
    // Keeps each entry from the word "line" on, which leaves the date and time out of the
    // comparison.
    for (const std::string& l : logLines())
        if (l.find(" skipped: ") != std::string::npos)
            skipped.push_back(l.substr(l.find("line")));
    const std::string why = " skipped: not a yell setting and its value ***";
    // The whole list is compared, so each bad line must appear once and in the order of the file.
    EXPECT_EQ(skipped, (Words{"line 2" + why, "line 4" + why, "line 6" + why, "line 7" + why,
                              "line 9 skipped: not a known limit and a number above 0 ***"}));
}

}  // namespace
